// Hex strings: the lenient conversion used for data from the reader,
// uppercase output for the tester, and strict validation for text that a person types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::crypto {

// ---- Lenient conversion (reader data) ----
// Pairs of characters give bytes, the first character the high half. 0-9, A-F and a-f give
// their values, any other character counts as 0; a final odd digit pairs with a zero low half.
// The result has (text.size() + 1) / 2 bytes. Never fails.
std::vector<std::uint8_t> hexToBytesLenient(std::string_view text);

// The same conversion into a caller buffer of `capacity` bytes. Returns the number of bytes
// written, (text.size() + 1) / 2, or std::nullopt (and writes nothing) when they do not fit.
std::optional<std::size_t> hexToBytesLenient(std::string_view text, std::uint8_t* out,
                                             std::size_t capacity);

// ---- Output ----
// Two uppercase hex digits per byte, no separators ("%02X" each). data may be null when
// length is 0.
std::string bytesToHex(const std::uint8_t* data, std::size_t length);
std::string bytesToHex(const std::vector<std::uint8_t>& bytes);

// ---- Strict validation (typed text) ----
enum class HexTextError : int {
    None = 0,
    NonHexCharacter = 1, // a character that is not 0-9, A-F or a-f; `index` is the first one
    OddLength = 2,       // an odd number of characters (all of them hex digits)
    TooLong = 3,         // more bytes than the caller's buffer holds (parseHexStrict only)
};

struct HexTextCheck {
    HexTextError error = HexTextError::None;
    std::size_t index = 0;     // NonHexCharacter: 0-based index of the offending character
    std::size_t byteCount = 0; // bytes the text stands for (written, for parseHexStrict)
    bool ok() const noexcept { return error == HexTextError::None; }
};

// True when every character is 0-9, A-F or a-f and the length is even. "" is valid (0 bytes).
bool isHexText(std::string_view text) noexcept;

// Checks text strictly: the first non-hex character wins over an odd length. No output.
HexTextCheck checkHexText(std::string_view text) noexcept;

// Strict conversion into a caller buffer: on success writes byteCount = text.size() / 2
// bytes; on any error (including TooLong when they exceed `capacity`) writes nothing.
HexTextCheck parseHexStrict(std::string_view text, std::uint8_t* out,
                            std::size_t capacity) noexcept;

// One-line English description of a failed check, e.g.
// "non-hex character 'G' at position 6" (1-based in the message), "odd number of hex digits
// (31)", "too long: 20 bytes, at most 16". Returns "" for a successful check.
std::string describeHexError(const HexTextCheck& check, std::string_view text,
                             std::size_t capacity = 0);

} // namespace korvane::crypto
