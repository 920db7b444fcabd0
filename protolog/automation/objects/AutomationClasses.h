#pragma once
// The automation classes the server process offers, with their class
// objects, for the module's object map.
#include <windows.h>
#include <unknwn.h>

#include <vector>

namespace z4::automation {

struct AutomationClass {
  const wchar_t* className;  // "Z4Logs"
  const wchar_t* clsid;      // "{5D221EC3-...}"
  const wchar_t* progId;     // version-independent: "Z4Tool.Z4Logs"
  IClassFactory* (*createFactory)();
};

const std::vector<AutomationClass>& AutomationClasses();

}  // namespace z4::automation
