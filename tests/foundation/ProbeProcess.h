#pragma once
// Starts the probe exe (or a copy of it) as a second process.
#include <windows.h>

#include <string>

namespace probe {

inline std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::wstring ProbeExe() { return Widen(Z4_PROBE_EXE); }

// Starts exe with the arguments; the process handle, or NULL. With inherit,
// the child gets this process's inheritable handles.
inline HANDLE Start(const std::wstring& exe, const std::wstring& args, bool inherit = false,
                    DWORD* processId = nullptr) {
  std::wstring line = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, inherit ? TRUE : FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return nullptr;
  if (processId) *processId = pi.dwProcessId;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Runs it to its end; its exit code, or 0xFFFFFFFF.
inline DWORD Run(const std::wstring& exe, const std::wstring& args) {
  HANDLE p = Start(exe, args);
  if (!p) return 0xFFFFFFFF;
  DWORD code = 0xFFFFFFFF;
  if (WaitForSingleObject(p, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(p, &code);
  CloseHandle(p);
  return code;
}

// A probe that holds something until Release(); Ready() once it holds.
class Holder {
 public:
  Holder(const std::wstring& verbAndArgs, const std::wstring& tag, bool inherit = false) {
    m_readyName = L"Z4ProbeReady_" + tag + std::to_wstring(GetCurrentProcessId());
    m_quitName = L"Z4ProbeQuit_" + tag + std::to_wstring(GetCurrentProcessId());
    m_ready = CreateEventW(nullptr, TRUE, FALSE, m_readyName.c_str());
    m_quit = CreateEventW(nullptr, TRUE, FALSE, m_quitName.c_str());
    m_process = Start(ProbeExe(), verbAndArgs + L" " + m_readyName + L" " + m_quitName, inherit, &m_id);
  }
  ~Holder() {
    Release();
    CloseHandle(m_ready);
    CloseHandle(m_quit);
  }
  DWORD ProcessId() const { return m_id; }
  bool Ready() {
    if (!m_process) return false;
    HANDLE both[2] = {m_ready, m_process};
    return WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
  }
  void Release() {
    if (!m_process) return;
    SetEvent(m_quit);
    WaitForSingleObject(m_process, 20000);
    CloseHandle(m_process);
    m_process = nullptr;
  }

 private:
  std::wstring m_readyName, m_quitName;
  HANDLE m_ready, m_quit, m_process;
  DWORD m_id = 0;
};

}  // namespace probe
