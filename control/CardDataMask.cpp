#include "CardDataMask.h"

namespace korvane::control {

namespace {

template <typename Char>
bool isStartSentinel(Char c) {
    return c == Char('%') || c == Char(';') || c == Char('+');
}

template <typename Char>
bool isSeparator(Char c) {
    return c == Char('^') || c == Char('=');
}

template <typename Char>
void maskAccountField(std::basic_string<Char>& s, size_t begin, size_t end) {
    constexpr size_t kKeptHead = 6, kKeptTail = 4;
    const size_t length = end - begin;
    const bool keepEnds = length > kKeptHead + kKeptTail;
    for (size_t i = begin; i < end; ++i) {
        if (!keepEnds || (i >= begin + kKeptHead && i + kKeptTail < end))
            s[i] = Char(kMaskDigit);
    }
}

template <typename Char>
std::basic_string<Char> maskTrack(int track, std::basic_string_view<Char> text) {
    std::basic_string<Char> out(text);
    size_t at = 0;
    if (!out.empty() && isStartSentinel(out[0]))
        ++at;
    size_t end = out.find(Char('?'), at);
    if (end == std::basic_string<Char>::npos)
        end = out.size();
    // Track 1's format letter is no customer data. Track 3's two-digit format
    // code is not skipped: many cards write the account number first, and
    // keeping six characters from the start keeps at most six of its digits
    // either way.
    if (track == 0 && at < end && out[at] >= Char('A') && out[at] <= Char('Z'))
        ++at;
    if (track != 3) {
        size_t fieldEnd = at;
        while (fieldEnd < end && !isSeparator(out[fieldEnd]))
            ++fieldEnd;
        maskAccountField(out, at, fieldEnd);
        at = fieldEnd;
    }
    for (size_t i = at; i < end; ++i) {
        if (!isSeparator(out[i]))
            out[i] = Char(kMaskDigit);
    }
    // Whatever follows the end sentinel (a check character) is derived from the data.
    for (size_t i = end + 1; i < out.size(); ++i)
        out[i] = Char(kMaskDigit);
    return out;
}

} // namespace

std::string maskTrackData(int track, std::string_view text) {
    return maskTrack<char>(track, text);
}

std::u16string maskTrackData(int track, std::u16string_view text) {
    return maskTrack<char16_t>(track, text);
}

std::u16string maskAccountNumber(std::u16string_view text) {
    std::u16string out(text);
    maskAccountField(out, 0, out.size());
    return out;
}

std::u16string maskCardField(std::u16string_view text) {
    return std::u16string(text.size(), char16_t(kMaskDigit));
}

} // namespace korvane::control
