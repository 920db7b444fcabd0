/*
 * Builds a zeroed record and fills its fields, so a shorter name stays padded with zeros.
 */
#pragma once
// Surveillance records for the tests, field by field.
#include <cstring>

#include "protolog/surveillance/WatchRecord.h"

namespace watchtest {

inline WATCHREC Rec(const char* name, uint8_t flags, uint32_t message, uint8_t group, uint8_t part,
                    uint16_t code, uint64_t time) {
  WATCHREC r{};
  // A name as long as the field fills it without a terminator.
  std::memcpy(r.name, name, std::strlen(name) < sizeof r.name ? std::strlen(name) : sizeof r.name);
  r.flags = flags;
  r.time = time;
  r.message = message;
  r.group = group;
  r.part = part;
  r.code = code;
  return r;
}

}  // namespace watchtest
