#pragma once
// Text from outside (a device's strings, a services file, a recording, a file
// name) as it may be shown in a message or written to a terminal: control
// characters (C0 with NUL, DEL, C1) and bytes that are not UTF-8 become \xNN,
// so nothing is cut at a NUL, nothing drives the terminal and every message
// is valid UTF-8. Everything else is kept as it is; safe text stays the same.

#include <string>
#include <string_view>

namespace korvane::readers {

std::string safeText(std::string_view bytes);

} // namespace korvane::readers
