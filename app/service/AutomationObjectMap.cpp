/*
 * Copies each automation class's name, ids and factory function into an entry that CZ4ToolModule
 * can register, in the same order.
 */
#include "app/service/AutomationObjectMap.h"

#include "protolog/automation/objects/AutomationClasses.h"

namespace z4 {

std::vector<ComClassEntry> AutomationObjectMap() {
  std::vector<ComClassEntry> map;
  for (const automation::AutomationClass& c : automation::AutomationClasses())
    map.push_back({c.className, c.clsid, c.progId, c.createFactory});
  return map;
}

}  // namespace z4
