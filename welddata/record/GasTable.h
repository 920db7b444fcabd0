#pragma once
// The program's default gas table: the built-in block until the program
// hands down another (the default gas file it read), which every part of the
// program then uses: the conversions of machine images, the port tasks'
// repairs and adaptations, the material computation. Any thread may read
// it. Plain code.
#include "welddata/record/WeldRecord.h"

DefaultGasBlock CurrentGasBlock();
void SetCurrentGasBlock(const DefaultGasBlock& block);
void ResetCurrentGasBlock();
