#pragma once
// The program-wide default gas block: the built-in one until a default gas
// file replaces it.
#include "welddata/record/WeldRecord.h"

const DefaultGasBlock& CurrentGasBlock();
void SetCurrentGasBlock(const DefaultGasBlock& block);
void ResetCurrentGasBlock();
