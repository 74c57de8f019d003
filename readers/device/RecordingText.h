#pragma once
// The text fields recordings are made of: the lines of a file,
// blank-separated words, hexadecimal ids and bytes, bounded decimal numbers,
// "<seconds>.<microseconds>" time stamps read and written, and the "line N:
// reason" message a bad line gets. Each recording format keeps its own
// layout and passes its own limits in, so the formats stay as they are while
// reading and writing their fields the same way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::readers {

// A blank between words: space or tab.
bool isBlank(char c);

// The blank-separated words of text. With hashEndsLine a '#' ends the words
// (a comment), even inside one. At most maxWords are returned: enough for the
// caller to see that the line has too many.
std::vector<std::string_view> splitWords(std::string_view text, size_t maxWords = SIZE_MAX,
                                         bool hashEndsLine = false);

// The value of a hexadecimal digit of either case, or -1.
int hexDigit(char c);

// minDigits to maxDigits (at most 8) hexadecimal digits, nothing else.
std::optional<uint32_t> hexNumber(std::string_view text, size_t minDigits, size_t maxDigits);

// Exactly two hexadecimal digits.
std::optional<uint8_t> hexByte(std::string_view text);

// Words that are each exactly two hexadecimal digits, as bytes. On failure,
// badWord is the index of the first word that is not a byte.
std::optional<std::string> hexByteWords(std::span<const std::string_view> words, size_t& badWord);

// " hh" for each byte, lowercase: how recordings write bytes after a tag.
std::string spacedHex(std::string_view bytes);

// 1 to maxDigits (at most 19) decimal digits, nothing else.
std::optional<uint64_t> decimalNumber(std::string_view text, size_t maxDigits);

// "<seconds>.<microseconds>" in microseconds: 1 to maxSecondDigits (at most
// 12) digits of seconds, no more than maxSeconds, and exactly six digits of
// microseconds.
std::optional<int64_t> timeStampUs(std::string_view text, size_t maxSecondDigits,
                                   int64_t maxSeconds);

// Calls each(number, line) for every line of text in order, numbered from
// 1, without its newline or a CR before it. Stops at the first call that
// returns false, and returns false then.
bool forEachLine(std::string_view text,
                 const std::function<bool(size_t number, std::string_view line)>& each);

// "<seconds>.<microseconds>", as every recording writes its times: at least
// secondDigits digits of seconds (zero-padded) and six of microseconds; a
// negative time is written as 0.
std::string timeStampText(int64_t us, int secondDigits = 1);

// Control characters as spaces: a name or path from a device stays on its line.
std::string oneLine(std::string_view text);

// "line N: reason", the reason made safe to show (see SafeText.h).
std::string lineError(size_t line, std::string_view reason);

} // namespace korvane::readers
