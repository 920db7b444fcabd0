#pragma once
// String ids of the reports of the right pane's views.
#define IDS_REPORT_NOTICE 64470
