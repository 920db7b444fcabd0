#pragma once
// The sheet's host when it is shown in a window: the record requests go as
// the synchronous WM_RECORD_REQUEST (WM_USER + 901) to the parent of the
// owner window (codes 1, 2, 4, 5) or to the owner itself (code 6); a new
// layout is asked for with WM_USER + 1 (2), posted to the owner.
//
// Code 2 answer: a block from HeapAlloc(GetProcessHeap()) holding a u32
// count and that many 9-byte gas entries, or null. The sheet reads it within
// HeapSize and frees it with HeapFree.
#include <windows.h>

#include <functional>

#include "welddata/object/SheetHost.h"

constexpr UINT WM_RECORD_REQUEST = WM_USER + 901;
static_assert(WM_RECORD_REQUEST == kWmRecordRequest);

class CWindowSheetHost : public ISheetHost {
 public:
  // Asks for the service password over a window; false when cancelled.
  using PasswordPrompt = std::function<bool(HWND owner, std::wstring& entered)>;

  explicit CWindowSheetHost(HWND owner = nullptr) : m_owner(owner) {}
  void SetOwner(HWND owner) { m_owner = owner; }
  HWND Owner() const { return m_owner; }
  void SetPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }
  // The prompt of every host that has none of its own (the program's
  // password dialog, set at start).
  static void SetDefaultPasswordPrompt(PasswordPrompt prompt);

  bool HasParent() const override;
  bool RenamePart(const std::wstring& name) override;
  std::vector<GasEntry> GasList() override;
  bool StoreRecord(const uint8_t* record) override;
  bool CheckName(const std::wstring& name) override;
  void PutEditorText(const std::wstring& text) override;
  void Beep() override;
  void Relayout() override;
  bool AskServicePassword(std::wstring& entered) override;
  void ShowMessage(unsigned textId) override;

 private:
  LRESULT ToParent(WPARAM code, LPARAM data) const;

  HWND m_owner;
  PasswordPrompt m_prompt;
};

// For the answering side: a gas list block in the form request code 2 hands
// over (null for an empty list or when no memory is left).
void* MakeGasListBlock(const GasEntry* entries, size_t count);
