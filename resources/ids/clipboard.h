#pragma once
// Copy, cut and paste of machines and parts in the workspace tree.
#define IDS_CLIPBOARD_SHORT_MACHINE 65020
#define IDS_CLIPBOARD_SHORT_PART    65021
