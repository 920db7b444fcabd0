// The application's default material list: read once, then held, and handed
// to the computations (the default-material rule of normalization, the
// material list of cell editing).
#include "app/shell/DefaultMaterialFile.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/profile/ProfileKeys.h"

namespace z4 {

std::shared_ptr<const DefaultMaterialList> CZ4ToolApp::GetDefaultMaterials() {
  if (!m_defaultMaterialsRead) {
    m_defaultMaterialsRead = true;
    const CString path = GetDataFilePath(profile::kPaths, L"Z4DefMat.Bin", L"Z4DefMat.Bin");
    ::SetDefaultMaterials(LoadDefaultMaterialFile(path, m_pMainWnd));
  }
  return ::GetDefaultMaterials();
}

void CZ4ToolApp::SetDefaultMaterials(std::shared_ptr<const DefaultMaterialList> list) {
  m_defaultMaterialsRead = true;
  ::SetDefaultMaterials(std::move(list));
}

}  // namespace z4
