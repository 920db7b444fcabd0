/*
 * Translates message numbers into string-table ids through one constant table and loads the text
 * by that id.
 */
#include "foundation/logfile/LogMessages.h"

#include "foundation/texts/Texts.h"
#include "resources/ids/foundation.h"

namespace {

// One row of the table: a message number and the string id of its text.
struct Numbered {
  int number;
  UINT id;
};

// Message 4 has no text.
constexpr Numbered kMessages[] = {
    {1, IDS_LOGMSG_0001},
    {2, IDS_LOGMSG_0002},
    {3, IDS_LOGMSG_0003},
    {5, IDS_LOGMSG_0005},
    {6, IDS_LOGMSG_0006},
    {7, IDS_LOGMSG_0007},
    {8, IDS_LOGMSG_0008},
    {9, IDS_LOGMSG_0009},
    {10, IDS_LOGMSG_0010},
    {11, IDS_LOGMSG_0011},
    {12, IDS_LOGMSG_0012},
    {13, IDS_LOGMSG_0013},
    {14, IDS_LOGMSG_0014},
    {15, IDS_LOGMSG_0015},
    {16, IDS_LOGMSG_0016},
    {17, IDS_LOGMSG_0017},
    {18, IDS_LOGMSG_0018},
    {19, IDS_LOGMSG_0019},
    {20, IDS_LOGMSG_0020},
    {21, IDS_LOGMSG_0021},
    {22, IDS_LOGMSG_0022},
    {23, IDS_LOGMSG_0023},
    {24, IDS_LOGMSG_0024},
    {25, IDS_LOGMSG_0025},
    {26, IDS_LOGMSG_0026},
    {27, IDS_LOGMSG_0027},
    {28, IDS_LOGMSG_0028},
    {29, IDS_LOGMSG_0029},
    {30, IDS_LOGMSG_0030},
    {31, IDS_LOGMSG_0031},
    {32, IDS_LOGMSG_0032},
    {33, IDS_LOGMSG_0033},
    {34, IDS_LOGMSG_0034},
    {35, IDS_LOGMSG_0035},
    {36, IDS_LOGMSG_0036},
    {37, IDS_LOGMSG_0037},
    {38, IDS_LOGMSG_0038},
    {39, IDS_LOGMSG_0039},
    {40, IDS_LOGMSG_0040},
    {41, IDS_LOGMSG_0041},
    {42, IDS_LOGMSG_0042},
    {43, IDS_LOGMSG_0043},
    {44, IDS_LOGMSG_0044},
    {45, IDS_LOGMSG_0045},
    {46, IDS_LOGMSG_0046},
    {47, IDS_LOGMSG_0047},
    {48, IDS_LOGMSG_0048},
    {49, IDS_LOGMSG_0049},
    {50, IDS_LOGMSG_0050},
};

}  // namespace

// Searches by number because the gap at 4 keeps numbers and positions from matching: 5 is found in
// the fourth row. Numbers outside the table, such as 0, 4 or 51, run through the loop and give 0.
UINT LogMessageId(int number) {
  for (const Numbered& m : kMessages)
    if (m.number == number) return m.id;
  return 0;
}

CString LoadLogMessage(int number) {
  // An id of 0 stands for "no text" and is not passed to LoadResString, so a row of the table must
  // not carry the id 0.
  UINT id = LogMessageId(number);
  return id ? LoadResString(id) : CString();
}
