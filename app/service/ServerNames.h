#pragma once
// The names of the roles live in the foundation, where the lowest user of
// each needs it.
#include "foundation/names/ServerNames.h"
