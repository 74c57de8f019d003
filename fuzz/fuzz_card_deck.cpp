// Card deck files: any bytes as a deck file.
#include "CardDeck.h"
#include "FuzzSupport.h"
#include "TrackFormat.h"

using namespace korvane::readers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = korvane::fuzz::writeScratch("deck.xml", data, size);
    std::vector<std::string> messages;
    const auto deck = loadDeckFile(path, messages);
    // Refused or accepted, never silently: a refusal says why, an accepted
    // deck holds only cards a reader can carry.
    FUZZ_CHECK(deck.has_value() != !messages.empty());
    if (deck) {
        FUZZ_CHECK(!deck->empty());
        for (const Card& card : *deck) {
            FUZZ_CHECK(!card.name.empty());
            bool anyTrack = false;
            for (int t = 0; t < kTrackCount; ++t) {
                FUZZ_CHECK(checkTrackContent(t, card.tracks[t]).empty());
                anyTrack = anyTrack || !card.tracks[t].empty();
            }
            FUZZ_CHECK(anyTrack);
        }
    }
    return 0;
}
