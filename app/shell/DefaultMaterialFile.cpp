/*
 * Reads a file made up solely of MaterialDescriptor records, with the user deciding what happens
 * on failure. The reader throws; the loader catches, asks, and then repeats, turns to the backup
 * or gives up with null.
 */
#include "app/shell/DefaultMaterialFile.h"

#include <string>

#include "foundation/files/FileObject.h"
#include "foundation/texts/FileHelpers.h"
#include "foundation/ui/FileOpDlg.h"
#include "resources/ids/app.h"

namespace z4 {

DefaultMaterialList ReadDefaultMaterialFile(LPCWSTR path, bool createMissing) {
  // With OPEN_ALWAYS a missing file comes into being with size 0, which passes the size check and
  // yields an empty list.
  CFileObject file(path, GENERIC_READ, FILE_SHARE_READ, createMissing ? OPEN_ALWAYS : OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL);
  const ULONGLONG size = file.GetSize();
  if (size % sizeof(MaterialDescriptor) != 0) throw new CFileException(CFileException::genericException, IDS_INVALID_FILE_SIZE, path);
  DefaultMaterialList list(size_t(size / sizeof(MaterialDescriptor)));
  for (MaterialDescriptor& record : list) {
    DWORD read = 0;
    if (!file.Read(&record, sizeof(record), &read))
      throw new CFileException(CFileException::endOfFile, ERROR_HANDLE_EOF, path);
  }
  file.Close();
  return list;
}

std::shared_ptr<const DefaultMaterialList> LoadDefaultMaterialFile(LPCWSTR path, CWnd* parent) {
  std::wstring current = path ? path : L"";
  if (current.empty()) return nullptr;
  // The program's own file is created when missing; a backup is only read.
  bool createMissing = true;
  for (;;) {
    CFileException* error = nullptr;
    try {
      return std::make_shared<const DefaultMaterialList>(ReadDefaultMaterialFile(current.c_str(), createMissing));
    } catch (CFileException* e) {
      // The exception outlives the catch block because the dialog still needs it; the Delete after
      // the dialog frees it on each path.
      error = e;
    }
    const int answer = ShowFileOpError(error, parent, false);
    error->Delete();
    if (answer == kFileErrorRetry) continue;
    if (answer != kFileErrorBackup) return nullptr;
    const CString backup = GetBackupFileName(current.c_str());
    if (backup.IsEmpty()) return nullptr;
    // Later retries now concern the backup, and choosing backup again looks for a backup of that
    // file.
    current = static_cast<LPCWSTR>(backup);
    createMissing = false;
  }
}

}  // namespace z4
