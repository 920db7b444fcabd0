/*
 * Gives the line tests fixed wording and times, so the lines they expect depend on no installed
 * language library and no time zone. The line builders take the object through the ILogTexts
 * interface and ask it for words by id and for the text of the time column.
 */
#pragma once
// The program's texts for the line tests, and times shown as "T<value>".
#include <map>
#include <string>

#include "protolog/lines/LogTexts.h"
#include "resources/ids/logtexts.h"

class CFakeTexts : public z4::protolog::ILogTexts {
 public:
  std::wstring Text(unsigned id) const override {
    // Built at the first call and kept for later ones. The numeric ids are 21000 plus a record's
    // code: code 10 finds 21010, OUT OF GAS.
    static const std::map<unsigned, std::wstring> texts = {
        {IDS_PLOG_TIME, L"Time"},
        {IDS_PLOG_GROUP, L"Group"},
        {IDS_PLOG_PART, L"Part"},
        {IDS_PLOG_PROGRAM, L"Prog."},
        {IDS_PLOG_ALARM_MESSAGE, L"Alarm message"},
        {IDS_PLOG_MESSAGE, L"Message"},
        {IDS_PLOG_DETAILS, L"Details"},
        {IDS_PLOG_SEAM, L"Seam"},
        {IDS_PLOG_INVENTORY, L"Inventory number"},
        {IDS_PLOG_IP_ADDRESS, L"IP address"},
        {IDS_PLOG_COM_PORT, L"COM Port"},
        {IDS_PLOG_VALUES_RECORDED, L"Values recorded"},
        {IDS_PLOG_MEASURING_VALUES, L"Measuring values"},
        {IDS_PLOG_MS, L"ms"},
        {IDS_PLOG_SECONDS, L"s"},
        {IDS_PLOG_PART_BEGIN, L"Z4 started new part"},
        {IDS_PLOG_PART_END, L"Part done"},
        {IDS_PLOG_MACHINE_ALARM, L"Z4 displays alarm message"},
        {IDS_PLOG_SEAM_STARTED, L"Welding seam started"},
        {IDS_PLOG_WELDING_RUNNING, L"Welding process is running"},
        {IDS_PLOG_PROGRAM_CHANGE, L"Program change"},
        {IDS_PLOG_SEAM_END, L"End of the welding seam"},
        {21010, L"OUT OF GAS"},
        {21041, L"NOMINAL VALUES MANUALLY CHANGED"},
        {21201, L"Z4 communication has been established"},
        {21204, L"Synchronising with V4o: %d%% done"},
        {21099, L"bad %s %n %d"}};
    // An id the table lacks gives an empty text, which the alarm 55 case relies on.
    auto it = texts.find(id);
    return it == texts.end() ? L"" : it->second;
  }
  std::wstring Time(uint64_t fileTime) const override { return L"T" + std::to_wstring(fileTime); }
};
