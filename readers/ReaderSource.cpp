#include "ReaderSource.h"

namespace korvane::readers {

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
