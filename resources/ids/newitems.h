#pragma once
// New folders, gas aliases and machines of the workspace tree.
#define IDS_NEW_FOLDER_PROMPT  36060
#define IDS_NEW_GAS_ALIAS      64052
#define IDS_NEW_FOLDER_NAME    64319
