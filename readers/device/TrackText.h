#pragma once
// What a reader that sends text (a keyboard wedge, a serial reader) sent for
// one swipe, split into tracks: "%...?" track 1, ";...?" track 2, "+...?" or a
// second ";...?" track 3, each optionally followed by an LRC character that is
// checked when present. A track sent as "E", a sentinel with no data, or a
// missing end sentinel is a failed track (see splitTrackText for the codes).

#include "ReaderSource.h"

#include <string_view>

namespace korvane::readers {

// The tracks found in the text: tracksRead has a bit for each track present,
// tracks hold the characters between the sentinels, errors the failures.
CardRead splitTrackText(std::string_view text);

} // namespace korvane::readers
