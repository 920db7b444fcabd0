/*
 * Holds the table that ties each automation class to its CLSID, its ProgID and the function that
 * makes its class object. The table is read through one accessor, and no class object is made
 * until a caller runs a row's function.
 */
#include "protolog/automation/objects/AutomationClasses.h"

#include "foundation/com/ClassFactory.h"
#include "protolog/automation/objects/Z4LiveLog.h"
#include "protolog/automation/objects/Z4Log.h"
#include "protolog/automation/objects/Z4LogMsg.h"
#include "protolog/automation/objects/Z4LogValue.h"
#include "protolog/automation/objects/Z4LogValues.h"
#include "protolog/automation/objects/Z4Logs.h"
#include "protolog/automation/objects/Z4SvrInfo.h"
#include "protolog/automation/objects/Z4SvrList.h"

namespace z4::automation {

const std::vector<AutomationClass>& AutomationClasses() {
  // Built on the first call, by one thread while others wait; later calls return the same vector,
  // so a reference to it stays good until process exit. COM clients find a class by these
  // identifiers, so changing one cuts off clients that use it.
  static const std::vector<AutomationClass> classes = {
      {L"Z4LogValue", L"{AA88F972-90CF-4021-9BE8-4201EDD05819}", L"Z4Tool.Z4LogValue",
       com::NewClassFactory<CZ4LogValue>},
      {L"Z4LogValues", L"{5BCA2004-96EC-4278-8C18-305A9BF2A83B}", L"Z4Tool.Z4LogValues",
       com::NewClassFactory<CZ4LogValues>},
      {L"Z4LogMsg", L"{92686736-E6C4-4271-A7F7-6511E4F689EC}", L"Z4Tool.Z4LogMsg",
       com::NewClassFactory<CZ4LogMsg>},
      {L"Z4Log", L"{11947A6C-8407-4131-9031-29F88F408721}", L"Z4Tool.Z4Log", com::NewClassFactory<CZ4Log>},
      {L"Z4Logs", L"{5D221EC3-C711-4BCF-91B2-16138FC79404}", L"Z4Tool.Z4Logs", com::NewClassFactory<CZ4Logs>},
      {L"Z4SvrInfo", L"{84F08513-4F74-4359-8726-64FB4DF8DD57}", L"Z4Tool.Z4SvrInfo",
       com::NewClassFactory<CZ4SvrInfo>},
      {L"Z4SvrList", L"{56FB6F7C-E54A-43C7-A6DD-531A710B5ADE}", L"Z4Tool.Z4SvrList",
       com::NewClassFactory<CZ4SvrList>},
      {L"Z4LiveLog", L"{F2DE45B8-A113-4331-AC4C-5626687A011A}", L"Z4Tool.Z4LiveLog",
       com::NewClassFactory<CZ4LiveLog>},
  };
  return classes;
}

}  // namespace z4::automation
