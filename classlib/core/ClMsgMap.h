#pragma once
// Message maps: each class lists the messages and commands it handles in a
// static table of entries. An entry carries a small thunk that unpacks the
// parameters and calls the handler of the class that declared the map, so a
// handler has its natural C++ signature and is type-checked by the compiler.
// Any command target (windows, threads, the application) may have a map;
// the window kit adds the window-message entries.
#include "classlib/core/ClAfx.h"

class CCmdTarget;
class CCmdUI;

// What travels through a thunk: the message, its parameters and the result.
struct MsgCall {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  UINT id;      // command or control id
  UINT code;    // command or notification code
  void* extra;  // CCmdUI* for updates, AFX_NOTIFY* for notifications
};

using MsgThunk = bool (*)(CCmdTarget*, MsgCall&);

enum MsgKind : UINT {
  kMsgWindow = 1,     // a window message (msg)
  kMsgRegistered,     // a registered message (*reg)
  kMsgCtlColor,       // every WM_CTLCOLOR* message
  kMsgCommand,        // WM_COMMAND from a menu, accelerator or control (code, id range)
  kMsgUpdateUI,       // the update-UI query of a command (id range)
  kMsgNotify,         // WM_NOTIFY from a child (code, id range)
  kMsgReflectCommand, // a control's own WM_COMMAND notification, reflected to it (code)
  kMsgReflectNotify,  // a control's own WM_NOTIFY, reflected to it (code)
  kMsgReflectCtlColor, // a control's own WM_CTLCOLOR*, reflected to it
  kMsgThread,          // a message posted to a thread (no window)
  kMsgRegisteredThread // a registered message posted to a thread
};

struct MsgMapEntry {
  UINT kind;
  UINT msg;
  const UINT* reg;
  UINT code;
  UINT id;
  UINT idLast;
  MsgThunk thunk;
};

struct MsgMap {
  const MsgMap* (*base)();
  const MsgMapEntry* entries;
};

// Notification codes of the command routing.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Filled by OnCmdMsg instead of calling the handler: tells whether a
// command has a handler, and where.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const MsgMapEntry* pEntry;
};

// The extra data of a routed WM_NOTIFY.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

#define DECLARE_MESSAGE_MAP()                  \
 protected:                                    \
  static const MsgMap* GetThisMessageMap();    \
  const MsgMap* GetMessageMap() const override;\
 public:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                             \
  const MsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const MsgMap* theClass::GetThisMessageMap() {                           \
    using ThisClass [[maybe_unused]] = theClass;                          \
    using TheBaseClass = baseClass;                                       \
    static const MsgMapEntry entries[] = {

#define END_MESSAGE_MAP()                                   \
      {0, 0, nullptr, 0, 0, 0, nullptr}};                   \
    static const MsgMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                            \
  }

#define Z4_MSG_THUNK(body) [](CCmdTarget* t_, MsgCall& c_) -> bool { ThisClass* p_ = static_cast<ThisClass*>(t_); (void)p_; (void)c_; body; return true; }
#define Z4_WM(msg, body) {kMsgWindow, msg, nullptr, 0, 0, 0, Z4_MSG_THUNK(body)},

#define ON_MESSAGE(msg, fn) Z4_WM(msg, c_.result = p_->fn(c_.wParam, c_.lParam))
#define ON_REGISTERED_MESSAGE(var, fn) {kMsgRegistered, 0, &var, 0, 0, 0, Z4_MSG_THUNK(c_.result = p_->fn(c_.wParam, c_.lParam))},

// Messages posted to a user-interface thread itself (PostThreadMessage):
// void handler(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(msg, fn) {kMsgThread, (UINT)(msg), nullptr, 0, 0, 0, Z4_MSG_THUNK(p_->fn(c_.wParam, c_.lParam))},
#define ON_REGISTERED_THREAD_MESSAGE(var, fn) {kMsgRegisteredThread, 0, &var, 0, 0, 0, Z4_MSG_THUNK(p_->fn(c_.wParam, c_.lParam))},

#define ON_COMMAND(id, fn) {kMsgCommand, 0, nullptr, CN_COMMAND, (UINT)(id), (UINT)(id), Z4_MSG_THUNK(p_->fn())},
#define ON_COMMAND_RANGE(id1, id2, fn) {kMsgCommand, 0, nullptr, CN_COMMAND, (UINT)(id1), (UINT)(id2), Z4_MSG_THUNK(p_->fn(c_.id))},
#define ON_CONTROL(code, id, fn) {kMsgCommand, 0, nullptr, (UINT)(code), (UINT)(id), (UINT)(id), Z4_MSG_THUNK(p_->fn())},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_UPDATE_COMMAND_UI(id, fn) {kMsgUpdateUI, 0, nullptr, 0, (UINT)(id), (UINT)(id), Z4_MSG_THUNK(p_->fn(static_cast<CCmdUI*>(c_.extra)))},
#define ON_UPDATE_COMMAND_UI_RANGE(id1, id2, fn) {kMsgUpdateUI, 0, nullptr, 0, (UINT)(id1), (UINT)(id2), Z4_MSG_THUNK(p_->fn(static_cast<CCmdUI*>(c_.extra)))},
#define ON_NOTIFY(code, id, fn) {kMsgNotify, 0, nullptr, (UINT)(code), (UINT)(id), (UINT)(id), Z4_MSG_THUNK(AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(c_.extra); p_->fn(n_->pNMHDR, n_->pResult))},
#define ON_NOTIFY_RANGE(code, id1, id2, fn) {kMsgNotify, 0, nullptr, (UINT)(code), (UINT)(id1), (UINT)(id2), Z4_MSG_THUNK(AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(c_.extra); p_->fn(c_.id, n_->pNMHDR, n_->pResult))},
