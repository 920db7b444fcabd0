/*
 * Keeps one gas table per process behind a mutex. Reading copies it under the lock, so a later
 * replacement never changes a block already handed out.
 */
#include "welddata/record/GasTable.h"

#include <mutex>

namespace {
struct Table {
  std::mutex lock;
  DefaultGasBlock block = BuiltinGasBlock();
};
Table& Current() {
  static Table table;
  return table;
}
}  // namespace

DefaultGasBlock CurrentGasBlock() {
  Table& t = Current();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.block;
}

void SetCurrentGasBlock(const DefaultGasBlock& block) {
  Table& t = Current();
  std::lock_guard<std::mutex> hold(t.lock);
  t.block = block;
}

void ResetCurrentGasBlock() {
  SetCurrentGasBlock(BuiltinGasBlock());
}
