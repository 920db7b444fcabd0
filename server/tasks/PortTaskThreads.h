#pragma once
// Task threads of servers' COM ports as the program creates them: joined
// with the welding record layer's rules (record kinds, data versions, the
// default gas table, part adaptation, the use-groups setting).
#include <cstdint>
#include <memory>

#include "devicelink/tasks/ComThread.h"

const DeviceRecordRules& WeldRecordRules();
// ipv4 0 = the local server.
std::unique_ptr<Z4_COM_Thread> MakePortTaskThread(uint32_t ipv4, uint16_t port, uint32_t com);
