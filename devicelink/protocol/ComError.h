#pragma once
// The device error code that every port operation leaves, and the built-in
// English texts. Plain code.
#include <cstdint>
#include <string>
#include <vector>

enum Z4_COM_ERROR : uint8_t {
  Z4_ERR_NONE = 0,
  Z4_ERR_TIMEOUT = 1,
  Z4_ERR_WAITCOMMEVENT = 2,
  Z4_ERR_WRITE = 3,
  Z4_ERR_READ = 4,
  Z4_ERR_OVERFLOW = 5,
  Z4_ERR_CHECKSUM = 6,
  Z4_ERR_NOT_INITIALIZED = 7,
  Z4_ERR_NO_Z4_AMP = 8,
  Z4_ERR_NOT_SUPPORTED = 9,
  Z4_ERR_INVALID_RETURN = 10,
  Z4_ERR_PROCESS_FIRMWARE = 11,
  Z4_ERR_BATTERY_LOW = 12,
  Z4_ERR_COM_TIMEOUT = 13,
  Z4_ERR_PART_INVALID = 14,
  Z4_ERR_NO_BOOSTER = 15,
  Z4_ERR_NOT_POWERED = 16,
  Z4_ERR_NO_MATERIAL = 17,
  Z4_ERR_MEASURING = 18,
  Z4_ERR_BOOSTER_INCOMPATIBLE = 19,
  Z4_ERR_DISCONNECTED = 20,
  Z4_ERR_LOGGING = 21,
  Z4_ERR_MATERIAL_FIRMWARE = 22,
};
constexpr int kZ4ComErrorCount = 23;

// The text of a code in the language in force (the built-in English texts
// until a language gives its own); codes beyond the table give the text of
// "Invalid Z4 return value" so that a caller always has something to show.
// The text stays valid for the life of the process.
const wchar_t* Z4ComErrorText(unsigned code);
// The texts of a language from the first code on (at most the table's
// size); the codes after the last one given keep their texts. An empty list
// brings the built-in texts back.
void SetZ4ComErrorTexts(const std::vector<std::wstring>& texts);
