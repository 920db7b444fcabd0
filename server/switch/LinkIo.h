#pragma once
// Pipe and handle helpers of the switch's links.
#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "devicelink/pipeio/OverlappedIo.h"
#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/protocol/Packet.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/texts/ProgramInfo.h"  // DuplicateHandleFromProcess

// Grants everyone read and write access to a kernel object (pipe ends that
// clients of other sessions must open), keeping the existing entries, and
// makes this process's account its owner, so that a client can tell whose
// pipe it opened (the handle needs WRITE_DAC and WRITE_OWNER); does nothing
// where the security functions are missing.
void GrantEveryoneAccess(HANDLE object);
