#include "ReaderSource.h"

#include "OposCodes.h"

namespace korvane::readers {

uint32_t readableTracks(const ReaderCapabilities& capabilities) {
    return (capabilities.capIso ? 0x7u : 0u) | (capabilities.capJisTwo ? 0x8u : 0u);
}

uint32_t goodTracks(const CardRead& read) {
    uint32_t good = 0;
    for (int t = 0; t < kTrackCount; ++t) {
        if ((read.tracksRead & (1u << t)) && read.errors[static_cast<size_t>(t)] == TrackError::None)
            good |= 1u << t;
    }
    return good;
}

void markNothingFound(CardRead& read, uint32_t requested) {
    if (read.failed)
        return;
    for (int t = 0; t < kTrackCount; ++t) {
        const auto i = static_cast<std::size_t>(t);
        if (read.errors[i] != TrackError::None || !read.tracks[i].empty())
            return;
    }
    read.tracksRead = requested;
    for (int t = 0; t < kTrackCount; ++t)
        read.errors[static_cast<std::size_t>(t)] =
            (requested & (1u << t)) ? TrackError::Start : TrackError::None;
}

HealthReport healthySimulated(int32_t level) {
    switch (level) {
    case opos_codes::OPOS_CH_INTERNAL:
        return {0, "Internal HCheck: Successful"};
    case opos_codes::OPOS_CH_EXTERNAL:
        return {0, "External HCheck: Successful"};
    default:
        return {0, "Interactive HCheck: Successful"};
    }
}

int32_t extendedCodeOf(TrackError error) {
    switch (error) {
    case TrackError::None:
        return 0;
    case TrackError::Start:
        return 201;
    case TrackError::End:
        return 202;
    case TrackError::Parity:
        return 203;
    case TrackError::Lrc:
        return 204;
    }
    return 0;
}

const char* swipeOutcomeText(SwipeOutcome outcome) {
    switch (outcome) {
    case SwipeOutcome::Queued:
        return "card read";
    case SwipeOutcome::NotEnabled:
        return "not read: the device is not enabled";
    case SwipeOutcome::NotAuthenticated:
        return "not read: the reader is not authenticated";
    case SwipeOutcome::NoSuchCard:
        return "no such card in the deck";
    case SwipeOutcome::KeysExhausted:
        return "failed: the reader's DUKPT counter is spent";
    case SwipeOutcome::Dropped:
        return "dropped: the queue of unread input is full";
    }
    return "";
}

} // namespace korvane::readers
