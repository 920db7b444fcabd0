/*
 * Pings the items of a dialog's tree one at a time without blocking the dialog. The timer makes
 * the dialog pick an item and call Send, a worker thread asks the server and sends the filled
 * block back as a message, and the dialog matches it with Answered and goes on with Advance.
 * Attach has to come before Start, since no timer is set without a window.
 */
#include "protolog/dialogs/ServerPing.h"

#include <mmsystem.h>

#include <cstring>
#include <cwchar>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "protolog/dialogs/Pro2LogTreeCtrl.h"
#include "protolog/jobs/LogCfgClient.h"

namespace logoptions {

namespace {

UINT PingThread(LPVOID parameter) {
  // The thread owns the block from here on and frees it when it ends, so the dialog must not keep
  // the pointer.
  std::unique_ptr<PingBlock> block(static_cast<PingBlock*>(parameter));
  CZ4ToolClient* client = CZ4ToolClient::Global();
  const DWORD start = timeGetTime();
  if (client && !block->com) {
    SERVER_INFO info{};
    // The own server is asked with an empty name.
    const CStringA name = block->ipv4 == jobtext::kOwnServer ? CStringA() : CStringA(IpToText(block->ipv4));
    block->answered = client->GetServerInfo(name.GetString(), block->port, &info, kPingAskMs) != FALSE;
    if (block->answered) std::memcpy(block->computerName, info.computerName, sizeof(block->computerName) - 1);
  } else if (client) {
    block->answered = client->GetPro2LogEnabled(block->ipv4, block->port, block->com) != 0;
  }
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  block->ms = timeGetTime() - start;
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(block->dialog, block->message, 0, (LPARAM)block.get(), SMTO_NORMAL, kPingAskMs,
                        &ignored);
  return 0;
}

}  // namespace

std::wstring ServerPingText(const PingBlock& answer) {
  wchar_t text[96];
  std::swprintf(text, 96, L"%ls:%d", IpToText(answer.ipv4).GetString(), answer.port);
  std::wstring label = text;
  if (answer.answered && answer.computerName[0])
    label += L" " + std::wstring(CString(answer.computerName).GetString());
  return label;
}

CPingCycle::~CPingCycle() {
  if (m_thread) StopThreadWait(&m_thread, kThreadStopWaitMs);
}

void CPingCycle::Attach(HWND dialog) {
  m_dialog = dialog;
  m_message = ::RegisterWindowMessageW(L"PingZ4ToolSvr");
}

void CPingCycle::Start(DWORD delayMs) {
  m_index = 0;
  m_pending = 0;
  if (m_dialog) ::SetTimer(m_dialog, kTimer, delayMs, nullptr);
}

void CPingCycle::Stop() {
  if (m_dialog) ::KillTimer(m_dialog, kTimer);
  m_pending = 0;
}

void CPingCycle::Send(CPro2LogTreeCtrl& tree, HTREEITEM item, std::unique_ptr<PingBlock> block) {
  block->dialog = m_dialog;
  block->message = m_message;
  block->itemData = DWORD(tree.GetItemData(item));
  tree.SetOverlay(item, logtree::kOverlayPinging);
  // 0 stands for no ping, so an item with data 0 could not be matched; the kind bits keep the data
  // of tree items above 0.
  m_pending = block->itemData;
  if (m_thread) StopThreadWait(&m_thread, kThreadStopWaitMs);  // the last one has answered
  PingBlock* raw = block.release();
  m_thread = StartThread(PingThread, raw);
  if (!m_thread) {
    delete raw;
    Start(kPingCycleMs);
  }
}

HTREEITEM CPingCycle::Answered(const CPro2LogTreeCtrl& tree, const std::vector<HTREEITEM>& items,
                               const PingBlock& answer) {
  if (!m_pending || m_index >= items.size() || answer.itemData != m_pending ||
      DWORD(tree.GetItemData(items[m_index])) != m_pending) {
    Start(kPingCycleMs);  // the tree changed meanwhile
    return nullptr;
  }
  return items[m_index];
}

// With 3 items, index 0 moves to 1 and the timer gets 55 ms; index 2 moves to 3, the timer gets
// 5000 ms and the index returns to 0.
void CPingCycle::Advance(size_t count) {
  m_pending = 0;
  ++m_index;
  if (m_dialog) ::SetTimer(m_dialog, kTimer, m_index < count ? kPingStepMs : kPingCycleMs, nullptr);
  if (m_index >= count) m_index = 0;
}

bool CPingCycle::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()>& next,
                           const std::function<void(const PingBlock&)>& answer) {
  if (msg == WM_TIMER && wParam == kTimer && m_dialog) {
    ::KillTimer(m_dialog, kTimer);
    if (::IsWindowVisible(m_dialog))
      next();
    else
      Start(kPingCycleMs);
    return true;
  }
  if (msg == m_message && m_message) {
    // The copy must be made before ReplyMessage, which releases the thread and lets it free the
    // block.
    const PingBlock copy = *reinterpret_cast<const PingBlock*>(lParam);
    if (::InSendMessage()) ::ReplyMessage(0);  // the ping's thread goes on at once
    answer(copy);
    return true;
  }
  return false;
}

}  // namespace logoptions
