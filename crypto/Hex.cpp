/*
 * Converts between hex text and bytes in two ways. The lenient path maps every non-digit to 0 and
 * pads a trailing odd digit. The strict path first validates with checkHexText and converts only
 * text that passed. hexValue underlies both paths, and bytesToHex goes the other way with
 * uppercase digits. On the strict path, callers check or parse, then pass the failed HexTextCheck
 * to describeHexError for a message.
 */
#include "Hex.h"

#include <cstdio>

namespace korvane::crypto {

namespace {

// Value of a hex digit, or -1 for any other character.
constexpr int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Anything that is not a hex digit becomes 0, so 'G' and ' ' both read as 0 and never fail.
constexpr std::uint8_t lenientValue(char c) noexcept {
    const int v = hexValue(c);
    return v < 0 ? 0 : static_cast<std::uint8_t>(v);
}

// Writes (n + 1) / 2 bytes to out, so callers must size the buffer that way. Example: "A3F" gives
// 0xA3, then 0xF0, with the lone F as the high half.
void convertLenient(std::string_view text, std::uint8_t* out) noexcept {
    const std::size_t n = text.size();
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        const std::uint8_t high = lenientValue(text[i]);
        const std::uint8_t low = i + 1 < n ? lenientValue(text[i + 1]) : 0;
        out[o++] = static_cast<std::uint8_t>(high << 4 | low);
    }
}

} // namespace

std::vector<std::uint8_t> hexToBytesLenient(std::string_view text) {
    // Rounding up makes room for an odd trailing digit. Empty text gives an empty vector, and
    // convertLenient then writes nothing.
    std::vector<std::uint8_t> out((text.size() + 1) / 2);
    convertLenient(text, out.data());
    return out;
}

std::optional<std::size_t> hexToBytesLenient(std::string_view text, std::uint8_t* out,
                                             std::size_t capacity) {
    const std::size_t count = (text.size() + 1) / 2;
    // Both checks come before any write, so a refusal leaves out untouched. A null out is accepted
    // only for empty text.
    if (count > capacity || (count > 0 && out == nullptr))
        return std::nullopt;
    convertLenient(text, out);
    return count;
}

std::string bytesToHex(const std::uint8_t* data, std::size_t length) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Presized so each byte fills exactly two slots, high nibble first: 0x3C becomes "3C".
    std::string s(length * 2, '0');
    for (std::size_t i = 0; i < length; ++i) {
        s[2 * i] = digits[data[i] >> 4];
        s[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return s;
}

std::string bytesToHex(const std::vector<std::uint8_t>& bytes) {
    return bytesToHex(bytes.data(), bytes.size());
}

bool isHexText(std::string_view text) noexcept {
    return checkHexText(text).ok();
}

HexTextCheck checkHexText(std::string_view text) noexcept {
    HexTextCheck check;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every character is scanned before the length is checked, so "12G" reports the G at index
        // 2 rather than an odd length.
        if (hexValue(text[i]) < 0) {
            check.error = HexTextError::NonHexCharacter;
            check.index = i;
            return check;
        }
    }
    if (text.size() % 2 != 0) {
        check.error = HexTextError::OddLength;
        return check;
    }
    // byteCount is set only on success, so error results keep it at 0.
    check.byteCount = text.size() / 2;
    return check;
}

HexTextCheck parseHexStrict(std::string_view text, std::uint8_t* out,
                            std::size_t capacity) noexcept {
    HexTextCheck check = checkHexText(text);
    if (!check.ok())
        return check;
    // Example: 40 digits into capacity 16 gives TooLong with byteCount still 20, which
    // describeHexError quotes in its message.
    if (check.byteCount > capacity || (check.byteCount > 0 && out == nullptr)) {
        check.error = HexTextError::TooLong;
        return check;
    }
    // The check above guarantees every character is a digit, so hexValue never yields -1 in this
    // loop.
    for (std::size_t i = 0; i < check.byteCount; ++i)
        out[i] = static_cast<std::uint8_t>(hexValue(text[2 * i]) << 4 | hexValue(text[2 * i + 1]));
    return check;
}

std::string describeHexError(const HexTextCheck& check, std::string_view text,
                             std::size_t capacity) {
    switch (check.error) {
    case HexTextError::None:
        return {};
    case HexTextError::NonHexCharacter: {
        // Guards against an index beyond the given text, in which case byte 0 is shown.
        const unsigned char c =
            check.index < text.size() ? static_cast<unsigned char>(text[check.index]) : 0;
        char shown[16];
        if (c >= 0x20 && c < 0x7F)
            std::snprintf(shown, sizeof shown, "'%c'", c);
        else
            std::snprintf(shown, sizeof shown, "0x%02X", c);
        // index + 1 makes the position 1-based: index 5 is reported as "position 6".
        return "non-hex character " + std::string(shown) + " at position " +
               std::to_string(check.index + 1);
    }
    case HexTextError::OddLength:
        return "odd number of hex digits (" + std::to_string(text.size()) + ")";
    case HexTextError::TooLong:
        return "too long: " + std::to_string(check.byteCount) + " bytes, at most " +
               std::to_string(capacity);
    }
    // Reached only for an error value that is none of the four enumerators.
    return "invalid hex text";
}

} // namespace korvane::crypto
