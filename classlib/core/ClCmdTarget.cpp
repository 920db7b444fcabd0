/*
 * Finds the handler for a message or command in chained tables and calls it. The search starts at
 * the map of the object's most derived class and moves to the base maps, so a derived entry hides
 * a base entry for the same key. OnCmdMsg turns a command code into the entry kind to look for,
 * then either reports the match or runs it.
 */
#include "classlib/core/ClCmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MsgMap* CCmdTarget::GetThisMessageMap() {
  // The null thunk ends the table and the null base ends the chain; FindEntry relies on both.
  static const MsgMapEntry entries[] = {{0, 0, nullptr, 0, 0, 0, nullptr}};
  static const MsgMap map = {nullptr, entries};
  return &map;
}

const MsgMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const MsgMapEntry* CCmdTarget::FindEntry(UINT kind, UINT msg, UINT code, UINT id) const {
  for (const MsgMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const MsgMapEntry* e = map->entries; e->thunk; ++e) {
      if (e->kind != kind) continue;
      switch (kind) {
        case kMsgWindow:
        case kMsgThread:
          if (e->msg == msg) return e;
          break;
        case kMsgRegistered:
        case kMsgRegisteredThread:
          // Registered message numbers are known only at run time, hence the pointer; 0 means not
          // registered and must not match.
          if (*e->reg == msg && msg != 0) return e;
          break;
        case kMsgCtlColor:
        case kMsgReflectCtlColor:
          return e;
        case kMsgReflectCommand:
        case kMsgReflectNotify:
          if (e->code == code) return e;
          break;
        case kMsgUpdateUI:
          if (id >= e->id && id <= e->idLast) return e;
          break;
        default:  // commands and notifications: code and id range
          if (e->code == code && id >= e->id && id <= e->idLast) return e;
          break;
      }
    }
    if (!map->base) break;
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* pExtra, AFX_CMDHANDLERINFO* info) {
  const MsgMapEntry* e;
  UINT ucode = (UINT)code;
  // Notification codes are negative, so the low word is sign-extended: 0xFFFE becomes 0xFFFFFFFE,
  // which is -2 as a UINT.
  if (ucode == CN_UPDATE_COMMAND_UI)
    e = FindEntry(kMsgUpdateUI, 0, 0, id);
  else if (HIWORD(ucode) == WM_NOTIFY)
    e = FindEntry(kMsgNotify, 0, (UINT)(int)(short)LOWORD(ucode), id);
  else
    e = FindEntry(kMsgCommand, 0, ucode, id);
  if (!e) return FALSE;
  if (info) {
    info->pTarget = this;
    info->pEntry = e;
    return TRUE;
  }
  MsgCall c{0, 0, 0, 0, id, ucode, pExtra};
  // The thunk's result is passed on, so a handler that was found can still answer FALSE.
  return e->thunk(this, c);
}

