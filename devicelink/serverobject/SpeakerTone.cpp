#include "devicelink/serverobject/SpeakerTone.h"

#include <cstdint>

#include "foundation/osversion/Windows9x.h"

namespace {

constexpr uint32_t kTimerClock = 1193180;  // Hz of the programmable interval timer
constexpr uint16_t kTimerControl = 0x43, kTimer2 = 0x42, kSpeakerGate = 0x61;
constexpr uint8_t kTimer2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr uint8_t kGateBits = 0x03;          // timer 2 gate and speaker data

// Port access from user mode: Windows 9x allows it, the NT family faults,
// so only the Windows 9x path reaches these.
void OutPort(uint16_t port, uint8_t value) {
  __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
uint8_t InPort(uint16_t port) {
  uint8_t value;
  __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void SpeakerTone(DWORD frequency, DWORD ms) {
  if (frequency < 19) frequency = 19;  // the divisor fits 16 bits
  const uint16_t divisor = uint16_t(kTimerClock / frequency);
  OutPort(kTimerControl, kTimer2SquareWave);
  OutPort(kTimer2, uint8_t(divisor & 0xFF));
  OutPort(kTimer2, uint8_t(divisor >> 8));
  const uint8_t gate = InPort(kSpeakerGate);
  OutPort(kSpeakerGate, gate | kGateBits);
  Sleep(ms);
  OutPort(kSpeakerGate, gate & uint8_t(~kGateBits));
}

}  // namespace

void PlayTone(DWORD frequency, DWORD ms) {
  if (IsWindows9x())
    SpeakerTone(frequency, ms);
  else
    Beep(frequency, ms);
}
