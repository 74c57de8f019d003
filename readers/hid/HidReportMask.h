#pragma once
// A HID reader's report with its clear card data masked by the one masking
// rule (CardDataMask.h), for recordings written without full card data. The
// masked report decodes as the clear one does (HidReport.h): the same tracks,
// lengths and errors. Encrypted tracks, the KSN and every other field stay
// as they are: the reader sealed them, and nothing here can mask them.

#include "HidReport.h"

#include <string>
#include <string_view>

namespace korvane::readers {

std::string maskHidReport(HidFormat format, std::string_view report);

} // namespace korvane::readers
