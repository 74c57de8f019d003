#pragma once
// Bytes a serial reader sent, shown readably for the tester: printable ASCII
// as it is, control bytes by name (<STX>, <CR>, <ESC>, <FS>) and any other
// byte as two hex digits (<9F>). Long input is cut, saying how much was left.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::readers {

std::string showBytes(std::string_view bytes, size_t maxShown = 512);

} // namespace korvane::readers
