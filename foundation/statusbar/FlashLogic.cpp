/*
 * Works out blinking and repeat suppression from times passed in; the caller runs the timers and
 * draws as the results say.
 */
#include "foundation/statusbar/FlashLogic.h"

#include <cwctype>

namespace z4::statusbar {

bool FlashState::Error(const std::wstring& text, std::uint32_t now) {
  m_start = now;
  m_blink = 0;
  if (text != m_text) {
    m_text = text;
    m_highlight = true;
  }
  if (m_flashing) return false;
  m_flashing = true;
  return true;
}

FlashState::Tick FlashState::Blink(std::uint32_t now) {
  if (!m_flashing) return Tick::Stop;
  // The unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 0x100 is 512 ms.
  if (now - m_start >= kFlashMs) {
    m_flashing = false;
    return Tick::Stop;
  }
  if (m_blink < 6) ++m_blink;
  if (m_blink < 5) {
    // Step 4 sets the highlight outright, because a repeated text may have started the blinking in
    // either state.
    m_highlight = m_blink == 4 ? true : !m_highlight;
    return Tick::Redraw;
  }
  return Tick::Nothing;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

bool InfoState::ShouldShow(const std::wstring& text, const std::wstring& shown, std::uint32_t now) const {
  return !EqualNoCase(text, shown) || now - m_lastShown >= kRepeatMs;
}

}  // namespace z4::statusbar
