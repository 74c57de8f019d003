// Bad swipes: ErrorEvent loci, default responses, the response acted on, and
// card- or track-level extended codes.

#include "OposTestSupport.h"

#include <gtest/gtest.h>

namespace korvane::opos::testing {
namespace {

// Drives bad swipes through the simulated reader and checks the ErrorEvent each produces, the
// state around it, and what each error response does to queued data. onTrack builds a TrackErrors
// with one failed track, numbered from 1, and answerErrors installs a sink handler that overwrites
// the response argument of each ErrorEvent. ErrorEvent longs are compared as {ResultCode,
// ResultCodeExtended, ErrorLocus, ErrorResponse}, so the handler's write to the fourth argument is
// the response the control then acts on. Tests install the handler before re-enabling data events,
// since delivery happens only from the event loop after that.
TrackErrors onTrack(int track, TrackError error) {
    TrackErrors e;
    e.tracks[static_cast<size_t>(track - 1)] = error;
    return e;
}

// Answers every ErrorEvent with the given response (0: leave the default).
void answerErrors(Device& d, int32_t response) {
    // Index 3 is the ErrorResponse argument, written through its reference so the control sees the
    // new value once the handler returns.
    d.sink.handler = [response](DispId id, Args& p) {
        if (id == dispid::ErrorEvent && response != 0)
            *p[3].longRef() = response;
    };
}

TEST(ControlErrors, CardLevelReportsTheFirstBadTrack) {
    // Each TrackError kind and the extended code it must produce: Start 201, End 202, Parity 203,
    // Lrc 204.
    const std::pair<TrackError, int32_t> kinds[] = {{TrackError::Start, 201},
                                                    {TrackError::End, 202},
                                                    {TrackError::Parity, 203},
                                                    {TrackError::Lrc, 204}};
    for (const auto& [error, code] : kinds) {
        Device d;
        d.ready();
        TrackErrors errors = onTrack(2, error);
        // Two bad tracks, 2 and 3; the extended code must be track 2's, and a card-level error
        // leaves no data queued.
        errors.tracks[2] = TrackError::Start; // track 3: the first bad one is track 2
        EXPECT_EQ(d.reader().badSwipe(errors), SwipeOutcome::Queued);
        EXPECT_EQ(d.msr.GetState(), OPOS_S_ERROR);
        EXPECT_EQ(d.msr.GetDataCount(), 0) << "a bad card queues no data";
        ASSERT_TRUE(d.waitForEvents(1));
        const auto& e = d.sink.events[0];
        EXPECT_EQ(e.id, dispid::ErrorEvent);
        // With no handler the default is OPOS_ER_CLEAR at locus OPOS_EL_INPUT, and acting on it
        // returns the state to idle.
        EXPECT_EQ(e.longs,
                  (std::vector<int32_t>{OPOS_E_EXTENDED, code, OPOS_EL_INPUT, OPOS_ER_CLEAR}));
        EXPECT_EQ(d.msr.GetState(), OPOS_S_IDLE) << "the default clear ends the error state";
    }
}

TEST(ControlErrors, TrackLevelPacksOneCodePerTrackAndHandsOverGoodTracks) {
    Device d;
    d.ready();
    d.msr.SetErrorReportingType(MSR_ERT_TRACK);
    d.msr.SetTracksToRead(15);
    TrackErrors errors = onTrack(2, TrackError::Parity);
    errors.tracks[3] = TrackError::Lrc;
    d.reader().badSwipe(errors);
    ASSERT_TRUE(d.waitForEvents(1));
    // One byte per track: track 1 read well so bits 0-7 stay 0, track 2's parity code 203 is in
    // bits 8-15, track 3 is 0, and track 4's LRC code 204 is in bits 24-31. TracksToRead 15
    // includes track 4, so its error counts.
    const int32_t packed = static_cast<int32_t>((203u << 8) | (204u << 24));
    EXPECT_EQ(d.sink.events[0].longs[1], packed);
    // Under per-track reporting the good track 1 is still handed over while the failed track 2
    // reads empty.
    EXPECT_EQ(d.msr.GetTrack1Data(), "B4111111111111111^TEST/CARD^3012101123400000000");
    EXPECT_EQ(d.msr.GetTrack2Data(), "");
}

TEST(ControlErrors, ErrorsOnTracksNotReadAreIgnored) {
    Device d;
    d.ready();
    d.msr.SetTracksToRead(MSR_TR_1);
    // Only track 1 is read, so the parity error on track 2 is ignored and the swipe yields a data
    // event.
    d.reader().badSwipe(onTrack(2, TrackError::Parity));
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.sink.events[0].id, dispid::DataEvent);
}

TEST(ControlErrors, NothingEncodedOnTheTracksReadIsAStartSentinelError) {
    Device d;
    d.ready();
    // With the default tracks to read, a card with nothing on them fails as a start sentinel
    // error, extended code 201.
    d.reader().swipe("JIS-II test card"); // tracks 1 to 3 blank
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.sink.events[0].id, dispid::ErrorEvent);
    EXPECT_EQ(d.sink.events[0].longs[1], 201);
}

// Data waiting when the error happens: an EL_INPUT_DATA report goes first,
// then (on continue) the data, then the EL_INPUT report.
TEST(ControlErrors, ContinueInputDeliversQueuedDataThenReportsAgain) {
    Device d;
    d.ready();
    // Data events off so the good card is still queued when the error arrives; the error state is
    // entered within the badSwipe call.
    d.msr.SetDataEventEnabled(false);
    d.reader().swipe(0);
    d.reader().badSwipe(onTrack(1, TrackError::End));
    EXPECT_EQ(d.msr.GetState(), OPOS_S_ERROR);
    answerErrors(d, 0); // keep the default: continue input
    d.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(d.waitForEvents(2));
    EXPECT_EQ(
        d.sink.events[0].longs,
        (std::vector<int32_t>{OPOS_E_EXTENDED, 202, OPOS_EL_INPUT_DATA, OPOS_ER_CONTINUEINPUT}));
    EXPECT_EQ(d.sink.events[1].id, dispid::DataEvent);
    EXPECT_EQ(d.msr.GetState(), OPOS_S_ERROR) << "still in error until the input report";
    // The data event cleared DataEventEnabled again, and the EL_INPUT report waits for it the way
    // data does.
    d.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(d.waitForEvents(3));
    EXPECT_EQ(d.sink.events[2].longs[2], OPOS_EL_INPUT);
    EXPECT_EQ(d.msr.GetState(), OPOS_S_IDLE);
}

TEST(ControlErrors, ClearAtInputDataDropsEverything) {
    Device d;
    d.ready();
    d.msr.SetDataEventEnabled(false);
    d.reader().swipe(0);
    d.reader().swipe(1);
    d.reader().badSwipe(onTrack(1, TrackError::Start));
    // Clearing at the EL_INPUT_DATA report drops both queued cards and the error, so a second
    // enable delivers nothing more and the state is idle.
    answerErrors(d, OPOS_ER_CLEAR);
    d.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(d.waitForEvents(1));
    d.msr.SetDataEventEnabled(true);
    d.settle();
    EXPECT_EQ(d.sink.events.size(), 1u);
    EXPECT_EQ(d.msr.GetDataCount(), 0);
    EXPECT_EQ(d.msr.GetState(), OPOS_S_IDLE);
}

TEST(ControlErrors, RetryAtInputReadsAgainFromAnEmptyQueue) {
    Device d;
    d.ready();
    // Retry at EL_INPUT: the bad card is dropped, the state returns to idle, and a later good
    // swipe is read as usual once data events are enabled.
    answerErrors(d, OPOS_ER_RETRY);
    d.reader().badSwipe(onTrack(1, TrackError::Parity));
    ASSERT_TRUE(d.waitForEvents(1));
    d.settle();
    EXPECT_EQ(d.msr.GetState(), OPOS_S_IDLE);
    d.msr.SetDataEventEnabled(true);
    d.reader().swipe(0);
    ASSERT_TRUE(d.waitForEvents(2));
    EXPECT_EQ(d.sink.events[1].id, dispid::DataEvent);
}

TEST(ControlErrors, ReleaseDropsPendingInput) {
    Device d;
    d.ready();
    d.msr.SetDataEventEnabled(false);
    d.reader().badSwipe(onTrack(1, TrackError::Parity));
    // Release while an error is pending ends the error state at once and drops its report, so
    // nothing arrives after data events are enabled.
    EXPECT_EQ(d.msr.Release(), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetState(), OPOS_S_IDLE);
    d.msr.SetDataEventEnabled(true);
    d.settle();
    EXPECT_TRUE(d.sink.events.empty());
}

} // namespace
} // namespace korvane::opos::testing
