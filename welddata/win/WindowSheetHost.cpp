/*
 * Turns the sheet's requests into window messages. Record requests pass through ToParent and wait
 * for the answer, while a relayout is posted and runs later. Without an owner or parent, requests
 * answer 0, which callers read as refused or as an empty list.
 */
#include "welddata/win/WindowSheetHost.h"

#include <cstring>

#include "foundation/texts/Texts.h"

bool CWindowSheetHost::HasParent() const { return m_owner && GetParent(m_owner) != nullptr; }

LRESULT CWindowSheetHost::ToParent(WPARAM code, LPARAM data) const {
  HWND parent = m_owner ? GetParent(m_owner) : nullptr;
  // Sent, not posted: the text and record pointers in the data need to stay valid only until this
  // returns.
  return parent ? SendMessageW(parent, WM_RECORD_REQUEST, code, data) : 0;
}

bool CWindowSheetHost::RenamePart(const std::wstring& name) {
  return ToParent(kRequestRename, reinterpret_cast<LPARAM>(name.c_str())) != 0;
}

bool CWindowSheetHost::CheckName(const std::wstring& name) {
  return ToParent(kRequestCheckName, reinterpret_cast<LPARAM>(name.c_str())) != 0;
}

bool CWindowSheetHost::StoreRecord(const uint8_t* record) {
  return ToParent(kRequestStore, reinterpret_cast<LPARAM>(record)) != 0;
}

std::vector<GasEntry> CWindowSheetHost::GasList() {
  void* block = reinterpret_cast<void*>(ToParent(kRequestGasList, 0));
  if (!block) return {};
  HANDLE heap = GetProcessHeap();
  SIZE_T size = HeapSize(heap, 0, block);
  // HeapSize answers SIZE_T(-1) on failure, which must not be taken as a length. The entries are
  // parsed into the vector before the block is freed.
  std::vector<GasEntry> list = size == SIZE_T(-1) ? std::vector<GasEntry>{} : ParseGasListBlock(block, size);
  HeapFree(heap, 0, block);
  return list;
}

void CWindowSheetHost::PutEditorText(const std::wstring& text) {
  if (m_owner) SendMessageW(m_owner, WM_RECORD_REQUEST, kRequestEditorText, reinterpret_cast<LPARAM>(text.c_str()));
}

void CWindowSheetHost::Beep() { MessageBeep(MB_OK); }

void CWindowSheetHost::Relayout() {
  if (!m_owner) return;
  InvalidateRect(m_owner, nullptr, FALSE);
  // Posted: the view lays the sheet out again once the change that asked
  // for it is done, and its editor stays with its cell.
  PostMessageW(m_owner, kWmSheetRelayout, kSheetRelayoutVisibility, 0);
}

namespace {
CWindowSheetHost::PasswordPrompt g_defaultPrompt;
}  // namespace

void CWindowSheetHost::SetDefaultPasswordPrompt(PasswordPrompt prompt) { g_defaultPrompt = std::move(prompt); }

bool CWindowSheetHost::AskServicePassword(std::wstring& entered) {
  // The host's own prompt goes before the shared one; with neither set, the answer is false, as
  // for a cancelled prompt.
  if (m_prompt) return m_prompt(m_owner, entered);
  return g_defaultPrompt && g_defaultPrompt(m_owner, entered);
}

void CWindowSheetHost::ShowMessage(unsigned textId) { ResMessageBox(m_owner, textId, MB_OK | MB_ICONEXCLAMATION); }

void* MakeGasListBlock(const GasEntry* entries, size_t count) {
  if (!entries || count == 0) return nullptr;
  // The count takes 4 bytes and the entries follow without a gap: two entries of 9 bytes make 22.
  size_t bytes = 4 + count * sizeof(GasEntry);
  auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (!block) return nullptr;
  uint32_t n = uint32_t(count);
  memcpy(block, &n, 4);
  memcpy(block + 4, entries, count * sizeof(GasEntry));
  return block;
}
