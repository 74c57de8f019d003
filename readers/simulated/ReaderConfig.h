#pragma once
// What a simulated reader is: its name, its capabilities, its keys and its card
// deck. Built-in readers need no file; a services file may add or override them.

#include "ReaderSource.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::readers {

// One card as encoded on the stripe: the characters between the sentinels of
// each track (track 4 is JIS-II). An empty string means the track is blank.
struct Card {
    std::string name;
    std::array<std::string, 4> tracks;
};

// A simulated reader: what its service reports (the capabilities), plus its
// keys and its deck.
struct ReaderConfig : ReaderCapabilities {
    std::string bdkHex;        // 32 hex digits
    std::string initialKsnHex; // 20 hex digits

    std::vector<Card> deck;

    // A secure reader seals each track with its start and end sentinels, as
    // real secure readers do; off, it seals what the host is shown.
    bool sealSentinels = true;

    bool isSecure() const { return (capDataEncryption & ~0x1) != 0; }
};

} // namespace korvane::readers
