#pragma once
// The lines a DataEvent writes to the report, as the report benchmarks append
// them; shared by the benchmark and its child programs.

#include "ReportLog.h"

#include <array>
#include <cstddef>

namespace korvane::bench {

struct ReportLineText {
    const char* name;
    const char* text;
};

inline constexpr std::array<ReportLineText, 7> kDataEventLines{{
    {"OnMsrDataEvent", "---------have data."},
    {"OnMsrDataEvent", "DataEvent is received."},
    {"\tStatus ", "0x00002A4C"},
    {"\tTrack1Data Length", "0x4C"},
    {"\tTrack2Data Length", "0x2A"},
    {"\tTrack3Data Length", "0x00"},
    {"\tTrack4Data Length", "0x00"},
}};

// Line k of an endless run of DataEvents.
inline void appendDataEventLine(console::ReportLog& log, size_t k) {
    const ReportLineText& line = kDataEventLines[k % kDataEventLines.size()];
    log.reportLine(line.name, line.text);
}

// A report of `lines` such lines at a fixed time, so every run has the same bytes.
inline void fillReport(console::ReportLog& log, size_t lines) {
    log.setClock([] { return QTime(12, 0); });
    for (size_t k = 0; k < lines; ++k)
        appendDataEventLine(log, k);
}

} // namespace korvane::bench
