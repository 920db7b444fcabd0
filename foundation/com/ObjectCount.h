#pragma once
// The automation objects alive in this process: each one counts itself for
// as long as it exists, and the class factories' LockServer counts too.
namespace z4::com {

void LockModule();
void UnlockModule();
long ModuleLockCount();

}  // namespace z4::com
