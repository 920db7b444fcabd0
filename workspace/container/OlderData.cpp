// Parts received from a machine that the older data software made: their
// material and gas settings may not fit this program's tables, so the user
// is warned (once per received item) and offered the manual's page on
// importing such data.
#include <winsock2.h>

#include "foundation/lists/ListHost.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/treedrag.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/MachineImage.h"

namespace {
// Byte 175 of a part: bit 7 is set by this program's family of tools.
constexpr size_t kMadeByMark = 175;
constexpr unsigned kGroupsOfBankZero = 4, kPartsInGroup = 31;
}  // namespace

bool CWorkspaceContainer::MadeByOlderSoftware(const uint8_t* part) {
  return !(part[kMadeByMark] & 0x80);
}

bool CWorkspaceContainer::ImageHoldsOlderParts(const uint8_t* image) {
  for (unsigned g = 0; g < kGroupsOfBankZero; ++g)
    for (unsigned n = 0; n < kPartsInGroup; ++n)
      if ((image[machineimage::GroupOffset(0, g) + machineimage::kEntries + n] & 0x80) &&
          MadeByOlderSoftware(image + machineimage::PartOffset(0, g, n)))
        return true;
  return false;
}

void CWorkspaceContainer::WarnOlderData() {
  if (ResMessageBox(m_hWnd, IDS_OLDER_DATA_RECEIVED, MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
    lists::OpenHelpTopic(L"5.2");
}
