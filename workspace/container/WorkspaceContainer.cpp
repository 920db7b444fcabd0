#include <winsock2.h>

#include "workspace/container/WorkspaceContainer.h"

#include <commctrl.h>
#include <malloc.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "classlib/window/MessageLoop.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/tasks/ComThread.h"
#include "foundation/lists/ListHost.h"
#include "foundation/lists/LogWnd.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/datafiles.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/frame.h"
#include "resources/ids/lists.h"
#include "resources/ids/treemenus.h"
#include "server/tasks/PortTaskThreads.h"
#include "welddata/compute/Materials.h"
#include "welddata/undo/UndoBuffer.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/ClipboardData.h"
#include "workspace/model/Gases.h"
#include "workspace/model/MachineImage.h"
#include "workspace/views/FolderView.h"
#include "workspace/views/StandInView.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/ViewIds.h"

using namespace itemflags;

IMPLEMENT_DYNAMIC(CWorkspaceContainer, CWnd)

namespace {
constexpr uint32_t kThisComputer = 0xFFFFFFFF;
constexpr uint32_t kPortItemFlags = kComPort | kComputers;  // 0x0004000E
constexpr int kPortOptionsDefault = 41;
constexpr int kImageError = 63;  // a machine not read, or logged on its port

// A server's answer, posted from the check thread; the handler frees it. A
// posted (not sent) answer never leaves a worker blocked on the UI thread.
}  // namespace

// Where the checks' answers go: the window, until it ends. Closed under its
// lock, after which no answer is posted and those queued are taken back.
struct CWorkspaceContainer::AnswerGate {
  std::mutex lock;
  HWND window = nullptr;
};

struct CWorkspaceContainer::ServerAnswer {
  // The check it answers: its computer item, the server it asked and the
  // check's number, which a later check of a reused item does not share.
  uint32_t computer = 0;
  uint32_t ipv4 = 0;
  uint16_t tcpPort = 0;
  uint32_t check = 0;
  bool registered = false;    // registering was asked for and granted
  bool refused = false;       // another client holds the server
  bool ok = false;            // the COM flags came
  bool findAll = false;       // every port is shown and scanned as new
  char holder[128] = {};      // the holding client's name, terminated
  char serverName[128] = {};  // a remote server's computer name, terminated
  uint8_t flags[100] = {};
};

CWorkspaceContainer::CWorkspaceContainer(WorkspaceSetup setup)
    : m_setup(std::move(setup)), m_model(this, m_setup.texts), m_answerGate(std::make_shared<AnswerGate>()) {
  m_model.SetUseGroups(m_setup.useGroups);
  WorkspaceClipboardFormats();
  IFilePrompt* prompt = m_setup.prompt;
  if (!prompt) {
    m_ownPrompt = std::make_unique<CDialogFilePrompt>(this);
    prompt = m_ownPrompt.get();
  }
  m_stores = std::make_unique<CWorkspaceStores>(m_model, *prompt, m_setup.log, m_setup.paths);
}

void CWorkspaceContainer::PostNcDestroy() {
  if (m_deleteWithWindow) delete this;
}

CWorkspaceContainer::~CWorkspaceContainer() {
  m_deleteWithWindow = false;
  m_closing = true;
  // A check still waiting for a server touches nothing of the window: it
  // is let go (its answer finds no window and it releases what it took),
  // so that closing never waits for a server that does not answer.
  for (auto& w : m_workers) {
    if (!w.thread.joinable()) continue;
    if (w.done->load())
      w.thread.join();
    else
      w.thread.detach();
  }
  m_workers.clear();
  if (m_hWnd) DestroyWindow();
  if (m_largeImages) ImageList_Destroy(m_largeImages);
  m_portThreads.clear();
  // An Orbit send cut short gives the program's window back.
  for (auto& [key, send] : m_orbitSends)
    if (send.mainWindow) ::ShowWindow(send.mainWindow, SW_SHOW);
}

CWorkspaceContainer* CreateWorkspaceContainer(CWnd* frame, UINT id, WorkspaceSetup setup) {
  auto* container = new CWorkspaceContainer(std::move(setup));
  if (!container->CreateContainer(frame, id)) {
    delete container;
    return nullptr;
  }
  container->m_deleteWithWindow = true;
  return container;
}

BOOL CWorkspaceContainer::CreateContainer(CWnd* parent, UINT id) {
  RECT r{};
  if (parent) ::GetClientRect(parent->m_hWnd, &r);
  return CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, r, parent, id);
}

BOOL CWorkspaceContainer::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= WS_CLIPCHILDREN;
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_SIZEWE));
  return TRUE;
}

CZ4ToolClient* CWorkspaceContainer::Client() const {
  return m_setup.client ? m_setup.client() : CZ4ToolClient::Global();
}

// ---- creation, layout, shut-down ----

int CWorkspaceContainer::OnCreate() {
  RECT r{};
  if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                         TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                     r, this, kTreeId))
    return -1;
  ::SetWindowTheme(m_hWnd, L"Explorer", nullptr);
  ::SetWindowTheme(m_tree.m_hWnd, L"Explorer", nullptr);
  m_answerGate->window = m_hWnd;
  SetTreeImages();
  AcceptFileDrops();
  SetupTreeKeys();
  if (m_setup.profile) m_deleteAlarms = m_setup.profile->GetInt(L"Setup", L"Z4ErrorAutoDelete", 0) != 0;

  m_building = true;
  m_stores->LoadDefaultGases();
  m_model.BuildFixedShape();
  bool local = m_setup.addThisComputer;
  if (m_setup.profile) local = m_setup.profile->GetInt(L"Ports", L"local", local ? 1 : 0) != 0;
  // The material list shows the program's default materials.
  std::shared_ptr<const DefaultMaterialList> materials = ::GetDefaultMaterials();
  m_stores->LoadAll(materials ? materials->data() : nullptr, materials ? materials->size() : 0);
  m_building = false;
  InsertTreeItems(m_model.Workplace(), TVI_ROOT);
  AddProfileComputers();
  if (local) AddComputer(kThisComputer, 0);
  SortChildren(m_model.Workplace());
  m_tree.Expand(TreeItemOf(m_model.Workplace()), TVE_EXPAND);

  uint32_t start = m_model.Workplace();
  // The last selection is found again by its path text.
  if (m_setup.profile) {
    std::wstring path = m_setup.profile->GetString(L"Setup", L"LastSelectedItemName", L"");
    if (!path.empty()) {
      std::vector<uint32_t> stack{m_model.Workplace()};
      while (!stack.empty()) {
        uint32_t it = stack.back();
        stack.pop_back();
        if (PathText(it) == path) {
          start = it;
          break;
        }
        for (uint32_t c : m_model.Children(it)) stack.push_back(c);
      }
    }
  }
  ShowFolderView();
  SelectItem(start);
  m_tree.SetFocus();
  SetTimer(kPollTimer, 2000);
  return 0;
}

void CWorkspaceContainer::OnDestroy() {
  if (InSendMessage()) ReplyMessage(0);
  KillTimer(kPollTimer);
  KillTimer(kRefreshTimer);
  m_closing = true;
  // The ports' jobs end (bounded) and their threads stop before anything is
  // saved; results still on the way are dropped with their copies.
  WaitForPortJobs(nullptr);
  m_portThreads.clear();
  DropPortMessages();
  // The picture stands while the rest, the saving above all, runs.
  const std::shared_ptr<void> splash = m_setup.closingSplash ? m_setup.closingSplash() : nullptr;
  // The folder view makes a shown record store its edits.
  CommitView();
  if (m_view) {
    m_view->DestroyWindow();
    m_view.reset();
    m_viewKind = ViewKind::kNone;
  }
  CMeasureWnd::DestroyAll();
  if (m_setup.profile) {
    SaveOptions options;
    options.splitter = m_splitter;
    options.deleteAlarms = m_deleteAlarms;
    options.watchFileLock = m_setup.watchFileLock;
    if (HTREEITEM caret = m_tree.GetSelectedItem()) {
      options.hasSelection = true;
      options.selection = PathText(StoreItemOf(caret));
    }
    m_stores->SaveAll(*m_setup.profile, options);
    KeepUnreadComputers();
  }
  // The checks still running answer nobody from now on; what they answered
  // meanwhile is taken back, and what each took is released.
  {
    std::lock_guard<std::mutex> closed(m_answerGate->lock);
    m_answerGate->window = nullptr;
  }
  DropServerAnswers();
}

void CWorkspaceContainer::Layout() {
  RECT rc;
  GetClientRect(&rc);
  int w = rc.right, h = rc.bottom;
  int frame = GetSystemMetrics(SM_CXFRAME);
  int m = 2 * GetSystemMetrics(SM_CXEDGE) + 100 + frame;
  if (m_splitter == -1) {
    int def = std::max(w / 4, 250);
    m_splitter = m_setup.profile ? m_setup.profile->GetInt(L"MAIN_WINDOW", L"SPLITTER", def) : def;
  }
  int x = m_splitter < m ? m : std::min(m_splitter, w - m);
  if (x < 0) x = 0;
  m_tree.MoveWindow(0, 0, x, h, TRUE);
  const int right = x + frame, width = std::max(0, w - x - frame);
  int viewHeight = h;
  if (m_lowerPane && m_lowerPane->m_hWnd) {
    m_lowerPane->MoveWindow(right, std::max(0, h - kLowerPaneHeight), width, std::min(h, kLowerPaneHeight),
                            TRUE);
    viewHeight = std::max(0, h - kLowerPaneHeight - GetSystemMetrics(SM_CYFRAME));
  }
  if (m_view && m_view->m_hWnd) m_view->MoveWindow(right, 0, width, viewHeight, TRUE);
}

void CWorkspaceContainer::ToggleLowerPane() {
  if (m_lowerPane) {
    if (m_lowerPane->m_hWnd) m_lowerPane->DestroyWindow();
    m_lowerPane.reset();
  } else {
    auto pane = std::make_unique<CWnd>();
    RECT none{};
    if (pane->CreateEx(0, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_WHITERECT, none, this,
                       kLowerPaneId))
      m_lowerPane = std::move(pane);
    else
      return;
  }
  PostMessage(WM_SIZE, 0, 0);
}

// ---- the tree control as a mirror of the store ----

HTREEITEM CWorkspaceContainer::TreeItemOf(uint32_t item) const {
  auto it = m_treeItems.find(item);
  return it == m_treeItems.end() ? nullptr : it->second;
}

uint32_t CWorkspaceContainer::StoreItemOf(HTREEITEM tree) const {
  // A bank node's parameter is 0: it stands for no store item.
  const uint32_t item = tree ? (uint32_t)m_tree.GetItemData(tree) : 0;
  return item ? item : kTreeItemNone;
}

void CWorkspaceContainer::InsertTreeItems(uint32_t item, HTREEITEM parent) {
  HTREEITEM self = parent;
  {
    const ItemLook* look = m_model.Look(item);
    std::wstring text = look ? look->label : L"";
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    is.item.pszText = const_cast<LPWSTR>(text.c_str());
    is.item.iImage = is.item.iSelectedImage = look ? look->image : 0;
    is.item.state = INDEXTOOVERLAYMASK(look ? look->overlay : 0);
    is.item.stateMask = TVIS_OVERLAYMASK;
    is.item.lParam = (LPARAM)item;
    self = (HTREEITEM)CallTreeControl(TVM_INSERTITEMW, 0, (LPARAM)&is);
    if (!self) return;
    m_treeItems[item] = self;
  }
  const std::vector<uint32_t> children = m_model.Children(item);
  HTREEITEM banks[kBanks] = {};
  for (uint32_t c : children) {
    HTREEITEM bank = BankNodeFor(c, self, banks);
    InsertTreeItems(c, bank ? bank : self);
  }
  // A bank shows its groups' marks once they are all below it.
  for (HTREEITEM bank : banks)
    if (bank) RefreshBankOverlay(bank);
  // A single node keeps its place.
  if (children.size() > 1) SortChildren(item);
}

// A message sent to the tree control passes its subclass procedures first
// (the class library's and the key handling's), and under Wine each of them
// costs server round trips: with the thousands of nodes of a large pool
// that was most of the time the window took to open. Messages that neither
// subclass handles (adding and sorting nodes) go to the control's own
// procedure directly.
LRESULT CWorkspaceContainer::CallTreeControl(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_tree.m_pfnSuper) return m_tree.SendMessage(msg, wParam, lParam);
  return ::CallWindowProcW(m_tree.m_pfnSuper, m_tree.m_hWnd, msg, wParam, lParam);
}

void CWorkspaceContainer::ForgetTreeItems(uint32_t item) {
  m_treeItems.erase(item);
  for (uint32_t c : m_model.Children(item)) ForgetTreeItems(c);
}

void CWorkspaceContainer::ShowSubtree(uint32_t parent) {
  HTREEITEM self = TreeItemOf(parent);
  if (!self) return;
  // Children not yet in the tree are added.
  for (uint32_t c : m_model.Children(parent)) {
    if (TreeItemOf(c)) {
      ShowSubtree(c);
    } else {
      HTREEITEM bank = BankNodeFor(c, self);
      InsertTreeItems(c, bank ? bank : self);
    }
  }
  SortChildren(parent);
}

void CWorkspaceContainer::DeleteItem(uint32_t item) {
  // Port jobs are wound down first, so that no result lands in the subtree
  // while it goes.
  StopPortThreads(item);
  // A record shown from inside the subtree is stored before it goes.
  for (uint32_t it = m_shown; it != kTreeItemNone; it = m_model.Store().GetParentItem(it)) {
    if (it == item) {
      ShowFolderView();
      break;
    }
  }
  // No entry of the shown folder view is left for an item that is gone.
  if (m_viewKind == ViewKind::kFolder && m_view && m_view->m_hWnd)
    static_cast<CFolderView*>(m_view.get())->RemoveEntry(item);
  HTREEITEM tree = TreeItemOf(item);
  ForgetTreeItems(item);
  if (tree) m_tree.DeleteItem(tree);
  m_model.Delete(item);
}

bool CWorkspaceContainer::SelectItem(uint32_t item) {
  HTREEITEM t = TreeItemOf(item);
  if (!t) return false;
  m_tree.EnsureVisible(t);
  return m_tree.SelectItem(t) != FALSE;
}

int CALLBACK CWorkspaceContainer::CompareItems(LPARAM a, LPARAM b, LPARAM self) {
  return reinterpret_cast<CWorkspaceContainer*>(self)->m_model.CompareItems((uint32_t)a, (uint32_t)b);
}

void CWorkspaceContainer::SortChildren(uint32_t parent) {
  if (m_building || !m_tree.m_hWnd) return;
  HTREEITEM t = TreeItemOf(parent);
  if (!t) return;
  // A machine's banks keep their order, its groups theirs inside them.
  if (ShowsBanks(parent)) return;
  TVSORTCB sort{};
  sort.hParent = t;
  sort.lpfnCompare = CompareItems;
  sort.lParam = (LPARAM)this;
  CallTreeControl(TVM_SORTCHILDRENCB, 0, (LPARAM)&sort);
}

// ---- computers and their ports ----

uint32_t CWorkspaceContainer::AddComputer(uint32_t ipv4, uint16_t tcpPort) {
  if (ipv4 == 0x0100007F) ipv4 = kThisComputer;  // 127.0.0.1
  if (ipv4 == kThisComputer) tcpPort = 0;
  for (uint32_t c : m_model.Children(m_model.Workplace())) {
    if (m_model.Flags(c) != kComputerItem) continue;
    auto* rec = reinterpret_cast<const ComputerRecord*>(m_model.Store().Payload(c));
    if (rec && rec->ipv4 == ipv4 && rec->tcpPort == tcpPort) {
      StartServerCheck(c);
      return c;
    }
  }
  auto rec = std::make_unique<ComputerRecord>();
  std::memset(rec.get(), 0, sizeof(ComputerRecord));
  rec->ipv4 = ipv4;
  rec->tcpPort = tcpPort;
  std::wstring label = ipv4 == kThisComputer
                           ? m_model.Text(64043)
                           : std::wstring(IpToText(ipv4).GetString()) + L":" + std::to_wstring(tcpPort);
  uint32_t item = m_model.Insert(kComputerItem, rec.get(), sizeof(ComputerRecord), m_model.Workplace(),
                                 kTreeInsertFirst, label, ipv4 == kThisComputer ? 2 : 24);
  if (item == kTreeItemNone) return item;
  InsertTreeItems(item, TreeItemOf(m_model.Workplace()));
  SortChildren(m_model.Workplace());
  StartServerCheck(item);
  return item;
}

void CWorkspaceContainer::JoinFinishedWorkers() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}

void CWorkspaceContainer::StartServerCheck(uint32_t computer, bool findAll) {
  auto* rec = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer));
  if (!rec || m_closing) return;
  if (rec->thread) {
    // The check running (a poll) knows nothing of it: Find all is kept
    // for when it ends.
    if (findAll &&
        std::find(m_findAllPending.begin(), m_findAllPending.end(), computer) == m_findAllPending.end())
      m_findAllPending.push_back(computer);
    return;
  }
  CZ4ToolClient* client = Client();
  if (!client) return;
  if (findAll) {
    // Every port comes back as new: the ports shown now are opened anew too.
    DeletePortNodes(computer);
    rec = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer));
    if (!rec) return;
  }
  if (++m_lastCheck == 0) ++m_lastCheck;
  const uint32_t check = m_lastCheck;
  rec->thread = check;
  rec->lastCheck = GetTickCount();
  uint32_t ipv4 = rec->ipv4;
  uint16_t port = rec->tcpPort;
  // Finished workers are joined before a new one starts.
  JoinFinishedWorkers();
  bool registerFirst = !rec->connected;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto answer = std::make_unique<ServerAnswer>();
  answer->computer = computer;
  answer->ipv4 = ipv4;
  answer->tcpPort = port;
  answer->check = check;
  answer->findAll = findAll;
  // The worker may outlive the window: it holds the client for its calls.
  std::thread worker(&CWorkspaceContainer::CheckServer, m_answerGate, CZ4ToolClient::Hold(client),
                     std::move(answer), registerFirst, done);
  m_workers.push_back({std::move(worker), std::move(done)});
}

void CWorkspaceContainer::CheckServer(std::shared_ptr<AnswerGate> gate, CZ4ToolClient::Hold client,
                                      std::unique_ptr<ServerAnswer> answer, bool registerFirst,
                                      std::shared_ptr<std::atomic<bool>> done) {
  const uint32_t ipv4 = answer->ipv4;
  const uint16_t port = answer->tcpPort;
  const uint32_t address = ipv4 == kThisComputer ? 0 : ipv4;
  bool linked = true;
  if (registerFirst) {
    uint16_t granted = port;
    char holder[129] = {};
    linked = client->ConnectClient(address, &granted, holder, 128) != FALSE;
    answer->registered = linked;
    // The holder's name comes from a peer: copied bounded and terminated.
    if (!linked && holder[0]) {
      answer->refused = true;
      std::memcpy(answer->holder, holder, sizeof(answer->holder) - 1);
    }
    // A remote server must also tell its name; one that cannot is let go.
    if (linked && address) {
      std::string text;
      for (wchar_t ch : std::wstring(IpToText(ipv4).GetString())) text += char(ch);
      SERVER_INFO info = {};
      linked = client->GetServerInfo(text.c_str(), port, &info, 10000) != FALSE;
      if (linked)
        std::memcpy(
            answer->serverName, info.computerName,
            strnlen(info.computerName, std::min(sizeof(info.computerName), sizeof(answer->serverName) - 1)));
    }
  }
  if (linked) answer->ok = client->GetComs(address, port, answer->flags) != FALSE;
  if (answer->registered && !answer->ok) client->DisconnectClient(address, port);
  {
    std::lock_guard<std::mutex> open(gate->lock);
    if (gate->window && ::PostMessageW(gate->window, WM_SERVER_INFO, 0, (LPARAM)answer.get()))
      answer.release();  // the window's now
  }
  // No window takes the answer any more: the registration it made goes again.
  if (answer && answer->registered && answer->ok) client->DisconnectClient(address, port);
  done->store(true);
}

void CWorkspaceContainer::ReleaseStaleAnswer(const ServerAnswer& answer) {
  if (!answer.registered || !answer.ok) return;  // nothing held, or released by the check
  if (CZ4ToolClient* client = Client())
    client->DisconnectClient(answer.ipv4 == kThisComputer ? 0 : answer.ipv4, answer.tcpPort);
}

void CWorkspaceContainer::DropServerAnswers() {
  if (!m_hWnd) return;
  MSG msg;
  while (PeekMessageW(&msg, m_hWnd, WM_SERVER_INFO, WM_SERVER_INFO, PM_REMOVE)) {
    std::unique_ptr<ServerAnswer> answer(reinterpret_cast<ServerAnswer*>(msg.lParam));
    if (answer) ReleaseStaleAnswer(*answer);
  }
}

void CWorkspaceContainer::OnServerInfo(ServerAnswer* answer) {
  std::unique_ptr<ServerAnswer> own(answer);
  uint32_t computer = answer->computer;
  uint32_t size = 0;
  auto* rec = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer, &size));
  // The answer is the running check's of that computer, or nobody's: its
  // computer was removed meanwhile (an item made since may have its handle),
  // and what its check took is given back.
  if (!rec || size < sizeof(ComputerRecord) || m_model.Flags(computer) != kComputerItem ||
      rec->thread != answer->check || rec->ipv4 != answer->ipv4 || rec->tcpPort != answer->tcpPort) {
    ReleaseStaleAnswer(*answer);
    return;
  }
  rec->thread = 0;
  rec->lastCheck = GetTickCount();
  JoinFinishedWorkers();
  auto pending = std::find(m_findAllPending.begin(), m_findAllPending.end(), computer);
  const bool findAllNext = pending != m_findAllPending.end() && !answer->findAll;
  if (pending != m_findAllPending.end()) m_findAllPending.erase(pending);
  std::wstring base = rec->ipv4 == kThisComputer ? m_model.Text(64043)
                                                 : std::wstring(IpToText(rec->ipv4).GetString()) + L":" +
                                                       std::to_wstring(rec->tcpPort);
  if (!answer->ok) {
    if (answer->refused) {
      rec->connected = 0;
      DeletePortNodes(computer);
      std::wstring holder(answer->holder, answer->holder + strnlen(answer->holder, sizeof(answer->holder)));
      m_model.SetLabel(computer, base + L" " + m_model.Text(64159) + L" " + holder);
      ItemChanged(computer);
      return;
    }
    // One missed poll keeps the ports (their alarm and measure lists live
    // only there); three in a row drop them, and the next check registers
    // again.
    if (++m_misses[computer] >= kMissesBeforeDrop && rec->connected) {
      rec->connected = 0;
      DeletePortNodes(computer);
      m_model.SetLabel(computer, base);
      ItemChanged(computer);
    }
    // A missed poll keeps the Find all for the next check that answers.
    if (findAllNext && rec->connected) m_findAllPending.push_back(computer);
    return;
  }
  m_misses[computer] = 0;
  if (answer->registered) {
    rec->connected = 1;
    if (rec->ipv4 == kThisComputer) {
      m_model.SetLabel(computer, base);
    } else {
      // The name comes from the peer: kept bounded and terminated.
      const size_t n = strnlen(answer->serverName, sizeof(answer->serverName));
      std::memset(rec->serverName, 0, sizeof(rec->serverName));
      std::memcpy(rec->serverName, answer->serverName, std::min(n, sizeof(rec->serverName) - 1));
      std::wstring name(answer->serverName, answer->serverName + n);
      std::wstring where = rec->tcpPort == 5551 ? std::wstring(IpToText(rec->ipv4).GetString()) : base;
      m_model.SetLabel(computer, name + L" (" + where + L")");
    }
    const bool remote = rec->ipv4 != kThisComputer;
    ItemChanged(computer);
    if (remote) SortChildren(m_model.Workplace());
  }
  if (findAllNext) {
    // The Find all asked for during this check shows the ports instead.
    StartServerCheck(computer, true);
    return;
  }
  for (unsigned com = 1; com < 100; ++com) {
    uint8_t reported = answer->flags[com];
    bool exists = reported & 0x02;
    rec = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer));
    rec->ports[com] = uint8_t((rec->ports[com] & ~0x05) | (exists ? 1 : 0) | ((reported & 0x04) ? 4 : 0));
    uint32_t node = kTreeItemNone;
    for (uint32_t c : m_model.Children(computer)) {
      auto* port = reinterpret_cast<const PortRecord*>(m_model.Store().Payload(c));
      if ((m_model.Flags(c) & kComPort) && port && port->com == com) node = c;
    }
    if (!exists) {
      if (node != kTreeItemNone) DeletePortNodes(node);
      continue;
    }
    if (node != kTreeItemNone) {
      ShowPortLogging(node, (reported & 0x04) != 0);
      continue;
    }
    PortRecord key{};
    key.ipv4 = rec->ipv4;
    key.tcpPort = rec->tcpPort;
    key.com = com;
    const int value = m_setup.profile ? m_setup.profile->GetInt(L"Ports", PortKey(key).c_str(), -1) : -1;
    // A port never seen before is shown; a known one as the user left it;
    // Find all shows every port as new.
    if (answer->findAll || value == -1 || (value & 1)) AddPort(computer, com, answer->findAll || value == -1);
  }
}

void CWorkspaceContainer::ShowPortLogging(uint32_t port, bool logging) {
  const uint32_t machine = m_model.Store().GetChildItem(port);
  const uint32_t flags = m_model.Flags(machine);
  DeviceRecord record{};
  const ItemLook* look = m_model.Look(machine);
  if (machine == kTreeItemNone || KindOf(flags) != kDevice || (flags & kBusy) || !look ||
      !m_model.GetDeviceRecord(machine, record, nullptr, nullptr, true))
    return;
  const uint32_t model = record.settings.model;
  int image = look->image;
  auto before = m_imagesBeforeLogging.find(machine);
  if (logging) {
    image = (model == 54 || model == 55) ? 51 : (model == 57 || model == 121) ? 56 : kImageError;
    if (before == m_imagesBeforeLogging.end()) m_imagesBeforeLogging[machine] = look->image;
  } else if (before != m_imagesBeforeLogging.end()) {
    // Logging ended: the machine looks as it did before.
    image = (flags & kNotCurrent) ? kImageError : before->second;
    m_imagesBeforeLogging.erase(before);
  }
  if (image == look->image) return;
  m_model.SetImage(machine, image);
  for (uint32_t marks : record.marks)
    if (marks) {
      m_model.SetOverlay(machine, 3);
      break;
    }
}

void CWorkspaceContainer::DeletePortNodes(uint32_t item) {
  if (m_model.Flags(item) & kComPort) {
    DeleteItem(item);
    return;
  }
  for (uint32_t c : m_model.Children(item))
    if (m_model.Flags(c) & kComPort) DeleteItem(c);
}

uint32_t CWorkspaceContainer::AddPort(uint32_t computer, unsigned com, bool newPort) {
  auto* rec = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer));
  if (!rec || com == 0 || com >= 100) return kTreeItemNone;
  rec->ports[com] |= 0x02;
  PortRecord port{};
  port.ipv4 = rec->ipv4;
  port.tcpPort = rec->tcpPort;
  port.com = com;
  const int value = m_setup.profile
                        ? m_setup.profile->GetInt(L"Ports", PortKey(port).c_str(), kPortOptionsDefault)
                        : kPortOptionsDefault;
  uint8_t options = 0;
  if (value & 0x04) options |= 0x01;
  if (value & 0x08) options |= 0x02;
  if (value & 0x10) options |= 0x08;
  if ((value & 0x20) && (value & 0x08)) options |= 0x10;
  if (options & 0x10) options &= ~0x08;
  port.options = options;
  wchar_t label[16];
  swprintf(label, 16, L"COM%u", com);
  uint32_t item = m_model.Insert(kPortItemFlags, &port, sizeof(port), computer, kTreeInsertLast, label, 2);
  if (item == kTreeItemNone) return item;
  InsertTreeItems(item, TreeItemOf(computer));
  SortChildren(computer);
  m_tree.Expand(TreeItemOf(computer), TVE_EXPAND);
  m_portThreads[item] = MakePortTaskThread(port.ipv4 == kThisComputer ? 0 : port.ipv4, port.tcpPort, com);
  ScanPort(item, newPort);
  return item;
}

void CWorkspaceContainer::OnPollTimer() {
  KillTimer(kPollTimer);
  DWORD now = GetTickCount();
  for (uint32_t c : m_model.Children(m_model.Workplace())) {
    if (m_model.Flags(c) != kComputerItem) continue;
    auto* rec = reinterpret_cast<const ComputerRecord*>(m_model.Store().Payload(c));
    if (rec && !rec->thread && now - rec->lastCheck >= 4000) StartServerCheck(c);
  }
  if (!m_closing) SetTimer(kPollTimer, 2000);
}

// ---- right pane ----

bool CWorkspaceContainer::ReplaceView(ViewKind kind) {
  CommitView();
  ParkShownUndo();
  if (m_view && m_viewKind == kind) return true;
  if (m_view) {
    m_view->DestroyWindow();
    m_view.reset();
    m_viewKind = ViewKind::kNone;
  }
  RECT r{};
  BOOL ok = FALSE;
  switch (kind) {
    case ViewKind::kFolder: {
      auto v = std::make_unique<CFolderView>();
      ok = v->CreateView(this, views::kFolderViewId);
      if (ok) v->SetImages(ItemImages(true));
      m_view = std::move(v);
      break;
    }
    case ViewKind::kRecord: {
      auto v = std::make_unique<CSchweissView>();
      ok = v->CreateView(this, r, views::kRecordViewId);
      m_view = std::move(v);
      break;
    }
    case ViewKind::kLog: {
      auto v = std::make_unique<CLogWnd>(m_setup.log);
      ok = v->CreateList(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, this, views::kLogViewId);
      m_view = std::move(v);
      break;
    }
    case ViewKind::kAlarm: {
      auto v = std::make_unique<CAlarmWnd>(m_setup.useGroups);
      ok = v->CreateView(this, views::kAlarmViewId);
      m_view = std::move(v);
      break;
    }
    case ViewKind::kMeasure: {
      auto v = std::make_unique<CMeasureWnd>(m_setup.useGroups);
      ok = v->CreateEmbedded(this, views::kMeasureViewId);
      m_view = std::move(v);
      break;
    }
    case ViewKind::kWatch: {
      if (m_setup.watchView) {
        m_view = m_setup.watchView(this, views::kWatchViewId, r);
        ok = m_view != nullptr;
        break;
      }
      auto v = std::make_unique<CStandInView>();
      ok = v->CreateView(this, views::kWatchViewId, L"Surveillance log");
      m_view = std::move(v);
      break;
    }
    case ViewKind::kNone:
      return false;
  }
  if (!ok) {
    m_view.reset();
    return false;
  }
  m_viewKind = kind;
  PostMessage(WM_SIZE, 0, 0);
  return true;
}

void CWorkspaceContainer::ShowFolderView() {
  if (!ReplaceView(ViewKind::kFolder)) return;
  m_shown = kTreeItemNone;
  auto* folder = static_cast<CFolderView*>(m_view.get());
  folder->ClearEntries();
  HTREEITEM caret = m_tree.GetSelectedItem();
  HTREEITEM child = caret ? m_tree.GetChildItem(caret) : nullptr;
  if (!child) m_tree.SetFocus();
  for (; child; child = m_tree.GetNextSiblingItem(child)) {
    uint32_t item = StoreItemOf(child);
    const ItemLook* look = m_model.Look(item);
    // The entry carries the tree item's marks (its overlay).
    folder->AddEntry(m_tree.GetItemText(child), look ? look->image : 0, item,
                     m_tree.GetItemState(child, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK);
  }
}

bool CWorkspaceContainer::ReducedProgramSet(uint32_t part) const {
  DeviceRecord machine{};
  return m_model.GetDeviceRecord(m_model.GetDeviceOfItem(part), machine, nullptr, nullptr, true) &&
         (machine.settings.model == 56 || machine.settings.model == 49);
}

void CWorkspaceContainer::ShowRecordView(uint32_t item) {
  uint32_t flags = m_model.Flags(item);
  if (flags & kMaterial) return ShowMaterialView(item);
  if (KindOf(flags) != kPart && KindOf(flags) != kDevice) return ShowFolderView();
  if (!ReplaceView(ViewKind::kRecord)) return;
  auto* view = static_cast<CSchweissView*>(m_view.get());
  m_shown = item;
  m_shownReadOnly = (flags & kPreset) || ReadOnly() || PortKeepsRecord(item);
  if (KindOf(flags) == kPart) {
    PartRecord part{};
    if (m_model.GetPartRecord(item, part, nullptr, nullptr, true))
      view->SetData(part.record.bytes, ReducedProgramSet(item));
  } else {
    DeviceRecord machine{};
    if (m_model.GetDeviceRecord(item, machine, nullptr, nullptr, true))
      view->SetDeviceData(reinterpret_cast<const uint8_t*>(&machine.settings));
  }
  view->GetData(m_shownAsGiven, sizeof(m_shownAsGiven));
  AttachItemUndo(item);
  view->SetReadOnly(m_shownReadOnly);
  RefreshReference();
}

bool CWorkspaceContainer::InKeptPool(uint32_t item) const {
  const uint32_t type = TypeOf(m_model.Flags(item));
  return (type == kDevicePool && m_stores->Kept(Store::kDevicePool)) ||
         (type == kPartPool && m_stores->Kept(Store::kPartPool));
}

void CWorkspaceContainer::NoteKeptPool(uint32_t item) {
  if (InKeptPool(item)) FlashStatusBarError(0, IDS_POOL_KEPT_UNSAVED);
}

bool CWorkspaceContainer::PortKeepsRecord(uint32_t item) const {
  PortRecord record{};
  const uint32_t port = m_model.GetPortOfItem(item, &record);
  if (port == kTreeItemNone) return false;
  Z4_COM_Thread* thread = PortThread(port);
  if (!thread) return false;
  // A measuring port reads the part it welds; a port its server marked
  // takes no changes, nor a machine that stays locked (the user declined
  // or failed its password).
  if ((m_model.Flags(item) & kPart) && thread->IsMeasuring()) return true;
  if ((thread->PortFlags() & 0xFF) != 0) return true;
  return !thread->UnlockMachine();
}

void CWorkspaceContainer::SwitchReadOnly(bool on) {
  // What was typed into the shown record is stored before the switch.
  CommitView();
  SetReadOnlyMode(on ? TRUE : FALSE);
  // Every view reads its state again from the same selection.
  if (m_tree.m_hWnd) {
    if (HTREEITEM caret = m_tree.GetSelectedItem()) ForceReselect(StoreItemOf(caret));
  }
}

std::wstring CWorkspaceContainer::PathText(uint32_t item) const {
  std::wstring path;
  for (uint32_t it = item; it != kTreeItemNone && it != m_model.Workplace();
       it = m_model.Store().GetParentItem(it)) {
    path = path.empty() ? m_model.Label(it) : m_model.Label(it) + L"\\" + path;
  }
  return path;
}

bool CWorkspaceContainer::CommitView() {
  if (m_viewKind != ViewKind::kRecord || !m_view || m_shown == kTreeItemNone) return false;
  uint32_t item = m_shown;
  uint32_t flags = m_model.Flags(item);
  if ((flags & kPreset) || m_shownReadOnly) return false;
  if (flags & kMaterial) return CommitMaterial(item);
  auto* view = static_cast<CSchweissView*>(m_view.get());
  uint8_t shown[256];
  if (!view->GetData(shown, sizeof(shown))) return false;
  if (!std::memcmp(shown, m_shownAsGiven, sizeof(shown))) return false;
  if (KindOf(flags) == kPart) {
    PartRecord stored{};
    if (!m_model.GetPartRecord(item, stored, nullptr, nullptr, true)) return false;
    if (!CWorkspaceModel::RecordsDiffer(shown, stored.record.bytes)) return false;
    if (m_setup.log) m_setup.log->Log(L"MSG", 64263, PathText(item).c_str());
    PartRecord changed = stored;
    std::memcpy(changed.record.bytes, shown, 256);
    if (!StorePartRecord(item, changed, flags)) return false;
    NoteKeptPool(item);
    std::memcpy(m_shownAsGiven, shown, sizeof(shown));
    return true;
  }
  if (KindOf(flags) == kDevice) {
    DeviceRecord stored{};
    if (!m_model.GetDeviceRecord(item, stored, nullptr, nullptr, true)) return false;
    if (!std::memcmp(&stored.settings, shown, 256)) return false;
    if (m_setup.log) m_setup.log->Log(L"MSG", 64263, PathText(item).c_str());
    std::memcpy(&stored.settings, shown, 256);
    if (!StoreDeviceRecord(item, stored, flags)) return false;
    NoteKeptPool(item);
    std::memcpy(m_shownAsGiven, shown, sizeof(shown));
    return true;
  }
  return false;
}

bool CWorkspaceContainer::StorePartRecord(uint32_t item, const PartRecord& record, uint32_t flags) {
  if (ReadOnly() || KindOf(flags) != kPart) return false;
  PartRecord before{};
  const bool had = m_model.GetPartRecord(item, before, nullptr, nullptr, true);
  if (m_model.Store().SetItemData(item, flags, sizeof(PartRecord), &record) != 1) return false;
  const bool changed = !had || CWorkspaceModel::RecordsDiffer(record.record.bytes, before.record.bytes);
  if (changed && TypeOf(flags) == kComputers) m_unsentEdits.insert(item);
  // A changed part of a port goes to its machine at once, and so does the
  // machine's directory that names it.
  const bool toMachine = changed && (flags & (kBusy | kDevice | kTypeMask)) == kComputers;
  if (toMachine) SendPart(item, 0, 0, 0);
  // The machine's directory entry and group bit follow the part.
  uint32_t group = m_model.Store().GetParentItem(item);
  uint32_t machine = m_model.GetDeviceOfItem(item);
  uint32_t keySize = 0;
  const uint8_t* key = m_model.Store().Payload(group, &keySize);
  DeviceRecord device{};
  uint32_t deviceFlags = 0;
  if (KindOf(m_model.Flags(group)) != kGroup || !key || keySize < 4 ||
      !m_model.GetDeviceRecord(machine, device, &deviceFlags, nullptr, true))
    return true;
  uint32_t groupKey = 0;
  std::memcpy(&groupKey, key, 4);
  unsigned n = record.index + 1;
  if (groupKey >= kGroupKeys || n > kPartsPerGroup) return true;
  device.parts[groupKey / kGroupsPerBank][groupKey % kGroupsPerBank][n - 1] = PartEntry(record.record.bytes);
  device.marks[groupKey] |= 1u << n;
  if (changed) StampDeviceSettings(device.settings);
  m_model.Store().SetItemData(machine, deviceFlags, sizeof(DeviceRecord), &device);
  m_model.CompareWithCompanion(machine);
  if (toMachine) SendDirectory(machine);
  return true;
}

void CWorkspaceContainer::OnSelectionChanged(uint32_t item) {
  const uint32_t flags = m_model.Flags(item);
  const uint32_t kind = KindOf(flags);
  ViewKind list = ViewKind::kNone;
  switch (TypeOf(flags)) {
    case kMaterialList:
      return (flags & kMaterial) ? ShowRecordView(item) : ShowFolderView();
    case kActivityProtocol:
      list = ViewKind::kLog;
      break;
    case kSurveillanceLog:
      list = ViewKind::kWatch;
      break;
    case kPartPool:
    case kDevicePool:
    case kComputers:
      // Still to be received: read once the selection has settled.
      if ((flags & (kBusy | kNotCurrent)) == kNotCurrent && !m_inResult) {
        ShowFolderView();
        PostMessage(kReceiveSelectedMessage, 0, LPARAM(item));
        return;
      }
      if (flags & kBusy) return ShowFolderView();
      if (kind == kAlarmList) {
        list = ViewKind::kAlarm;
      } else if (kind == kMeasureList) {
        list = ViewKind::kMeasure;
      } else {
        return ShowRecordView(item);  // the folder view for what is no record
      }
      break;
    default:
      // The recycle bin, the gas list, the workplace: what they hold is
      // looked at, never edited in place.
      return ShowFolderView();
  }
  if (!ReplaceView(list)) return;
  m_shown = item;
  ShowListPayload(item);
}

void CWorkspaceContainer::ShowListPayload(uint32_t item) {
  uint32_t size = 0;
  const uint8_t* payload = m_model.Store().Payload(item, &size);
  if (m_viewKind == ViewKind::kAlarm) {
    auto* alarms = static_cast<CAlarmWnd*>(m_view.get());
    alarms->Clear();
    alarms->Fill(payload, size);
  } else if (m_viewKind == ViewKind::kMeasure) {
    auto* measures = static_cast<CMeasureWnd*>(m_view.get());
    if (!payload || !measures->SetData(payload, size)) measures->ClearData();
  }
}

void CWorkspaceContainer::OnTreeCommand(WPARAM code, uint32_t item) {
  switch (code) {
    case views::kTreeOpen:
      SelectItem(item);
      break;
    case views::kTreeGoUp: {
      HTREEITEM caret = m_tree.GetSelectedItem();
      HTREEITEM parent = caret ? m_tree.GetParentItem(caret) : nullptr;
      if (parent) m_tree.SelectItem(parent);
      break;
    }
    case views::kTreeFocus:
      if (m_tree.m_hWnd) m_tree.SetFocus();
      break;
    case views::kTreeRefresh:
      if (m_viewKind == ViewKind::kFolder) ShowFolderView();
      break;
    default:
      break;
  }
}

LRESULT CWorkspaceContainer::OnRecordRequest(WPARAM code, LPARAM argument) {
  switch (code) {
    case kRequestRename: {
      if (m_shown == kTreeItemNone || !argument) return 0;
      std::wstring name = reinterpret_cast<const wchar_t*>(argument);
      if (name.empty()) return 0;  // an empty name is refused
      std::wstring old = PathText(m_shown);
      uint32_t flags = m_model.Flags(m_shown);
      uint32_t parent = m_model.Store().GetParentItem(m_shown);
      std::wstring label = name;
      // Only a part inside a group carries its number before the name.
      PartRecord part{};
      uint32_t keySize = 0;
      const uint8_t* key = m_model.Store().Payload(parent, &keySize);
      if (KindOf(flags) == kPart && KindOf(m_model.Flags(parent)) == kGroup && key && keySize >= 4 &&
          m_model.GetPartRecord(m_shown, part, nullptr, nullptr, true)) {
        uint32_t groupKey = 0;
        std::memcpy(&groupKey, key, 4);
        label = m_model.FormatPartLabel(name, part.index + 1u, groupKey % kGroupsPerBank,
                                        groupKey / kGroupsPerBank);
      }
      m_model.SetLabel(m_shown, label);
      if (m_setup.log && !ReadOnly())
        m_setup.log->Log(L"MSG", KindOf(flags) == kDevice ? 64264 : 64265, old.c_str(), name.c_str());
      ItemChanged(m_shown);
      SortChildren(m_model.Store().GetParentItem(m_shown));
      RefreshReference();
      return 1;
    }
    case kRequestCheckName:
      if (m_shown == kTreeItemNone || !argument) return 0;
      if (m_model.CheckNewName(m_shown, reinterpret_cast<const wchar_t*>(argument))) return 1;
      // The sheet keeps the old name; the user learns why.
      FlashStatusBarError(1, IDS_TREE_DUPLICATE_NAME);
      return 0;
    case kRequestGasList: {
      // Every gas and alias of the gas table, in tree order; the sheet frees
      // the block.
      const std::vector<uint8_t> gases = BuildGasArray(m_model);
      if (gases.size() <= 4) return 0;
      return reinterpret_cast<LRESULT>(MakeGasListBlock(reinterpret_cast<const GasEntry*>(gases.data() + 4),
                                                        (gases.size() - 4) / sizeof(GasEntry)));
    }
    case kRequestStore:
      return StoreShownRecord() ? 1 : 0;
    default:
      return 0;
  }
}

// ---- IWorkspaceWindows ----

uint32_t CWorkspaceContainer::ShownItem(int* sheetKind) const {
  if (sheetKind) *sheetKind = -1;
  if (m_viewKind != ViewKind::kRecord || !m_view) return kTreeItemNone;
  if (sheetKind) *sheetKind = static_cast<CSchweissView*>(m_view.get())->Sheet().Kind();
  return m_shown;
}

bool CWorkspaceContainer::ShownRecord(uint8_t out[256]) {
  if (m_viewKind != ViewKind::kRecord || !m_view) return false;
  return static_cast<CSchweissView*>(m_view.get())->GetData(out, 256);
}

bool CWorkspaceContainer::ShownGasEntry(GasEntry&) {
  return false;
}
bool CWorkspaceContainer::ShownMaterial(uint8_t* out) {
  if (m_viewKind != ViewKind::kRecord || !m_view) return false;
  auto* view = static_cast<CSchweissView*>(m_view.get());
  if (view->Sheet().Kind() != kKindMaterial) return false;
  MaterialDescriptor d;
  int index;
  if (!view->GetMaterialBlock(d, index)) return false;  // a value being typed counts
  std::memcpy(out, &d, sizeof(d));
  return true;
}

void CWorkspaceContainer::StoreShownEdits() {
  uint32_t shown = m_shown;
  if (m_viewKind != ViewKind::kRecord) return;
  ShowFolderView();
  Reselect(shown);
}

void CWorkspaceContainer::ItemChanged(uint32_t item) {
  HTREEITEM t = TreeItemOf(item);
  const ItemLook* look = m_model.Look(item);
  if (!t || !look) return;
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  it.hItem = t;
  it.pszText = const_cast<LPWSTR>(look->label.c_str());
  it.iImage = it.iSelectedImage = look->image;
  it.state = INDEXTOOVERLAYMASK(look->overlay);
  it.stateMask = TVIS_OVERLAYMASK;
  m_tree.SendMessage(TVM_SETITEMW, 0, (LPARAM)&it);
  if (KindOf(m_model.Flags(item)) == kGroup) RefreshBankOverlay(m_tree.GetParentItem(t));
}

void CWorkspaceContainer::Reselect(uint32_t item) {
  HTREEITEM t = TreeItemOf(item);
  if (!t || m_tree.GetSelectedItem() != t) return;
  m_tree.SelectItem(nullptr);
  m_tree.SelectItem(t);
}

void CWorkspaceContainer::ReleasePayload(uint32_t item, uint32_t flags, void* payload) {
  ReleaseUndo(flags, payload);
  m_misses.erase(item);
  m_takenByBusy.erase(item);
  m_unsentEdits.erase(item);
  auto held = m_heldParts.find(item);
  if (held != m_heldParts.end()) {
    ReleaseHeldParts(held->second);
    m_heldParts.erase(held);
  }
  auto heldAtPort = m_heldAtPort.find(item);
  if (heldAtPort != m_heldAtPort.end()) {
    for (HeldMachine& machine : heldAtPort->second) ReleaseHeldParts(machine.parts);
    m_heldAtPort.erase(heldAtPort);
  }
  m_directoryDue.erase(std::remove(m_directoryDue.begin(), m_directoryDue.end(), item), m_directoryDue.end());
  m_findAllPending.erase(std::remove(m_findAllPending.begin(), m_findAllPending.end(), item),
                         m_findAllPending.end());
  m_imagesBeforeLogging.erase(item);
  m_portThreads.erase(item);
  m_treeItems.erase(item);
}

// A large pool file being read: its share read so far in the status bar, and
// the waiting messages handled, so that the window stays alive.
void CWorkspaceContainer::Progress(unsigned percent) {
  SetStatusBarInfo(0, L"%d%%", int(percent));
  wndlib::PumpLongOperation();
}

// ---- messages and commands ----

BOOL CWorkspaceContainer::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (code == (int)CN_UPDATE_COMMAND_UI && !m_tree.m_hWnd) return TRUE;
  // The workspace's own commands.
  if (id == kDeleteAlarmsCommand) {
    // A setting that deletes data on the machines: not in read-only mode.
    if (code == (int)CN_UPDATE_COMMAND_UI && extra) {
      auto* ui = static_cast<CCmdUI*>(extra);
      ui->Enable(!ReadOnly());
      ui->SetCheck(!ReadOnly() && m_deleteAlarms ? 1 : 0);
      return TRUE;
    }
    if (code == (int)CN_COMMAND) {
      if (!handlerInfo && !RefuseReadOnly()) {
        m_deleteAlarms = !m_deleteAlarms;
        if (m_setup.log) m_setup.log->Log(L"MSG", 64249, m_deleteAlarms ? 1 : 0);
      }
      return TRUE;
    }
  }
  if (id == kLowerPaneCommand) {
    if (code == (int)CN_UPDATE_COMMAND_UI && extra) static_cast<CCmdUI*>(extra)->Enable(TRUE);
    if (code == (int)CN_COMMAND && !handlerInfo) ToggleLowerPane();
    if (code == (int)CN_UPDATE_COMMAND_UI || code == (int)CN_COMMAND) return TRUE;
  }
  if (OnPrintCommands(id, code, extra, handlerInfo)) return TRUE;
  if (OnEditCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnClipboardCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnNewCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnTransferCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnPortCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnPortOptionCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnBackgroundCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnConnectCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnComputerCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnRecordCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnBackupCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnExportCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnImportCommand(id, code, extra, handlerInfo)) return TRUE;
  if (OnDataFileCommand(id, code, extra, handlerInfo)) return TRUE;
  // Without a view only the workspace's own commands count as handled.
  if (!m_view || !m_view->m_hWnd) return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
  HWND focus = ::GetFocus();
  if (focus && (focus == m_view->m_hWnd || ::IsChild(m_view->m_hWnd, focus))) {
    if (m_view->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  } else if (focus && focus == m_tree.m_hWnd) {
    if (m_tree.OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  }
  if (id == ID_LIST_HELP && focus && focus == m_tree.m_hWnd) {
    if (code == (int)CN_COMMAND && !handlerInfo) lists::OpenHelpTopic(L"3.3");
    return code == (int)CN_COMMAND || code == (int)CN_UPDATE_COMMAND_UI;
  }
  return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

LRESULT CWorkspaceContainer::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_treeDrag.active && OnDragMessage(msg, wParam, lParam)) return 0;
  switch (msg) {
    case WM_CREATE:
      if (CWnd::WindowProc(msg, wParam, lParam) == -1) return -1;
      return OnCreate();
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_3DFACE));
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_SETFOCUS:
      if (m_tree.m_hWnd) m_tree.SetFocus();
      return 0;
    case WM_LBUTTONDOWN:
      m_dragging = true;
      SetCapture();
      return 0;
    case WM_MOUSEMOVE:
      if (m_dragging) {
        RECT rc;
        GetClientRect(&rc);
        int m = 2 * GetSystemMetrics(SM_CXEDGE) + 100 + GetSystemMetrics(SM_CXFRAME);
        int x = std::clamp<int>((short)LOWORD(lParam), m, std::max<int>(m, rc.right - m));
        m_splitter = x;
        Layout();
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_dragging) {
        m_dragging = false;
        ReleaseCapture();
        RECT tr;
        m_tree.GetClientRect(&tr);
        m_splitter = tr.right;
      }
      return 0;
    case WM_TIMER:
      if (wParam == kPollTimer) {
        OnPollTimer();
        return 0;
      }
      if (wParam == kInitWaitTimer) {
        // An init result that never came gives the window back.
        KillTimer(kInitWaitTimer);
        m_initsPending.clear();
        EnableWindow(TRUE);
        return 0;
      }
      if (wParam == kRefreshTimer) {
        KillTimer(kRefreshTimer);
        if (m_viewKind == ViewKind::kFolder) PostMessage(views::WM_TREE_COMMAND, views::kTreeRefresh, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (CWnd* main = GetTopLevelParent()) main->PostMessage(WM_CLOSE);
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr->hwndFrom == m_tree.m_hWnd && hdr->code == TVN_SELCHANGEDW) {
        auto* tv = reinterpret_cast<NMTREEVIEWW*>(lParam);
        // Walking the tree by keyboard shows the item the caret rests on,
        // not every item it passes; a click's item is shown once the click
        // is over, so that what showing it asks (a machine's password) or
        // starts (a receive) never runs inside the tree's notification.
        if (tv->action == TVC_BYKEYBOARD || tv->action == TVC_BYMOUSE) {
          ::SetTimer(m_tree.m_hWnd, kSelectionSettleTimer,
                     tv->action == TVC_BYKEYBOARD ? kSelectionSettleMs : 0, nullptr);
          return 0;
        }
        ::KillTimer(m_tree.m_hWnd, kSelectionSettleTimer);
        if (tv->itemNew.hItem) OnSelectionChanged(StoreItemOf(tv->itemNew.hItem));
        return 0;
      }
      if (hdr->idFrom == views::kFolderListId && m_viewKind == ViewKind::kFolder) {
        if (hdr->code == LVN_BEGINLABELEDITW) return OnBeginEntryEdit(reinterpret_cast<NMLVDISPINFOW*>(lParam));
        if (hdr->code == LVN_ENDLABELEDITW) return OnEndEntryEdit(reinterpret_cast<NMLVDISPINFOW*>(lParam));
      }
      if (hdr->hwndFrom == m_tree.m_hWnd) {
        switch (hdr->code) {
          case TVN_BEGINLABELEDITW:
            return OnBeginLabelEdit(reinterpret_cast<NMTVDISPINFOW*>(lParam));
          case TVN_ENDLABELEDITW:
            return OnEndLabelEdit(reinterpret_cast<NMTVDISPINFOW*>(lParam));
          case TVN_ITEMEXPANDEDW: {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(lParam);
            OnItemExpanded(tv->itemNew.hItem, (tv->itemNew.state & TVIS_EXPANDED) != 0);
            return 0;
          }
          case TVN_BEGINDRAGW:
          case TVN_BEGINRDRAGW:
            OnBeginDrag(reinterpret_cast<NMTREEVIEWW*>(lParam));
            return 0;
          case NM_RCLICK:
            OnTreeRightClick();
            return 1;  // no WM_CONTEXTMENU after it
          case TVN_KEYDOWN: {
            WORD key = reinterpret_cast<NMTVKEYDOWN*>(lParam)->wVKey;
            // While a wait disables the main window, keys neither act nor search.
            if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && !main->IsWindowEnabled()) return 1;
            if (key == VK_DELETE) {
              // Delete (with Shift: Cut) is the main window's command, which
              // it offers the workspace first.
              CWnd* main = AfxGetMainWnd();
              HWND target = main && main->m_hWnd ? main->m_hWnd : m_hWnd;
              bool cut = ::GetKeyState(VK_SHIFT) < 0;
              ::SendMessageW(target, WM_COMMAND, cut ? ID_EDIT_CUT : kDeleteCommand, 0);
              return 1;
            }
            if (key == VK_F2) {
              if (HTREEITEM caret = m_tree.GetSelectedItem())
                m_tree.SendMessage(TVM_EDITLABELW, 0, (LPARAM)caret);
              return 1;
            }
            return 0;
          }
          default:
            break;
        }
      }
      break;
    }
    case WM_CONTEXTMENU:
      if ((HWND)wParam == m_tree.m_hWnd) {
        OnContextMenuKey({(short)LOWORD(lParam), (short)HIWORD(lParam)});
        return 0;
      }
      // The folder view's entry: the point is already at it.
      if (m_viewKind == ViewKind::kFolder && m_view && (HWND)wParam == m_view->m_hWnd) {
        ShowContextMenu({(short)LOWORD(lParam), (short)HIWORD(lParam)});
        return 0;
      }
      break;
    case kOlderDataMessage:
      WarnOlderData();
      return 0;
    case kFirmwareNoteMessage:
      ResMessageBox(m_hWnd, IDS_FIRMWARE_NOTE, MB_OK | MB_ICONINFORMATION);
      return 0;
    case kReselectMessage:
      Reselect(uint32_t(lParam));
      return 0;
    case kDirectoryDueMessage:
      SendDueDirectory(uint32_t(lParam));
      return 0;
    case kReceiveSelectedMessage:
      ReceiveSelected(uint32_t(lParam));
      return 0;
    case kReopenEditorMessage:
      ReopenEditor((uint32_t)lParam);
      return 0;
    case kCompareMessage:
      if (m_model.Flags(uint32_t(lParam)) & (kDevice | kPart)) m_model.CompareWithCompanion(uint32_t(lParam));
      return 0;
    case views::WM_TREE_COMMAND:
      OnTreeCommand(wParam, (uint32_t)lParam);
      return 0;
    case WM_SERVER_INFO:
      OnServerInfo(reinterpret_cast<ServerAnswer*>(lParam));
      return 0;
    case WM_RECORD_REQUEST:
      return OnRecordRequest(wParam, lParam);
    case porttask::kMsgDeviceStatus:
      return OnDeviceStatus(wParam, reinterpret_cast<Z4_COM_STATUS*>(lParam));
    case porttask::kMsgDeviceData: {
      // What a result selects is shown, never read again: a part whose send
      // failed keeps the edit the machine did not take.
      const bool outer = m_inResult;
      m_inResult = true;
      const LRESULT r = OnDeviceData(reinterpret_cast<uint8_t*>(lParam));
      m_inResult = outer;
      return r;
    }
    case porttask::kMsgMeasureValues:
      return OnMeasureValues(uint32_t(wParam), reinterpret_cast<uint8_t*>(lParam));
    case porttask::kMsgWatchData: {
      auto* report = reinterpret_cast<uint8_t*>(lParam);
      if (report && m_setup.watchReport) m_setup.watchReport(report, _msize(report));
      free(report);
      // The shown log window takes the new records.
      if (m_viewKind == ViewKind::kWatch && m_view && m_view->IsKindOf(RUNTIME_CLASS(CListWnd)))
        static_cast<CListWnd*>(m_view.get())->Refresh();
      return 0;
    }
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
