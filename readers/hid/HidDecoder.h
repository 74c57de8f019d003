#pragma once
// The decoder of HID card readers: every input unit is one whole report, and
// every report is one swipe (see HidReport.h for how it is read). Nothing is
// ever pending between reports.

#include "HidReport.h"
#include "InputDecoder.h"

namespace korvane::readers {

class HidDecoder : public InputDecoder {
public:
    explicit HidDecoder(HidFormat format) : m_format(format) {}

    void feed(const RawInput& input, const Emit& emit) override;
    void reset() override {}

private:
    HidFormat m_format;
};

} // namespace korvane::readers
