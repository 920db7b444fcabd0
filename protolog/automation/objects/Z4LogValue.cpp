#include "protolog/automation/objects/Z4LogValue.h"
