#pragma once
// The one test for the Windows 9x family (the high bit of the platform's
// version word), on which the program takes its 9x code paths: anonymous
// pipes and a registry rendezvous in place of named pipe servers, no
// services, no security descriptors.
bool IsWindows9x();
