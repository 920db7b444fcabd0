#pragma once
// The base of objects that take commands. The window kit adds message maps
// and command routing on top of OnCmdMsg; the core only fixes the virtual.
#include "classlib/core/ClObject.h"

struct AFX_CMDHANDLERINFO;  // defined by the window kit

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Routes a command or an update notification; TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
};
