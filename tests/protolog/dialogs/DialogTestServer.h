#pragma once
// A server in the test process for the log option dialogs: a real switch
// owning the logging jobs (profile per test), a stand-in server object for
// the ports, the process's pipe client, and the PLC simulator's ports.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/profile/Profile.h"
#include "tests/protolog/plc/PlcSimControl.h"
#include "tests/server/InProcessSwitch.h"

namespace dlgtest {


class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Ends the switch (the server goes away) before the test ends.
  void StopServer();

  std::wstring m_profilePath;
  z4::CProfile m_profile;
  std::unique_ptr<switchtest::CInProcessSwitch> m_switch;
};

// Runs steps one after another on the visible, enabled dialog of this
// thread that holds control `marker` (0: any; of nested modal dialogs only
// the innermost is enabled), from a thread timer that the dialog's modal loop dispatches; a
// step returns false to be tried again at the next tick.
class Driver {
 public:
  using Step = std::function<bool(HWND dlg)>;
  Driver(int marker, std::vector<Step> steps);
  ~Driver();
  bool Done() const { return m_next == m_steps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  static inline Driver* s_self = nullptr;
  int m_marker;
  UINT_PTR m_timer = 0;
  std::vector<Step> m_steps;
  size_t m_next = 0;
  bool m_busy = false;
};

std::wstring ItemText(HWND dlg, int id);
// The tree's items in tree order, depth first, with their texts.
std::vector<HTREEITEM> TreeItems(HWND tree);
std::wstring TreeText(HWND tree, HTREEITEM item);
UINT TreeOverlay(HTREEITEM item, HWND tree);
int TreeImage(HWND tree, HTREEITEM item);
void Click(HWND dlg, int id);

}  // namespace dlgtest
