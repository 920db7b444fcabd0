#pragma once
// The UI kit: the custom-drawn dialog and buttons, control subclasses,
// resizable dialogs, wait and file-error dialogs, one-page printing and
// window placement.
#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/DrawHelpers.h"
#include "foundation/ui/FileOpDlg.h"
#include "foundation/ui/Geometry.h"
#include "foundation/ui/Placement.h"
#include "foundation/ui/PrintPage.h"
#include "foundation/ui/StatusTargetLink.h"
#include "foundation/ui/WaitDlg.h"
#include "foundation/ui/Z4xDialog.h"
