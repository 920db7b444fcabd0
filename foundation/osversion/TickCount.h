#pragma once
// Milliseconds since the system started, in 64 bits: GetTickCount64 where
// Windows has it (Vista and later), else GetTickCount carried past its
// wrap-around every 49.7 days.
#include <cstdint>

uint64_t TickCount64();
// The fallback alone, as it runs on systems without GetTickCount64: its
// high half counts the wrap-arounds this process has seen, each seen when
// it is called at least once per 49.7 days. Only differences count.
uint64_t TickCount64FromTickCount();
