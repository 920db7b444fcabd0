#pragma once
// The folder of log files the automation tests read, written with the
// program's own record writer: three header versions, a subfolder, a file
// of another kind, a file too short, one whose block is cut off and one
// whose last samples are cut off.
#include <cstdint>
#include <string>
#include <vector>

namespace automationtest {

// Writes the files below folder (which exists); the name of the file with
// the PRO2LOG3 header.
std::string WriteLogFolder(const std::string& folder);

// A values message as a log file holds it (record, block, samples) with a
// plausible part record named `name` of a process, or with record kind
// byte `kind` set when it is not negative.
std::vector<uint8_t> PictureMessage(const char* name, uint32_t count, int kind = -1);

// The file of the picture tests: a seam start, two values records with the
// same part record and other samples, one without samples and one whose
// part record makes no sheet; its name.
std::string WritePictureLog(const std::string& folder);

}  // namespace automationtest
