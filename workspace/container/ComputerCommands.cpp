// The computer menu: Disconnect removes a computer the user connected to,
// "&Offline mode" closes every port of a computer, a "COMn" item closes or
// opens that port (the way back for a port whose first initialisation
// failed), and Find all shows and scans every port of the server as new.
#include <winsock2.h>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

namespace {
constexpr unsigned kComPorts = 100;
constexpr uint32_t kThisComputer = 0xFFFFFFFF;
}  // namespace

void CWorkspaceContainer::ClosePortNode(uint32_t computer, uint32_t port) {
  uint32_t size = 0;
  auto* rec = reinterpret_cast<PortRecord*>(m_model.Store().Payload(port, &size));
  if (!rec || size < sizeof(PortRecord)) return;
  const unsigned com = rec->com;
  SavePortOptions(*rec, false);
  DeleteItem(port);
  auto* computerRec = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer));
  if (computerRec && com < kComPorts) computerRec->ports[com] &= ~0x02;
}

void CWorkspaceContainer::DisconnectComputer(uint32_t computer) {
  auto* rec = reinterpret_cast<const ComputerRecord*>(m_model.Store().Payload(computer));
  if (!rec || m_model.Flags(computer) != kComputerItem || rec->ipv4 == kThisComputer) return;
  const uint32_t ipv4 = rec->ipv4;
  const uint16_t tcpPort = rec->tcpPort;
  const bool connected = rec->connected != 0;
  // The tree's copy goes first: the ports' jobs end with their nodes.
  DeleteItem(computer);
  if (connected)
    if (CZ4ToolClient* client = Client()) client->DisconnectClient(ipv4, tcpPort);
  // The profile names the computers left, at once: a crash later does not
  // bring the removed one back.
  if (m_setup.profile) {
    m_stores->SavePorts(*m_setup.profile);
    KeepUnreadComputers();
  }
}

bool CWorkspaceContainer::OnComputerCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  const bool portItem = id >= ID_COM_PORT_BASE && id < ID_COM_PORT_BASE + kComPorts;
  if (!portItem && id != ID_DISCONNECT_SERVER && id != ID_FIND_ALL_DEVICES) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  if (!update && code != (int)CN_COMMAND) return false;
  auto* ui = update ? static_cast<CCmdUI*>(extra) : nullptr;
  ComputerRecord rec{};
  const uint32_t computer = m_model.GetComputerOfItem(FocusedItem(), &rec);
  const bool found = computer != kTreeItemNone && m_model.Flags(computer) == kComputerItem;

  if (id == ID_DISCONNECT_SERVER) {
    const bool possible = found && rec.ipv4 != kThisComputer;
    if (update) {
      if (ui) ui->Enable(possible);
      return true;
    }
    if (handlerInfo || !possible) return true;
    const Z4ClientHooks& hooks = GetZ4ClientHooks();
    if (hooks.checkRight && !hooks.checkRight(kConnectRight, nullptr)) return true;
    DisconnectComputer(computer);
    return true;
  }

  const bool connected = found && rec.connected;
  if (id == ID_FIND_ALL_DEVICES) {
    if (update) {
      if (ui) ui->Enable(connected);
      return true;
    }
    if (handlerInfo || !connected) return true;
    StartServerCheck(computer, true);
    return true;
  }

  const unsigned com = id - ID_COM_PORT_BASE;
  if (update) {
    if (ui) {
      if (com == 0) {
        ui->Enable(connected);
        ui->SetCheck(found && m_model.Children(computer).empty() ? 1 : 0);
      } else {
        ui->Enable(connected && (rec.ports[com] & 0x01));
        ui->SetCheck((rec.ports[com] & 0x02) ? 1 : 0);
      }
    }
    return true;
  }
  if (handlerInfo || !connected) return true;
  uint32_t node = kTreeItemNone;
  for (uint32_t c : m_model.Children(computer)) {
    auto* port = reinterpret_cast<const PortRecord*>(m_model.Store().Payload(c));
    if ((m_model.Flags(c) & kComPort) && port && (com == 0 || port->com == com)) {
      node = c;
      if (com == 0) ClosePortNode(computer, c);
    }
  }
  if (com == 0) {
    auto* live = reinterpret_cast<ComputerRecord*>(m_model.Store().Payload(computer));
    for (unsigned n = 1; live && n < kComPorts; ++n) live->ports[n] &= ~0x02;
    return true;
  }
  if (!(rec.ports[com] & 0x01)) return true;
  if (node != kTreeItemNone)
    ClosePortNode(computer, node);
  else
    AddPort(computer, com, false);
  return true;
}
