#pragma once
// The window half of the class library: windows, message maps, command
// routing, dialogs, controls, GDI wrappers and the message loop.
#include "classlib/window/Types.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Menu.h"
#include "classlib/window/MessageMap.h"
#include "classlib/window/Wnd.h"
#include "classlib/window/Dialog.h"
#include "classlib/window/PropertySheet.h"
#include "classlib/window/DialogTemplate.h"
#include "classlib/window/Controls.h"
#include "classlib/window/ImageList.h"
#include "classlib/window/ToolBar.h"
#include "classlib/window/FrameWnd.h"
#include "classlib/window/MenuAccelerators.h"
#include "classlib/window/MessageLoop.h"
#include "classlib/window/WaitCursor.h"
#include "classlib/window/PrintDialog.h"
