/*
 * Keeps one block, built on first use; a reference from CurrentGasBlock shows every later
 * replacement.
 */
#include "workspace/model/GasBlock.h"

namespace {
DefaultGasBlock& Current() {
  static DefaultGasBlock block = BuiltinGasBlock();
  return block;
}
}  // namespace

const DefaultGasBlock& CurrentGasBlock() { return Current(); }
void SetCurrentGasBlock(const DefaultGasBlock& block) { Current() = block; }
void ResetCurrentGasBlock() { Current() = BuiltinGasBlock(); }
