#pragma once
// The modem lines of a port. A pty under Wine has none (the calls fail with
// ERROR_NOT_SUPPORTED): then CTS counts as on and DTR/RTS changes are
// skipped. Tests of the handshake framings carry the lines over a second
// port instead (one byte per change, see the simulator), enabled only by
// the test setting Z4_COM::SetLineSidePort.
#include <windows.h>

#include <deque>

class CModemLines {
 public:
  virtual ~CModemLines() = default;
  virtual bool IsCtsOn() = 0;
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  // Waits for a CTS change up to ms (returns early on any line event).
  virtual void WaitCtsEvent(DWORD ms) = 0;
  virtual bool Supported() const = 0;
  // Forgets line changes that came before now and keeps the state they left,
  // as a port's own lines show only their present state.
  virtual void Settle() {}
};

// The port's own lines; falls back to "no lines" when the driver refuses.
class CPortModemLines : public CModemLines {
 public:
  explicit CPortModemLines(HANDLE port, HANDLE eventWait);
  bool IsCtsOn() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void WaitCtsEvent(DWORD ms) override;
  bool Supported() const override { return m_supported; }

 private:
  HANDLE m_port;
  HANDLE m_event;
  bool m_supported = true;
};

// Lines carried by a second port: 'D'/'d', 'R'/'r' out; 'C'/'c' in.
class CSidePortModemLines : public CModemLines {
 public:
  explicit CSidePortModemLines(unsigned com);
  ~CSidePortModemLines() override;
  bool Ok() const { return m_port != INVALID_HANDLE_VALUE; }
  bool IsCtsOn() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void WaitCtsEvent(DWORD ms) override;
  bool Supported() const override { return true; }
  void Settle() override;

 private:
  void Poll(DWORD ms);
  DWORD Queued();
  void Send(char c);
  HANDLE m_port = INVALID_HANDLE_VALUE;
  HANDLE m_ev = nullptr;
  bool m_cts = false;
  bool m_fresh = false;  // a change taken but not yet reported by IsCtsOn
  std::deque<char> m_pending;  // line changes read but not applied yet
};
