#include "ByteText.h"

#include <cstdio>

namespace korvane::readers {

namespace {
constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
} // namespace

std::string showBytes(std::string_view bytes, size_t maxShown) {
    std::string text;
    const size_t shown = bytes.size() > maxShown ? maxShown : bytes.size();
    for (size_t i = 0; i < shown; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20) {
            text += '<';
            text += kControlNames[b];
            text += '>';
        } else if (b < 0x7F && b != '<') {
            text += static_cast<char>(b);
        } else {
            // '<' too, so that the shown text cannot be misread.
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", b);
            text += hex;
        }
    }
    if (shown < bytes.size())
        text += "... (" + std::to_string(bytes.size() - shown) + " bytes more)";
    return text;
}

} // namespace korvane::readers
