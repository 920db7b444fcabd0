#pragma once
// GDI+ for the whole process: started with the application object (version 1,
// no callbacks) and shut down by the application's exit, while GDI+'s own
// thread still runs: at process exit that thread is gone and a shut-down
// would wait for it for ever. The measurement curves and
// the JPEG/BMP graphics exports draw with it.
#include <windows.h>

namespace z4 {

class CGdiPlusSession {
 public:
  CGdiPlusSession();
  void Shutdown();
  CGdiPlusSession(const CGdiPlusSession&) = delete;
  CGdiPlusSession& operator=(const CGdiPlusSession&) = delete;

  bool Started() const { return m_token != 0; }

 private:
  ULONG_PTR m_token = 0;
};

}  // namespace z4
