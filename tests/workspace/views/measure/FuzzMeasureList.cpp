// Walks, cuts and exports measure lists and alarm blocks of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/views/measure/AlarmLines.h"
#include "workspace/views/measure/MeasureList.h"
#include "workspace/views/measure/MeasureTables.h"
#include "welddata/record/MeasureFlags.h"

// Reads the same bytes twice: as a measure list, of which at most four records are exported,
// averaged and cut, and then as an alarm block. Group display and label set follow the size and
// record number, so a given input repeats exactly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto texts = [](unsigned id) { return std::wstring(id % 3, L'x'); };
  std::vector<uint8_t> list(data, data + size);
  for (uint32_t n = 0; n < 4; ++n) {
    const uint8_t* r = measure::GetRecord(list.data(), list.size(), n);
    if (!r) break;
    uint32_t count = measure::RecordSampleCount(r);
    measure::GetMeasureRecordPart(r);
    uint16_t flags = GetMessRecordFlags(r + measure::kRecordPartRecord);
    measure::Samples s{flags, count, r + measure::kRecordHead};
    if (count && count < 2000) {
      measure::TableInput in{s, (n & 1) != 0, measure::PhaseRows(s), texts};
      measure::MeasureCsv(in, L"");
      measure::MeasureText(in, L"");
      measure::MeasureHtmlTable(in);
      measure::SteadyAverage(s, count / 2, 0);
      // The cut edits the list in place, so r and s are not used after it.
      measure::CutSamples(list, n, count / 3, count);
      measure::GetRecord(list.data(), list.size(), n + 1);
    }
  }
  measure::AlarmLinesOf(data, size, (size & 1) != 0, texts, nullptr);
  return 0;
}
