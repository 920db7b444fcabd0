#pragma once
// Who, when and with which program version: the stamp this computer's user
// leaves on what they change or print.
#include "workspace/model/DeviceStamp.h"

devicestamp::AccessStamp CurrentAccessStamp();
