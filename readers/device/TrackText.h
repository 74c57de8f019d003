#pragma once
// What a reader that sends text (a keyboard wedge, a serial reader) sent for
// one swipe, split into tracks: "%...?" track 1, ";...?" track 2, "+...?" or a
// second ";...?" track 3, each optionally followed by an LRC character that is
// checked when present. A track sent as "E", a sentinel with no data, or a
// missing end sentinel is a failed track (see splitTrackText for the codes).

#include "ReaderSource.h"

#include <string>
#include <string_view>

namespace korvane::readers {

// The tracks found in the text: tracksRead has a bit for each track present,
// tracks hold the characters between the sentinels, errors the failures.
CardRead splitTrackText(std::string_view text);

// The same text with its card data masked by the one masking rule
// (CardDataMask.h), shaped so that splitTrackText finds the same tracks with
// the same lengths and errors: sentinels, separators and characters a track
// may not hold stay as they are, a track sent as "E" stays, a check character
// is computed again (a good one stays good, a wrong one stays wrong by as
// much), and digits and letters outside any track are masked too.
std::string maskTrackText(std::string_view text);

} // namespace korvane::readers
