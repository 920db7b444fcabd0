#pragma once
// The base of objects that take commands: windows, threads and the
// application. Each may list its handlers in a message map; OnCmdMsg offers
// a command, its update query or a notification to that map.
#include "classlib/core/ClMsgMap.h"
#include "classlib/core/ClObject.h"

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Offers a command (CN_COMMAND or a control code), its update query
  // (CN_UPDATE_COMMAND_UI, extra = CCmdUI*) or a notification
  // (MAKELONG(code, WM_NOTIFY), extra = AFX_NOTIFY*) to this object's map.
  // With handlerInfo, only tells whether (and where) a handler exists.
  // TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

 protected:
  static const MsgMap* GetThisMessageMap();
  virtual const MsgMap* GetMessageMap() const;
  // The first entry of this object's maps (most derived first) that matches.
  const MsgMapEntry* FindEntry(UINT kind, UINT msg, UINT code, UINT id) const;
};
