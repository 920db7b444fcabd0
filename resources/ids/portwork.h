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
// A machine read again whole that no longer has a part the user changed.
#define IDS_ARRIVED_MACHINE_LACKS_PART 62743
// The status texts of firmware and Orbit transfers.
#define IDS_V4O_TRANSFER_START 64094
#define IDS_V4O_TRANSFER_DONE 64076
#define IDS_V4O_TRANSFER_END 64095
#define IDS_ORBIT_TRANSFER_START 64096
#define IDS_ORBIT_TRANSFER_DONE 64083
#define IDS_ORBIT_TRANSFER_END 64098
// What a port's task thread tells the status bar while it works.
#define IDS_PORT_READING_BLOCK 64053
#define IDS_PORT_WRITING_BLOCK 64054
#define IDS_PORT_INIT_COM 62900
#define IDS_SCAN_TESTING_ADDRESS 62901
#define IDS_WATCH_CHECKING_ADDRESS 62902
#define IDS_WATCH_CHECKING 62903
#define IDS_WATCH_ALARM_ON 62904
#define IDS_WATCH_ENDING 62905
// The steady progress of a whole machine's receive and send.
#define IDS_PORT_RECEIVE_PROGRESS 62906
#define IDS_PORT_SEND_PROGRESS 62907
