#pragma once
// Ids of the texts of a port's background work: alarm reads, continuous
// measuring and surveillance.
#define IDS_DELETE_ALARMS_NOT_IN_POOL 64125
#define IDS_DELETE_ALARMS_POOL_KEPT 62742
// The welding sheet's texts hold 60150 and 60151: the texts asking for a
// selection of the surveillance and of the network scan live here.
#define IDS_SELECT_WATCHED_DEVICE 62701
#define IDS_SELECT_SCANNED_DEVICE 62702
// 60128 is the welding sheet's "Factory": the empty-machine refusal lives here.
#define IDS_SEND_NO_USED_PART 62703
#define IDS_PORT_LOGGING_NO_TRANSFER 64204
// A part that arrived over changes the machine did not get yet.
#define IDS_ARRIVED_PART_KEPT_EDITS 62741
// The status texts of firmware and Orbit transfers.
#define IDS_V4O_TRANSFER_START 64094
#define IDS_V4O_TRANSFER_DONE 64076
#define IDS_V4O_TRANSFER_END 64095
#define IDS_ORBIT_TRANSFER_START 64096
#define IDS_ORBIT_TRANSFER_DONE 64083
#define IDS_ORBIT_TRANSFER_END 64098
