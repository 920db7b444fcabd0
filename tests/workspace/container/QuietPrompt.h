#pragma once
// A file prompt that ignores every file problem, for workspace windows in
// tests.
#include "workspace/container/WorkspaceContainer.h"

class CQuietPrompt : public IFilePrompt {
 public:
  int AskLoad(const FileErrorInfo&) override { return kFileErrorIgnore; }
  int AskSave(const FileErrorInfo&, const std::wstring&) override { return kFileErrorIgnore; }
  void Warn(const std::wstring&) override {}
};
