#include "HidDecoder.h"

namespace korvane::readers {

void HidDecoder::feed(const RawInput& input, const Emit& emit) {
    // Input events do not come from hidraw; a recording that holds one (of
    // another kind of reader) has no report in it.
    if (input.bytes.empty())
        return;
    emit(parseHidReport(m_format, input.bytes));
}

} // namespace korvane::readers
