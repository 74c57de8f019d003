#include "TrackText.h"

#include "CardDataMask.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace korvane::readers {

// How the text maps to tracks and errors:
//   "%" starts track 1, ";" track 2 (a second ";" track 3), "+" track 3.
//   "%", ";" and "+" always start a track, even inside one: ISO reserves them
//   in track 1 and they are outside the character set of tracks 2 and 3.
//   "?" ends the track. A character directly after "?" that is printable and
//   not a start sentinel is the track's LRC and is checked; control characters
//   there (CR, LF, tab) are separators, not an LRC.
//   A track already read is not read again: a repeat is skipped.
// A failed track has its tracksRead bit set, empty content and:
//   "E" as the content (the reader could not decode it)   -> Parity
//   a character outside the track's set, or too long       -> Parity
//   sentinels with no data (";?"): no data start found     -> Start
//   no end sentinel before the text ends or the next track -> End
//   an LRC character that does not match                  -> Lrc
// Text outside any track is ignored.

namespace {

bool isStartSentinel(char c) {
    return c == '%' || c == ';' || c == '+';
}

// The LRC of an ISO track over its start sentinel, data and end sentinel, in
// the track's own bit encoding: 6-bit values (character - 0x20) for track 1,
// 4-bit values (character - 0x30) for tracks 2 and 3. Only the data bits are
// compared; the parity bit of each character is the reader's business. The
// start sentinel is the ISO one ("%" or ";") whatever the reader typed.
int lrcOf(int track, std::string_view content) {
    const int base = track == 0 ? 0x20 : 0x30;
    const int mask = track == 0 ? 0x3F : 0x0F;
    int lrc = ((track == 0 ? '%' : ';') - base) & mask;
    for (char c : content)
        lrc ^= (static_cast<unsigned char>(c) - base) & mask;
    lrc ^= ('?' - base) & mask;
    return lrc;
}

bool lrcMatches(int track, std::string_view content, char lrcChar) {
    const int base = track == 0 ? 0x20 : 0x30;
    const int mask = track == 0 ? 0x3F : 0x0F;
    const int value = static_cast<unsigned char>(lrcChar) - base;
    if (value < 0 || value > mask)
        return false; // not a character of the track's set at all
    return value == lrcOf(track, content);
}

} // namespace

namespace {

// One track as the text carries it: content is [begin, end), ended when "?"
// follows it, lrcAt the position of its check character (npos when none).
struct TrackSpan {
    int track = 0;
    size_t begin = 0;
    size_t end = 0;
    bool ended = false;
    size_t lrcAt = std::string_view::npos;
};

// Calls each(span) for every track in text, in order, repeats included.
template <typename Each>
void forEachTrack(std::string_view text, Each&& each) {
    bool seenTrack2 = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!isStartSentinel(c)) {
            ++i; // outside any track
            continue;
        }
        TrackSpan span;
        if (c == ';') {
            span.track = seenTrack2 ? 2 : 1;
            seenTrack2 = true;
        } else if (c == '+') {
            span.track = 2;
        }
        // The content runs to "?", or stops short at the next start sentinel
        // or the end of the text.
        span.begin = i + 1;
        span.end = span.begin;
        while (span.end < text.size() && text[span.end] != '?' && !isStartSentinel(text[span.end]))
            ++span.end;
        span.ended = span.end < text.size() && text[span.end] == '?';
        i = span.ended ? span.end + 1 : span.end;
        if (span.ended && i < text.size()) {
            const auto next = static_cast<unsigned char>(text[i]);
            if (!isStartSentinel(text[i]) && next >= 0x20 && next != 0x7F)
                span.lrcAt = i++;
        }
        each(span);
    }
}

TrackError trackError(const TrackSpan& span, std::string_view content) {
    if (!span.ended)
        return TrackError::End;
    if (content.empty())
        return TrackError::Start;
    if (content == "E" || !checkTrackContent(span.track, content).empty())
        return TrackError::Parity;
    return TrackError::None;
}

bool allowedOn(int track, char c) {
    return checkTrackContent(track, std::string_view(&c, 1)).empty();
}

} // namespace

CardRead splitTrackText(std::string_view text) {
    CardRead read;
    forEachTrack(text, [&](const TrackSpan& span) {
        const std::string_view content = text.substr(span.begin, span.end - span.begin);
        TrackError error = trackError(span, content);
        if (error == TrackError::None && span.lrcAt != std::string_view::npos &&
            !lrcMatches(span.track, content, text[span.lrcAt]))
            error = TrackError::Lrc;
        const uint32_t bit = 1u << span.track;
        if (read.tracksRead & bit)
            return; // a repeat of a track already read
        read.tracksRead |= bit;
        read.errors[static_cast<size_t>(span.track)] = error;
        if (error == TrackError::None)
            read.tracks[static_cast<size_t>(span.track)] = std::string(content);
    });
    return read;
}

std::string maskTrackText(std::string_view text) {
    std::string out(text);
    std::vector<bool> inTrack(text.size(), false);
    forEachTrack(text, [&](const TrackSpan& span) {
        for (size_t i = span.begin - 1; i < span.end + (span.ended ? 1 : 0); ++i)
            inTrack[i] = true;
        if (span.lrcAt != std::string_view::npos)
            inTrack[span.lrcAt] = true;
        const std::string_view content = text.substr(span.begin, span.end - span.begin);
        if (content == "E")
            return; // the reader's word for a track it could not read
        const std::string masked = control::maskTrackData(span.track, content);
        std::vector<size_t> maskedAt; // where the fixed digit now stands
        for (size_t i = 0; i < content.size(); ++i) {
            // What the track may not hold keeps the track failing as it did.
            if (!allowedOn(span.track, content[i]))
                continue;
            out[span.begin + i] = masked[i];
            if (masked[i] != content[i])
                maskedAt.push_back(span.begin + i);
        }
        if (span.lrcAt == std::string_view::npos)
            return;
        const int base = span.track == 0 ? 0x20 : 0x30;
        const int mask = span.track == 0 ? 0x3F : 0x0F;
        const int sent = static_cast<unsigned char>(text[span.lrcAt]) - base;
        if (sent < 0 || sent > mask)
            return; // not a check character of the track's set: nothing to keep
        const std::string_view newContent(out.data() + span.begin, content.size());
        // Wrong by as much as it was: a good one stays good, a bad one bad.
        const int wrongBy = sent ^ lrcOf(span.track, content);
        int lrc = lrcOf(span.track, newContent) ^ wrongBy;
        // A check character that reads as a start sentinel would start a
        // track: one masked digit becomes another digit instead.
        if (isStartSentinel(static_cast<char>(base + lrc)) && !maskedAt.empty()) {
            char& digit = out[maskedAt.back()];
            for (int d = 1; d <= 9 && isStartSentinel(static_cast<char>(base + lrc)); ++d) {
                const int before = (static_cast<unsigned char>(digit) - base) & mask;
                digit = static_cast<char>(control::kMaskDigit + d);
                lrc ^= before ^ ((static_cast<unsigned char>(digit) - base) & mask);
            }
        }
        out[span.lrcAt] = static_cast<char>(base + lrc);
    });
    // What lies outside every track is not read, but may still be card data.
    for (size_t i = 0; i < out.size(); ++i)
        if (!inTrack[i] && std::isalnum(static_cast<unsigned char>(out[i])))
            out[i] = control::kMaskDigit;
    return out;
}

} // namespace korvane::readers
