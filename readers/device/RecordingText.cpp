#include "RecordingText.h"

#include "SafeText.h"
#include <cstdio>

namespace korvane::readers {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::vector<std::string_view> splitWords(std::string_view text, size_t maxWords,
                                         bool hashEndsLine) {
    std::vector<std::string_view> out;
    const auto ends = [&](char c) { return isBlank(c) || (hashEndsLine && c == '#'); };
    size_t at = 0;
    while (at < text.size() && out.size() < maxWords) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        if (at >= text.size() || (hashEndsLine && text[at] == '#'))
            break;
        const size_t start = at;
        while (at < text.size() && !ends(text[at]))
            ++at;
        out.push_back(text.substr(start, at - start));
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<uint32_t> hexNumber(std::string_view text, size_t minDigits, size_t maxDigits) {
    if (text.size() < minDigits || text.empty() || text.size() > maxDigits || text.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
}

std::optional<uint8_t> hexByte(std::string_view text) {
    const auto value = hexNumber(text, 2, 2);
    if (!value)
        return std::nullopt;
    return static_cast<uint8_t>(*value);
}

std::optional<std::string> hexByteWords(std::span<const std::string_view> words, size_t& badWord) {
    std::string out;
    out.reserve(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const auto b = hexByte(words[i]);
        if (!b) {
            badWord = i;
            return std::nullopt;
        }
        out += static_cast<char>(*b);
    }
    return out;
}

std::string spacedHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::optional<uint64_t> decimalNumber(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::optional<int64_t> timeStampUs(std::string_view text, size_t maxSecondDigits,
                                   int64_t maxSeconds) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 != 6 || maxSecondDigits > 12)
        return std::nullopt;
    const auto seconds = decimalNumber(text.substr(0, dot), maxSecondDigits);
    const auto micro = decimalNumber(text.substr(dot + 1), 6);
    if (!seconds || !micro || *seconds > static_cast<uint64_t>(maxSeconds))
        return std::nullopt;
    return static_cast<int64_t>(*seconds) * 1'000'000 + static_cast<int64_t>(*micro);
}

bool forEachLine(std::string_view text,
                 const std::function<bool(size_t number, std::string_view line)>& each) {
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!each(++number, line))
            return false;
    }
    return true;
}

std::string timeStampText(int64_t us, int secondDigits) {
    if (us < 0)
        us = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%0*lld.%06lld", secondDigits,
                  static_cast<long long>(us / 1'000'000), static_cast<long long>(us % 1'000'000));
    return text;
}

std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

std::string lineError(size_t line, std::string_view reason) {
    // The reason may quote the line's own bytes: a NUL or a stray byte is shown.
    return "line " + std::to_string(line) + ": " + safeText(reason);
}

} // namespace korvane::readers
