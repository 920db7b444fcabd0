#pragma once
// The timing rules of the status bar, apart from its window so that they can
// be driven by a test clock. Plain code; times are milliseconds.
#include <cstdint>
#include <string>

namespace z4::statusbar {

// An error text flashing in the first pane: a new text is drawn highlighted,
// blinks off, on, off, on in timer steps and then stays highlighted; the
// flash ends 10 seconds after the last error text.
class FlashState {
 public:
  static constexpr std::uint32_t kBlinkMs = 200;
  static constexpr std::uint32_t kFlashMs = 10000;

  // A flashing error text arrived. True when the flash starts now (the blink
  // timer is to be started).
  bool Error(const std::wstring& text, std::uint32_t now);
  enum class Tick { Nothing, Redraw, Stop };
  // One blink timer step.
  Tick Blink(std::uint32_t now);
  void Stop() { m_flashing = false; }

  bool Flashing() const { return m_flashing; }
  bool Highlight() const { return m_highlight; }
  const std::wstring& Text() const { return m_text; }

 private:
  std::wstring m_text;
  std::uint32_t m_start = 0;
  bool m_flashing = false;
  bool m_highlight = false;
  int m_blink = 0;
};

// Whether an info text is shown: when it differs from the shown one (case
// ignored, ASCII letters) or at least 334 ms after the last one shown, so a
// burst of the same progress text does not redraw the pane each time.
class InfoState {
 public:
  static constexpr std::uint32_t kRepeatMs = 334;
  static constexpr std::uint32_t kExpiryMs = 2000;

  explicit InfoState(std::uint32_t now) : m_lastShown(now - kExpiryMs) {}
  bool ShouldShow(const std::wstring& text, const std::wstring& shown, std::uint32_t now) const;
  void Shown(std::uint32_t now) { m_lastShown = now; }

 private:
  std::uint32_t m_lastShown;
};

bool EqualNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace z4::statusbar
