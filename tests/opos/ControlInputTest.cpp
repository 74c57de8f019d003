// The input model: data is queued only while enabled, delivered from the event
// loop while DataEventEnabled and not frozen, with the data properties filled
// just before delivery; and the MSR data settings.

#include "OposTestSupport.h"

#include <gtest/gtest.h>

namespace korvane::opos::testing {
namespace {

// Follows swipes from the simulated reader through the control's queue to the sink, checking when
// data is queued, when events are delivered, and what the data properties hold after delivery.
// Each test builds a Device, usually through ready(), swipes a card or raises a status or DirectIO
// event, and runs the event loop with waitForEvents or settle before reading properties. A card's
// DataEvent status packs the track 1 length into the low byte and the track 2 length into the next
// byte; for card 0 that is 47 and 28 characters, which kFirstCardStatus holds.
constexpr int32_t kFirstCardStatus = 47 | (28 << 8);

TEST(ControlInput, SwipeIsQueuedWhileEnabledAndDeliveredLater) {
    Device d;
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    ASSERT_EQ(d.msr.Claim(100), OPOS_SUCCESS);
    // Claimed but not enabled: the swipe is refused and nothing is queued.
    EXPECT_EQ(d.reader().swipe(0), SwipeOutcome::NotEnabled);
    d.msr.SetDeviceEnabled(true);
    EXPECT_EQ(d.reader().swipe(0), SwipeOutcome::Queued);
    EXPECT_EQ(d.msr.GetDataCount(), 1);
    // settle runs the event loop, but with DataEventEnabled false the card stays queued.
    d.settle();
    EXPECT_TRUE(d.sink.events.empty()) << "DataEventEnabled is still false";
    EXPECT_EQ(d.msr.GetTrack1Data(), "") << "properties are filled only at delivery";

    d.msr.SetDataEventEnabled(true);
    EXPECT_TRUE(d.sink.events.empty()) << "never inside the call that allowed it";
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.sink.events[0].id, dispid::DataEvent);
    EXPECT_EQ(d.sink.events[0].longs, std::vector<int32_t>{kFirstCardStatus});
    EXPECT_FALSE(d.msr.GetDataEventEnabled()) << "delivery clears DataEventEnabled";
    EXPECT_EQ(d.msr.GetDataCount(), 0);

    EXPECT_EQ(d.msr.GetTrack1Data(), "B4111111111111111^TEST/CARD^3012101123400000000");
    EXPECT_EQ(d.msr.GetTrack2Data(), "4111111111111111=30121011234");
    EXPECT_EQ(d.msr.GetTrack3Data(), "");
    EXPECT_EQ(d.msr.GetTrack4Data(), "");
    EXPECT_EQ(d.msr.GetAccountNumber(), "4111111111111111");
    EXPECT_EQ(d.msr.GetExpirationDate(), "3012");
    EXPECT_EQ(d.msr.GetServiceCode(), "101");
    EXPECT_EQ(d.msr.GetSurname(), "TEST");
    EXPECT_EQ(d.msr.GetFirstName(), "CARD");
    EXPECT_EQ(d.msr.GetTrack1DiscretionaryData(), "123400000000");
    EXPECT_EQ(d.msr.GetTrack2DiscretionaryData(), "1234");
    EXPECT_EQ(d.msr.GetCardType(), "BANK");
    EXPECT_EQ(d.msr.GetCardTypeList(), "BANK");

    std::string value;
    // retrieveCardProperty fills the value by name; an unknown name returns OPOS_E_ILLEGAL and
    // leaves the out value as it was.
    EXPECT_EQ(d.msr.retrieveCardProperty("Surname", value), OPOS_SUCCESS);
    EXPECT_EQ(value, "TEST");
    value = "kept";
    EXPECT_EQ(d.msr.retrieveCardProperty("NoSuchProperty", value), OPOS_E_ILLEGAL);
    EXPECT_EQ(value, "kept");

    // ClearInputProperties empties the delivered data properties and CardPropertyList.
    EXPECT_EQ(d.msr.ClearInputProperties(), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetTrack1Data(), "");
    EXPECT_EQ(d.msr.GetAccountNumber(), "");
    EXPECT_EQ(d.msr.GetCardPropertyList(), "");
}

TEST(ControlInput, EachDataEventWaitsForDataEventEnabled) {
    Device d;
    d.ready();
    d.msr.SetDataEventEnabled(false);
    d.reader().swipe(0);
    d.reader().swipe(1);
    EXPECT_EQ(d.msr.GetDataCount(), 2);
    // One enable delivers one card: the first arrives, DataEventEnabled is cleared again, and the
    // second waits with DataCount 1.
    d.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(d.waitForEvents(1));
    d.settle();
    EXPECT_EQ(d.sink.events.size(), 1u);
    EXPECT_EQ(d.msr.GetDataCount(), 1);
    EXPECT_EQ(d.msr.GetAccountNumber(), "4111111111111111");
    d.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(d.waitForEvents(2));
    // The second card's track 1 name supplies surname, suffix, first name, middle initial and
    // title, each parsed into its own property.
    EXPECT_EQ(d.msr.GetAccountNumber(), "5555555555554444");
    EXPECT_EQ(d.msr.GetSurname(), "PUBLIC");
    EXPECT_EQ(d.msr.GetSuffix(), "JR");
    EXPECT_EQ(d.msr.GetFirstName(), "JOHN");
    EXPECT_EQ(d.msr.GetMiddleInitial(), "Q");
    EXPECT_EQ(d.msr.GetTitle(), "MR");
}

// A status of the reader's own (not a power state, which needs PowerNotify).
constexpr int32_t kReaderStatus = 42;

TEST(ControlInput, FreezeEventsHoldsEveryEvent) {
    Device d;
    d.ready();
    d.msr.SetFreezeEvents(true);
    d.reader().swipe(0);
    // The raise calls return true when the event is accepted, frozen or not.
    EXPECT_TRUE(d.reader().raiseStatusUpdate(kReaderStatus));
    EXPECT_TRUE(d.reader().raiseDirectIO(7, 42, "hello"));
    d.settle();
    EXPECT_TRUE(d.sink.events.empty());
    d.msr.SetFreezeEvents(false);
    // Unfreezing releases the held events in the order they were raised: data, status, DirectIO.
    ASSERT_TRUE(d.waitForEvents(3));
    EXPECT_EQ(d.sink.events[0].id, dispid::DataEvent);
    EXPECT_EQ(d.sink.events[1].id, dispid::StatusUpdateEvent);
    EXPECT_EQ(d.sink.events[1].longs, std::vector<int32_t>{kReaderStatus});
    EXPECT_EQ(d.sink.events[2].id, dispid::DirectIOEvent);
    EXPECT_EQ(d.sink.events[2].longs, (std::vector<int32_t>{7, 42}));
    EXPECT_EQ(d.sink.events[2].text, u"hello");
}

TEST(ControlInput, StatusAndDirectIOEventsDoNotWaitForDataEventEnabled) {
    Device d;
    d.ready();
    d.msr.SetDataEventEnabled(false);
    d.reader().swipe(0);
    // Status events do not wait for DataEventEnabled, so the status arrives while the card stays
    // queued.
    d.reader().raiseStatusUpdate(kReaderStatus);
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.sink.events[0].id, dispid::StatusUpdateEvent);
    EXPECT_EQ(d.msr.GetDataCount(), 1);
    d.msr.SetDeviceEnabled(false);
    // Once the device is disabled, the reader refuses to raise a status and returns false.
    EXPECT_FALSE(d.reader().raiseStatusUpdate(kReaderStatus));
}

TEST(ControlInput, AutoDisableStopsReadingAfterOneCard) {
    Device d;
    d.ready();
    d.msr.SetAutoDisable(true);
    // AutoDisable disables the device within the first swipe call, so the next swipe is refused;
    // the card already queued is still delivered.
    EXPECT_EQ(d.reader().swipe(0), SwipeOutcome::Queued);
    EXPECT_FALSE(d.msr.GetDeviceEnabled());
    EXPECT_EQ(d.reader().swipe(1), SwipeOutcome::NotEnabled);
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.msr.GetDataCount(), 0);
}

TEST(ControlInput, ClearInputDropsQueuedData) {
    Device d;
    d.ready();
    d.msr.SetDataEventEnabled(false);
    d.reader().swipe(0);
    d.reader().swipe(0);
    // ClearInput empties the queue of both cards, so enabling data events afterwards delivers
    // nothing.
    EXPECT_EQ(d.msr.ClearInput(), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetDataCount(), 0);
    d.msr.SetDataEventEnabled(true);
    d.settle();
    EXPECT_TRUE(d.sink.events.empty());
}

// One swipe setup, TracksToRead, TransmitSentinels, DecodeData and BinaryConversion, with the
// track 1 and track 2 strings and the DataEvent status expected.
struct SettingsCase {
    const char* name;
    int32_t tracks;
    bool sentinels;
    bool decode;
    int32_t conversion;
    std::string track1;
    std::string track2;
    int32_t status;
};

TEST(ControlInput, TrackSettingsShapeTheDeliveredData) {
    const std::string t1 = "B4111111111111111^TEST/CARD^3012101123400000000";
    const std::string t2 = "4111111111111111=30121011234";
    std::string raw2;
    // Builds the undecoded track 2: each character, sentinels included, minus 0x30, so ';' becomes
    // 0x0B, digits 0 to 9, '=' 0x0D and '?' 0x0F.
    for (char c : ";" + t2 + "?")
        raw2 += static_cast<char>(c - 0x30);
    // Status follows the delivered lengths: sentinels add two to each track (49 and 30), and
    // TracksToRead 2 leaves track 1 out so its byte is 0. With nibble conversion the first card
    // bytes '4' (0x34) and '1' (0x31) become "34" and "31"; with decimal conversion they become
    // "052" and "049".
    const SettingsCase cases[] = {
        {"tracks 1 and 2", 3, false, true, 0, t1, t2, kFirstCardStatus},
        {"track 2 only", 2, false, true, 0, "", t2, 28 << 8},
        {"sentinels", 3, true, true, 0, "%" + t1 + "?", ";" + t2 + "?", 49 | (30 << 8)},
        {"raw track values", 2, true, false, 0, "", raw2, 30 << 8},
        {"nibble conversion", 2, false, true, 1, "", "3431", 28 << 8},
        {"decimal conversion", 2, false, true, 2, "", "052049", 28 << 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        d.ready();
        d.msr.SetTracksToRead(c.tracks);
        d.msr.SetTransmitSentinels(c.sentinels);
        d.msr.SetDecodeData(c.decode);
        d.msr.SetBinaryConversion(c.conversion);
        ASSERT_EQ(d.msr.GetResultCode(), OPOS_SUCCESS);
        d.reader().swipe(0);
        ASSERT_TRUE(d.waitForEvents(1));
        EXPECT_EQ(d.sink.events[0].longs[0], c.status);
        EXPECT_EQ(d.msr.GetTrack1Data(), c.track1);
        const std::string track2 = d.msr.GetTrack2Data();
        // With a conversion only the two converted card bytes are checked, as a prefix of the
        // result.
        if (c.conversion == 0) {
            EXPECT_EQ(track2, c.track2);
        } else {
            EXPECT_EQ(track2.substr(0, c.track2.size()), c.track2) << "first byte converted";
        }
        if (!c.decode) {
            EXPECT_EQ(d.msr.GetAccountNumber(), "") << "no parse of raw data";
        }
    }
}

TEST(ControlInput, JisTwoTrackIsReadWhenAsked) {
    Device d;
    d.ready();
    // 8 asks for the fourth track only, which holds the JIS-II text; with TransmitSentinels on, it
    // arrives wrapped in 0x7F bytes.
    d.msr.SetTracksToRead(8);
    d.msr.SetTransmitSentinels(true);
    d.reader().swipe("JIS-II test card");
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.msr.GetTrack4Data(), "\x7F"
                                     "KORVANE JIS-II TEST CARD 0001"
                                     "\x7F");
    // The JIS card matches no name in CardTypeList, which holds only "BANK", so CardType stays
    // empty; an unknown card name is refused by the reader with NoSuchCard.
    EXPECT_EQ(d.msr.GetCardType(), "") << "no type that CardTypeList does not name";
    EXPECT_EQ(d.reader().swipe("No such card"), SwipeOutcome::NoSuchCard);
}

// The console may run a modal loop inside its error handler: nothing else may
// be delivered until that handler returns, then the rest arrives in order.
TEST(ControlInput, NoEventWhileTheSinkIsStillHandlingOne) {
    Device d;
    d.ready();
    bool inHandler = false;
    bool overlapped = false;
    // Overlap is flagged if any event arrives while an ErrorEvent is still being handled; during
    // that handling the handler enables data events, raises a status and spins a nested loop where
    // a reentrant delivery could happen.
    d.sink.handler = [&](DispId id, Args&) {
        if (inHandler)
            overlapped = true;
        if (id == dispid::ErrorEvent) {
            inHandler = true;
            d.msr.SetDataEventEnabled(true);
            d.reader().raiseStatusUpdate(kReaderStatus);
            QTest::qWait(30); // a nested event loop, as a modal dialog runs one
            inHandler = false;
        }
    };
    TrackErrors errors;
    errors.tracks[0] = TrackError::Lrc;
    d.reader().badSwipe(errors);
    // The status raised inside the handler must arrive only after the handler returns, as the
    // second event.
    ASSERT_TRUE(d.waitForEvents(2));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(d.sink.events[0].id, dispid::ErrorEvent);
    EXPECT_EQ(d.sink.events[1].id, dispid::StatusUpdateEvent);
}

TEST(ControlInput, CloseInsideAHandlerIsSafe) {
    Device d;
    d.ready();
    // Each event handler closes the control; only the one data event is delivered and the state
    // ends closed.
    d.sink.handler = [&](DispId, Args&) { EXPECT_EQ(d.msr.Close(), OPOS_SUCCESS); };
    d.reader().swipe(0);
    ASSERT_TRUE(d.waitForEvents(1));
    d.settle();
    EXPECT_EQ(d.msr.GetState(), OPOS_S_CLOSED);
    EXPECT_EQ(d.sink.events.size(), 1u);
}

} // namespace
} // namespace korvane::opos::testing
