// Connect: the server choice adds the chosen computer to the tree.
#include <winsock2.h>

#include "classlib/core/ClThread.h"
#include "devicelink/client/ClientHooks.h"
#include "devicelink/connect/ConnectDlg.h"
#include "resources/ids/frame.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

size_t CWorkspaceContainer::ComputerCount() const {
  size_t count = 0;
  // Flags are compared whole, so a child with one more flag than kComputerItem is not counted.
  for (uint32_t c : m_model.Children(m_model.Workplace()))
    if (m_model.Flags(c) == kComputerItem) ++count;
  return count;
}

bool CWorkspaceContainer::OnConnectCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (id != ID_CONNECT_SERVER) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  if (!update && code != (int)CN_COMMAND) return false;
  // The same test greys the menu item and guards the command below, so both need a client and a
  // free place under kMaxComputers.
  const bool possible = Client() && ComputerCount() < kMaxComputers;
  if (update) {
    if (extra) static_cast<CCmdUI*>(extra)->Enable(possible);
    return true;
  }
  // With handlerInfo MFC only asks who handles the command, so no dialog may open.
  if (handlerInfo || !possible) return true;
  const Z4ClientHooks& hooks = GetZ4ClientHooks();
  // A missing hook lets the command through; only a hook that answers no ends it.
  if (hooks.checkRight && !hooks.checkRight(kConnectRight, nullptr)) return true;
  Geometry::CGeometryWnd<CZ4ConnectDlg> dlg(Client(), this);
  if (dlg.DoModal() != IDOK) return true;
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  dlg.GetSelectedServer(&ipv4, &port);
  const uint32_t computer = AddComputer(ipv4, port);
  if (computer != kTreeItemNone) SelectItem(computer);
  return true;
}
