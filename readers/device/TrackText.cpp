#include "TrackText.h"

#include <cstddef>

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

CardRead splitTrackText(std::string_view text) {
    CardRead read;
    bool seenTrack2 = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!isStartSentinel(c)) {
            ++i; // outside any track
            continue;
        }
        int track = 0;
        if (c == ';') {
            track = seenTrack2 ? 2 : 1;
            seenTrack2 = true;
        } else if (c == '+') {
            track = 2;
        }

        // The content runs to "?", or stops short at the next start sentinel
        // or the end of the text.
        const size_t begin = i + 1;
        size_t end = begin;
        while (end < text.size() && text[end] != '?' && !isStartSentinel(text[end]))
            ++end;
        const std::string_view content = text.substr(begin, end - begin);
        const bool ended = end < text.size() && text[end] == '?';
        i = ended ? end + 1 : end;

        TrackError error = TrackError::None;
        if (!ended)
            error = TrackError::End;
        else if (content.empty())
            error = TrackError::Start;
        else if (content == "E" || !checkTrackContent(track, content).empty())
            error = TrackError::Parity;

        if (ended && i < text.size()) {
            const auto next = static_cast<unsigned char>(text[i]);
            if (!isStartSentinel(text[i]) && next >= 0x20 && next != 0x7F) {
                if (error == TrackError::None && !lrcMatches(track, content, text[i]))
                    error = TrackError::Lrc;
                ++i;
            }
        }

        const uint32_t bit = 1u << track;
        if (read.tracksRead & bit)
            continue; // a repeat of a track already read
        read.tracksRead |= bit;
        read.errors[static_cast<size_t>(track)] = error;
        if (error == TrackError::None)
            read.tracks[static_cast<size_t>(track)] = std::string(content);
    }
    return read;
}

} // namespace korvane::readers
