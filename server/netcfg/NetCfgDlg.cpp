/*
 * Shows a flat list of addresses with check boxes, stores the choice as a mask string in the
 * profile and can tick the addresses that answer. An item's position in the tree is its address
 * index less netmask::kFirstIndex, and boxes, mask and search all count on that. Presets own their
 * masks as heap strings behind the list items. The search runs on a thread of its own and changes
 * the controls by messages, so the dialog's thread has to keep handling messages while it waits
 * for m_running to turn false. Only OnOK writes the profile.
 */
#include "server/netcfg/NetCfgDlg.h"

#include <commctrl.h>

#include <cstdio>

#include "devicelink/remote/RemoteComPort.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "foundation/ui/FileOpDlg.h"
#include "resources/ids/netcfg.h"
#include "server/netcfg/NetMask.h"

namespace {

constexpr LPCWSTR kMaskSection = L"Z4Network";

// Network 1, the channel with bit 7 set, the probe's time limit.
class CReadingProbe : public INetProbe {
 public:
  explicit CReadingProbe(std::function<bool(const Z4_DEV_ADDR&, uint8_t*)> read) : m_read(std::move(read)) {}
  bool ReadBlock(int node, int channel, uint8_t block, uint8_t out[256]) override {
    if (!m_read) return false;
    Z4_DEV_ADDR addr{};
    addr.network = 1;
    addr.node = (uint8_t)node;
    addr.channel = (uint8_t)(channel | 0x80);
    addr.page = kGroupKeep;
    addr.block = block;
    addr.timeLimit = CZ4NetCfgDlg::kProbeTimeLimitMs;
    return m_read(addr, out);
  }

 private:
  std::function<bool(const Z4_DEV_ADDR&, uint8_t*)> m_read;
};

// Node 7 on channel 1 gives "007.1".
std::wstring AddressText(int index) {
  wchar_t text[16];
  swprintf(text, 16, L"%03d.%d", netmask::NodeOf(index), netmask::ChannelOf(index));
  return text;
}

// The machine's name in block 32: 30 ANSI bytes from byte 129, cut at the
// first NUL, trailing blanks removed.
std::wstring NameFromBlock(const uint8_t* block) {
  // With "PRESS 4" and two blanks before the NUL, n grows to 9 and is cut back to 7. The bounds
  // keep the reading within bytes 129 to 158.
  size_t n = 0;
  while (n < 30 && block[129 + n]) ++n;
  while (n > 0 && block[129 + n - 1] == ' ') --n;
  if (!n) return {};
  wchar_t wide[32] = {};
  int got = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(block + 129), (int)n, wide, 31);
  return std::wstring(wide, got > 0 ? got : 0);
}

}  // namespace

std::unique_ptr<INetProbe> MakeReadingProbe(std::function<bool(const Z4_DEV_ADDR&, uint8_t*)> read) {
  return std::make_unique<CReadingProbe>(std::move(read));
}

std::unique_ptr<INetProbe> MakeRemotePortProbe(CRemoteComPort* port) {
  if (!port) return MakeReadingProbe({});
  // The probe keeps the bare pointer, so the port has to outlive it.
  return MakeReadingProbe(
      [port](const Z4_DEV_ADDR& a, uint8_t* out) { return port->ReadBlock(a, out) != FALSE; });
}

// The cast picks the other constructor, as a bare nullptr would fit both pointer types. The probe
// made here belongs to the dialog, whereas one handed to the other constructor stays the caller's.
CZ4NetCfgDlg::CZ4NetCfgDlg(CWnd* parent, CRemoteComPort* port, z4::CProfile& profile,
                           std::wstring maskKey, std::wstring presetsSection, std::wstring caption)
    : CZ4NetCfgDlg(parent, static_cast<INetProbe*>(nullptr), profile, std::move(maskKey),
                   std::move(presetsSection), std::move(caption)) {
  m_ownProbe = MakeRemotePortProbe(port);
  m_probe = m_ownProbe.get();
}

CZ4NetCfgDlg::CZ4NetCfgDlg(CWnd* parent, INetProbe* probe, z4::CProfile& profile,
                           std::wstring maskKey, std::wstring presetsSection, std::wstring caption)
    : CDialog(IDD_NETCFGDLG, parent),
      m_caption(std::move(caption)),
      m_maskKey(std::move(maskKey)),
      m_presetsSection(std::move(presetsSection)),
      m_profile(profile),
      m_probe(probe) {}

CZ4NetCfgDlg::~CZ4NetCfgDlg() {
  m_stop = true;
  if (m_thread) StopThreadWait(&m_thread, kThreadStopWaitMs);
}

BOOL CZ4NetCfgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_presets.Attach(::GetDlgItem(m_hWnd, IDC_NETCFG_PRESETS));
  m_tree.Attach(::GetDlgItem(m_hWnd, IDC_NETCFG_TREE));
  // The check boxes only take when switched on after creation.
  ::SetWindowLongW(m_tree.m_hWnd, GWL_STYLE, ::GetWindowLongW(m_tree.m_hWnd, GWL_STYLE) | TVS_CHECKBOXES);
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, FALSE, 0);
  // Inserted in index order; Items, the masks and the search rely on it.
  for (int i = netmask::kFirstIndex; i <= netmask::kLastIndex; ++i)
    m_tree.InsertItem(AddressText(i).c_str());
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, TRUE, 0);
  m_presets.InsertColumn(0, LoadResString(IDS_NETCFG_PRESETS_COLUMN));
  m_presets.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);

  ApplyMask(m_profile.GetString(kMaskSection, m_maskKey.c_str(), nullptr));
  UINT count = m_profile.GetKeyCount(m_presetsSection.c_str());
  std::vector<std::wstring> names;
  for (UINT i = 0; i < count; ++i) {
    wchar_t name[z4::CProfile::kValueChars] = {};
    m_profile.GetKeyName(m_presetsSection.c_str(), i, name, z4::CProfile::kValueChars);
    if (name[0]) names.push_back(name);
  }
  // A preset whose mask has the wrong length is not listed, and as OK rewrites the section from
  // the list, it is then gone from the profile too.
  for (const std::wstring& name : names)
    AddPreset(name, m_profile.GetString(m_presetsSection.c_str(), name.c_str(), netmask::EmptyMask().c_str()));
  ::SetWindowTextW(m_hWnd, m_caption.c_str());
  UpdateDeleteButton();
  return TRUE;
}

std::vector<HTREEITEM> CZ4NetCfgDlg::Items() const {
  std::vector<HTREEITEM> items;
  for (HTREEITEM h = m_tree.GetRootItem(); h; h = m_tree.GetNextSiblingItem(h)) items.push_back(h);
  return items;
}

bool CZ4NetCfgDlg::Checked(HTREEITEM item) const {
  // The state image's index sits from bit 12 up: 1 is an empty box, 2 a ticked one, so 0x2000 >>
  // 12 gives 2.
  return (m_tree.GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2;
}

void CZ4NetCfgDlg::SetChecked(HTREEITEM item, bool on) {
  m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), TVIS_STATEIMAGEMASK);
}

// Returns false for a refused mask without touching a box; when the counts differ it also returns
// false, but has set the boxes both sides cover.
bool CZ4NetCfgDlg::ApplyMask(const std::wstring& mask) {
  std::vector<bool> checks;
  if (!netmask::ChecksFromMask(mask, checks)) return false;
  std::vector<HTREEITEM> items = Items();
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, FALSE, 0);
  for (size_t i = 0; i < items.size() && i < checks.size(); ++i) SetChecked(items[i], checks[i]);
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_tree.m_hWnd, nullptr, TRUE);
  return items.size() == checks.size();
}

std::wstring CZ4NetCfgDlg::MaskFromTree() const {
  std::vector<bool> checks;
  for (HTREEITEM h : Items()) checks.push_back(Checked(h));
  return netmask::MaskFromChecks(checks);
}

void CZ4NetCfgDlg::AddPreset(const std::wstring& name, const std::wstring& mask) {
  if (name.empty() || mask.size() != netmask::kMaskLength) return;
  for (int i = 0; i < m_presets.GetItemCount(); ++i) {
    if (m_presets.GetItemText(i, 0) == name) {
      // Setting new item data sends no LVN_DELETEITEM, so the old mask is freed here.
      delete reinterpret_cast<std::wstring*>(m_presets.GetItemData(i));
      m_presets.SetItemData(i, reinterpret_cast<DWORD_PTR>(new std::wstring(mask)));
      return;
    }
  }
  int at = m_presets.InsertItem(m_presets.GetItemCount(), name.c_str());
  // Allocated only once the item exists, since the item's deletion is what frees it.
  if (at >= 0) m_presets.SetItemData(at, reinterpret_cast<DWORD_PTR>(new std::wstring(mask)));
}

int CZ4NetCfgDlg::SelectedPreset() const { return m_presets.GetNextItem(-1, LVNI_SELECTED); }

std::vector<std::wstring> CZ4NetCfgDlg::PresetNames(int except) const {
  std::vector<std::wstring> names;
  for (int i = 0; i < m_presets.GetItemCount(); ++i)
    if (i != except) names.push_back(m_presets.GetItemText(i, 0));
  return names;
}

bool CZ4NetCfgDlg::RefuseName(const std::wstring& name, const std::vector<std::wstring>& others) {
  const unsigned problem = netmask::PresetNameProblem(name, others);
  if (!problem) return false;
  ::MessageBoxW(m_hWnd, LoadResString(problem), m_caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
  return true;
}

void CZ4NetCfgDlg::OnApplyPreset() {
  int sel = SelectedPreset();
  if (sel < 0) return;
  auto* mask = reinterpret_cast<std::wstring*>(m_presets.GetItemData(sel));
  ApplyMask(mask ? *mask : netmask::EmptyMask());
}

void CZ4NetCfgDlg::OnSavePreset() {
  CPresetNameDlg dlg(this);
  int sel = SelectedPreset();
  if (sel >= 0) dlg.m_name = m_presets.GetItemText(sel, 0);
  if (dlg.DoModal() != IDOK) return;
  // The same name replaces that preset's mask; another spelling of a name
  // would be one key in the profile, so it is refused.
  std::vector<std::wstring> others;
  for (std::wstring& n : PresetNames(-1))
    if (n != dlg.m_name) others.push_back(std::move(n));
  // An exact match has been left out: with a preset "Night", entering "Night" replaces it, while
  // for "night" the list still holds "Night" to clash with.
  if (RefuseName(dlg.m_name, others)) return;
  AddPreset(dlg.m_name, MaskFromTree());
}

void CZ4NetCfgDlg::OnDeletePreset() {
  int sel = SelectedPreset();
  // The mask is freed in OnNotify, when the list reports the deletion.
  if (sel >= 0) m_presets.DeleteItem(sel);
  UpdateDeleteButton();
}

void CZ4NetCfgDlg::UpdateDeleteButton() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NETCFG_DELETE), SelectedPreset() >= 0);
}

// True lets the list take the new label, false keeps the old one; the mask stays with the item
// either way. The item's own name is left out of the comparison, so changing only its capitals
// does not clash with itself.
bool CZ4NetCfgDlg::EndRename(int item, const wchar_t* text) {
  if (!text || item < 0) return false;  // editing cancelled
  std::wstring name = text;
  if (name == m_presets.GetItemText(item, 0)) return false;
  return !RefuseName(name, PresetNames(item));
}

bool CZ4NetCfgDlg::WriteProfile() {
  bool ok = m_profile.WriteString(kMaskSection, m_maskKey.c_str(), MaskFromTree().c_str()) != FALSE;
  // A null key removes the whole section, as with WritePrivateProfileString, so that deleted and
  // renamed presets do not linger. `&& ok` stands after the call so that one failed write does not
  // keep the rest from being tried.
  ok = m_profile.WriteString(m_presetsSection.c_str(), nullptr, nullptr) != FALSE && ok;
  for (int i = 0; i < m_presets.GetItemCount(); ++i) {
    auto* mask = reinterpret_cast<std::wstring*>(m_presets.GetItemData(i));
    std::wstring value = mask ? *mask : netmask::EmptyMask();
    ok = m_profile.WriteString(m_presetsSection.c_str(), m_presets.GetItemText(i, 0).c_str(), value.c_str()) != FALSE && ok;
  }
  return ok;
}

void CZ4NetCfgDlg::OnOK() {
  // The mask is read from the tree, so the search must have finished its last address first.
  StopSearchAndWait();
  if (!WriteProfile()) {
    // Stay open: what was chosen is still here to try again or cancel.
    ::MessageBoxW(m_hWnd, LoadResString(IDS_NETCFG_NOT_SAVED), m_caption.c_str(), MB_OK | MB_ICONERROR);
    return;
  }
  EndDialog(IDOK);
}

void CZ4NetCfgDlg::OnCancel() {
  StopSearchAndWait();
  EndDialog(IDCANCEL);
}

BOOL CZ4NetCfgDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return CDialog::OnCommand(wParam, lParam);
  std::vector<HTREEITEM> items = Items();
  switch (id) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    case IDC_NETCFG_ALL:
    case IDC_NETCFG_NONE:
    case IDC_NETCFG_INVERT:
    case IDC_NETCFG_EVEN:
    case IDC_NETCFG_ODD:
      ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, FALSE, 0);
      for (size_t i = 0; i < items.size(); ++i) {
        int index = netmask::kFirstIndex + (int)i;
        // Even and odd go by the channel, not the node: Even ticks the addresses on channel 0, Odd
        // those on channel 1.
        bool on = id == IDC_NETCFG_ALL      ? true
                  : id == IDC_NETCFG_NONE   ? false
                  : id == IDC_NETCFG_INVERT ? !Checked(items[i])
                  : id == IDC_NETCFG_EVEN   ? netmask::ChannelOf(index) == 0
                                            : netmask::ChannelOf(index) == 1;
        SetChecked(items[i], on);
      }
      ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, TRUE, 0);
      ::InvalidateRect(m_tree.m_hWnd, nullptr, TRUE);
      return TRUE;
    case IDC_NETCFG_APPLY:
      OnApplyPreset();
      return TRUE;
    case IDC_NETCFG_SAVEAS:
      OnSavePreset();
      return TRUE;
    case IDC_NETCFG_DELETE:
      OnDeletePreset();
      return TRUE;
    case IDC_NETCFG_FIND:
      OnFind();
      return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CZ4NetCfgDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->idFrom != IDC_NETCFG_PRESETS) return CDialog::OnNotify(wParam, lParam, pResult);
  switch (hdr->code) {
    // Sent for each item the list drops, by DeleteItem as well as DeleteAllItems; the item's mask
    // ends here.
    case LVN_DELETEITEM: {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(lParam);
      delete reinterpret_cast<std::wstring*>(lv->lParam);
      *pResult = 0;
      return TRUE;
    }
    case LVN_ITEMCHANGED:
      UpdateDeleteButton();
      *pResult = 0;
      return TRUE;
    case LVN_KEYDOWN: {
      auto* key = reinterpret_cast<NMLVKEYDOWN*>(lParam);
      int sel = SelectedPreset();
      if (key->wVKey == VK_DELETE) OnDeletePreset();
      if (key->wVKey == VK_F2 && sel >= 0) m_presets.EditLabel(sel);
      *pResult = 0;
      return TRUE;
    }
    case LVN_ENDLABELEDITW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
      *pResult = EndRename(info->item.iItem, info->item.pszText) ? TRUE : FALSE;
      return TRUE;
    }
    // The same in ANSI. A cancelled edit has to stay null, because an empty string would be judged
    // as a new name.
    case LVN_ENDLABELEDITA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
      std::wstring wide;
      if (info->item.pszText) {
        wchar_t buf[z4::CProfile::kValueChars] = {};
        MultiByteToWideChar(CP_ACP, 0, info->item.pszText, -1, buf, z4::CProfile::kValueChars);
        wide = buf;
      }
      *pResult = EndRename(info->item.iItem, info->item.pszText ? wide.c_str() : nullptr) ? TRUE : FALSE;
      return TRUE;
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CZ4NetCfgDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The order matters: the search sends to both controls, so it ends first; emptying the list
  // while it is attached and its notifications still reach OnNotify frees the masks; only then are
  // the handles let go.
  if (msg == WM_DESTROY) {
    StopSearchAndWait();
    m_presets.DeleteAllItems();
    m_presets.Detach();
    m_tree.Detach();
  }
  return CDialog::OnWndMsg(msg, wParam, lParam, pResult);
}

// --- the search

void CZ4NetCfgDlg::OnFind() {
  if (m_running) {
    StopSearchAndWait();
    return;
  }
  StartSearch();
}

void CZ4NetCfgDlg::StartSearch() {
  // A search that ended by itself leaves its thread handle behind.
  if (m_thread) StopThreadWait(&m_thread, kThreadStopWaitMs);
  m_stop = false;
  // Set before the thread starts; set afterwards, it could overwrite the false of a search that
  // ended at once, and StopSearchAndWait would wait for ever.
  m_running = true;
  m_thread = StartThread(SearchThread, this);
  if (!m_thread) m_running = false;
}

void CZ4NetCfgDlg::StopSearchAndWait() {
  if (!m_running) {
    if (m_thread) StopThreadWait(&m_thread, kThreadStopWaitMs);
    return;
  }
  m_stop = true;
  // The search changes the tree through messages this thread must handle.
  while (m_running) {
    MSG msg;
    // PeekMessageW also delivers messages sent by the other thread, and each of those blocks the
    // search until handled. The 20 ms limit below makes sure m_running is looked at again even
    // when no message comes.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  // Search clears m_running after its last message, so this wait can do without handling any.
  StopThreadWait(&m_thread, kThreadStopWaitMs);
  m_stop = false;
}

UINT CZ4NetCfgDlg::SearchThread(LPVOID self) {
  static_cast<CZ4NetCfgDlg*>(self)->Search();
  return 0;
}

void CZ4NetCfgDlg::Search() {
  HWND find = ::GetDlgItem(m_hWnd, IDC_NETCFG_FIND);
  std::wstring saved = CWnd::WindowText(find);
  std::wstring cancel = CWnd::WindowText(::GetDlgItem(m_hWnd, IDCANCEL)) + L"...";
  ::SetWindowTextW(find, cancel.c_str());
  std::vector<HTREEITEM> items = Items();
  for (size_t i = 0; i < items.size() && m_probe; ++i) {
    int index = netmask::kFirstIndex + (int)i;
    int node = netmask::NodeOf(index), channel = netmask::ChannelOf(index);
    HTREEITEM item = items[i];
    ::SendMessageW(m_tree.m_hWnd, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, (LPARAM)item);
    m_tree.EnsureVisible(item);
    // The question mark stands for the address being asked; its box is cleared until the answer
    // comes.
    m_tree.SetItemText(item, (AddressText(index) + L" (?)").c_str());
    SetChecked(item, false);
    uint8_t block[256] = {};
    bool answered = m_probe->ReadBlock(node, channel, kIdentBlock, block);
    SetChecked(item, answered);
    std::wstring text = AddressText(index);
    // The first read alone decides the box. A name that cannot be read leaves the bare address
    // ticked; one that can gives "007.1: PRESS 4".
    if (answered && m_probe->ReadBlock(node, channel, kNameBlock, block)) {
      std::wstring name = NameFromBlock(block);
      text += L": " + name;
    }
    m_tree.SetItemText(item, text.c_str());
    // Tested only after the item has its final text, so a stopped search leaves no question mark;
    // addresses not reached keep their boxes.
    if (m_stop) break;
  }
  ::SetWindowTextW(find, saved.c_str());
  m_running = false;
}

bool EditPortAddressMask(CWnd* owner, INetProbe* probe, z4::CProfile& profile, const std::wstring& portKey,
                         bool watch, const std::wstring& caption) {
  // With portKey "3" the key is WatchWhat3 or ScanWhat3.
  std::wstring key = (watch ? L"WatchWhat" : L"ScanWhat") + portKey;
  std::wstring before = profile.GetString(kMaskSection, key.c_str(), nullptr);
  CZ4NetCfgDlg dlg(owner, probe, profile, key, L"Z4NetworkProfiles", caption);
  if (dlg.DoModal() != IDOK) return false;
  // Tells whether the stored mask differs; OK with only the presets changed returns false.
  return profile.GetString(kMaskSection, key.c_str(), nullptr) != before;
}
