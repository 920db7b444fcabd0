#pragma once
// A program folder of a test's own with the stores in it, and one start of
// the program: the tree loaded from the folder, saved again by Exit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "tests/support/TestPaths.h"
#include "tests/workspace/files/Fixtures.h"
#include "welddata/record/GasTable.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/files/win/Stores.h"

namespace storestest {

inline std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

inline std::vector<uint8_t> Bytes(const std::wstring& path) {
  std::vector<uint8_t> out;
  FileErrorInfo e;
  bool missing;
  ReadWholeFile(path, out, false, e, &missing);
  return out;
}

inline void Put(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  FileErrorInfo e;
  ASSERT_TRUE(WriteStoreFile(path, bytes, false, e));
}

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Answers the file-error dialog as the test says and counts the questions.
class CScriptedPrompt : public IFilePrompt {
 public:
  int answer = kFileErrorIgnore;
  int loads = 0, saves = 0;
  std::vector<std::wstring> warnings;
  int AskLoad(const FileErrorInfo&) override { return ++loads, answer; }
  int AskSave(const FileErrorInfo&, const std::wstring&) override { return ++saves, kFileErrorIgnore; }
  void Warn(const std::wstring& text) override { warnings.push_back(text); }
};

class Stores : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFolder(Wide(z4test::ScratchDir()) + L"\\" +
              Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\");
  }
  void UseFolder(const std::wstring& folder) {
    m_folder = folder;
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    m_profile.SetPath(m_folder + L"user.INI");
    m_paths = StorePaths::Defaults();
    ResetCurrentGasBlock();
  }
  void TearDown() override { z4::SetProgramFolderOverride(L""); }

  // One start of the program: the tree loaded from the folder.
  struct Run {
    CWorkspaceModel model;
    CScriptedPrompt prompt;
    CWorkspaceStores stores;
    explicit Run(int answer = kFileErrorIgnore, CLogFile* log = nullptr) : stores(model, prompt, log) {
      prompt.answer = answer;
      model.BuildFixedShape();
      stores.LoadDefaultGases();
      stores.LoadAll();
    }
    size_t Count(uint32_t type) { return model.Store().GetDescendantCount(model.FindRoot(type)); }
  };
  void Exit(Run& run) { run.stores.SaveAll(m_profile, SaveOptions{}); }

  std::wstring m_folder;
  z4::CProfile m_profile;
  StorePaths m_paths;
};

}  // namespace storestest
