#pragma once
// Ids of the texts of the material list's entries.
#define IDS_MATERIAL_NOT_QUALIFIED 64168
