#include "foundation/imagekit/ImageKit.h"

#include "foundation/imagekit/FileErrorText.h"
#include "foundation/imaging/DibWriter.h"
#include "foundation/ui/FileOpDlg.h"

// The class library's lookup of the thread's main window (its core part).
CWnd* AfxGetMainWnd();

bool AskRetryFailedImageSave(LPCWSTR path, DWORD error) {
  FileErrorInfo info;
  DescribeFileError(path, error, &info.cause, &info.message);
  info.osError = static_cast<LONG>(error);
  info.fileName = path ? path : L"";
  // Nothing is deleted: when the file could not even be opened, the file of
  // that name is someone else's (e.g. open in a viewer), not a partial save.
  return ShowFileSaveError(info, AfxGetMainWnd(), nullptr) == kFileErrorRetry;
}

void AskUserOnImageSaveErrors() { SetFileSaveErrorHandler(AskRetryFailedImageSave); }
