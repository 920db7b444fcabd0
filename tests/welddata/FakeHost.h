#pragma once
// A host that answers the sheet's requests like the workspace and the view
// would, and records what it was asked.
#include <string>
#include <vector>

#include "welddata/object/SheetHost.h"
#include "welddata/object/WeldStatus.h"

struct FakeHost : ISheetHost {
  bool parent = true;
  bool acceptNames = true;
  bool storeOk = true;
  std::wstring password = L"QJ";  // what the user types
  bool cancelPassword = false;
  std::vector<GasEntry> gases;
  std::vector<std::wstring> renames, checks, editorTexts;
  std::vector<unsigned> messages;
  int beeps = 0, relayouts = 0, stores = 0, prompts = 0, gasRequests = 0;

  bool HasParent() const override { return parent; }
  bool RenamePart(const std::wstring& name) override {
    renames.push_back(name);
    return true;
  }
  std::vector<GasEntry> GasList() override {
    ++gasRequests;
    return gases;
  }
  bool StoreRecord(const uint8_t*) override {
    ++stores;
    return storeOk;
  }
  bool CheckName(const std::wstring& name) override {
    checks.push_back(name);
    return acceptNames;
  }
  void PutEditorText(const std::wstring& text) override { editorTexts.push_back(text); }
  void Beep() override { ++beeps; }
  void Relayout() override { ++relayouts; }
  bool AskServicePassword(std::wstring& entered) override {
    ++prompts;
    if (cancelPassword) return false;
    entered = password;
    return true;
  }
  void ShowMessage(unsigned id) override { messages.push_back(id); }
};

// Captures the status messages for the length of a test.
struct StatusCapture : IWeldStatus {
  std::vector<std::wstring> flashed;
  int clears = 0;
  StatusCapture() { SetWeldStatus(this); }
  ~StatusCapture() override { SetWeldStatus(nullptr); }
  void FlashError(const std::wstring& text) override { flashed.push_back(text); }
  void ClearError() override { ++clears; }
};
