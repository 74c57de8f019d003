// Rules of a conforming UnifiedPOS MSR that a tester relies on: where the
// encryption algorithm may change, power reporting, per-track error data, card
// types and properties, AutoDisable, what Release drops, and what a closed
// control answers.

#include "OposTestSupport.h"

#include <gtest/gtest.h>

namespace korvane::opos::testing {
namespace {

// Checks the UnifiedPOS MSR rules each test names against the simulated readers of builtinCatalog,
// through a Device that holds the control wrapper msr, the simulated reader reached by reader(),
// and an event sink. Most tests call ready(), then drive the reader with swipe, badSwipe or raised
// status codes, and run the event loop with waitForEvents or settle so queued events reach the
// sink before properties are read. Some tests copy the catalog and change one reader's
// configuration before building the Device, so the change is in force from Open onward.
TEST(Conformance, EncryptionAlgorithmChangesOnlyBetweenClaimAndEnable) {
    Device d;
    ASSERT_EQ(d.msr.Open("SimSecureAES"), OPOS_SUCCESS);
    // Open but not claimed: the write is refused with OPOS_E_ILLEGAL even for MSR_DE_NONE, so the
    // check is on the device state and not on the value.
    d.msr.SetDataEncryptionAlgorithm(MSR_DE_NONE);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_ILLEGAL) << "open, not claimed";
    ASSERT_EQ(d.msr.Claim(100), OPOS_SUCCESS);
    d.msr.SetDataEncryptionAlgorithm(MSR_DE_NONE);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_SUCCESS) << "claimed, not enabled";
    // This write is not checked directly; reading back MSR_DE_AES_DUKPT after the refused write
    // below shows it was accepted.
    d.msr.SetDataEncryptionAlgorithm(MSR_DE_AES_DUKPT);
    d.msr.SetDeviceEnabled(true);
    // Once enabled, even a change back to none is refused and the algorithm chosen while claimed
    // is kept.
    d.msr.SetDataEncryptionAlgorithm(MSR_DE_NONE);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_ILLEGAL) << "enabled";
    EXPECT_EQ(d.msr.GetDataEncryptionAlgorithm(), MSR_DE_AES_DUKPT) << "the old value stays";
    d.msr.SetDataEventEnabled(true);
    d.reader().swipe(0);
    ASSERT_TRUE(d.waitForEvents(1));
    // With AES DUKPT in force, the swipe fills AdditionalSecurityInformation; the test compares it
    // with the fixed value the simulated secure reader gives for card 0.
    EXPECT_EQ(d.msr.GetAdditionalSecurityInformation(), "629949012C0000000001");
}

// One row of the power table: the reader's configured capability and starting PowerNotify, the
// status codes the simulated reader raises, the codes the sink must receive in order, and the
// PowerState expected at the end.
struct PowerCase {
    const char* what;
    int32_t capPowerReporting;
    int32_t powerNotify; // what the reader starts with
    std::vector<int32_t> raised;
    std::vector<int32_t> delivered; // status events, enabling included
    int32_t powerState;             // after the events
};

class PowerReporting : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerReporting, OnlyWhatTheReaderReportsAndOnlyWhileNotificationIsOn) {
    const PowerCase& c = GetParam();
    ReaderCatalog catalog = builtinCatalog();
    // The power settings go into the catalog before the Device is built, so they are reader
    // configuration rather than a later property write.
    catalog.readers[0].capPowerReporting = c.capPowerReporting;
    catalog.readers[0].initialPowerNotify = c.powerNotify;
    Device d(catalog);
    // Enabling inside ready() is itself a power event: where reporting is on, the first delivered
    // code, 2001 in the table, comes from here and not from raised.
    d.ready();
    for (int32_t code : c.raised)
        d.reader().raiseStatusUpdate(code);
    d.settle();
    d.settle();
    std::vector<int32_t> delivered;
    // Every event in the sink is taken as a status event, and its first long is compared as the
    // status code.
    for (const auto& e : d.sink.events)
        delivered.push_back(e.longs.at(0));
    EXPECT_EQ(delivered, c.delivered) << c.what;
    EXPECT_EQ(d.msr.GetPowerState(), c.powerState) << c.what;
}

// Standard case traced: enabling yields 2001, the raised 2002 and 2003 are dropped because
// standard reporting passes only online and off/offline, 2004 is delivered, so the list is {2001,
// 2004} and PowerState ends at OFF_OFFLINE. Advanced passes every code. With PowerNotify disabled,
// or no reporting capability, nothing is delivered and the state stays unknown.
INSTANTIATE_TEST_SUITE_P(
    Conformance, PowerReporting,
    ::testing::Values(PowerCase{"notification off: nothing, state unknown",
                                OPOS_PR_STANDARD,
                                OPOS_PN_DISABLED,
                                {2001, 2004},
                                {},
                                OPOS_PS_UNKNOWN},
                      PowerCase{"standard: online on enable, then online and off/offline only",
                                OPOS_PR_STANDARD,
                                OPOS_PN_ENABLED,
                                {2002, 2003, 2004},
                                {2001, 2004},
                                OPOS_PS_OFF_OFFLINE},
                      PowerCase{"advanced: every power state",
                                OPOS_PR_ADVANCED,
                                OPOS_PN_ENABLED,
                                {2002, 2003},
                                {2001, 2002, 2003},
                                OPOS_PS_OFFLINE},
                      PowerCase{"no power reporting: the setting is ignored",
                                OPOS_PR_NONE,
                                OPOS_PN_ENABLED,
                                {2001},
                                {},
                                OPOS_PS_UNKNOWN}));

// Per-track reporting where tracks 1 to 3, the default TracksToRead, all fail and track 4's entry
// is None: the error event is delivered and the earlier good card's properties are emptied, not
// kept.
TEST(Conformance, PerTrackErrorsEmptyEveryFailedTrack) {
    Device d;
    d.ready();
    d.msr.SetErrorReportingType(MSR_ERT_TRACK);
    d.reader().swipe(0);
    ASSERT_TRUE(d.waitForEvents(1));
    ASSERT_FALSE(d.msr.GetTrack1Data().empty());
    // Re-armed because delivering the first card cleared DataEventEnabled.
    d.msr.SetDataEventEnabled(true);
    TrackErrors all;
    all.tracks = {TrackError::Parity, TrackError::Lrc, TrackError::Start, TrackError::None};
    d.reader().badSwipe(all);
    ASSERT_TRUE(d.waitForEvents(2));
    EXPECT_EQ(d.sink.events[1].id, dispid::ErrorEvent);
    EXPECT_EQ(d.msr.GetTrack1Data(), "") << "no track read well: the last card is gone";
    EXPECT_EQ(d.msr.GetTrack2Data(), "");
    EXPECT_EQ(d.msr.GetAccountNumber(), "");
}

// Before any swipe a defined name succeeds and empties the out value, so "untouched" must become
// empty; an unknown name is refused with OPOS_E_ILLEGAL.
TEST(Conformance, CardPropertiesAndTypes) {
    Device d;
    d.ready();
    EXPECT_EQ(d.msr.GetCardTypeList(), "BANK");
    std::string value = "untouched";
    EXPECT_EQ(d.msr.retrieveCardProperty("AccountNumber", value), OPOS_SUCCESS)
        << "a defined name before any card";
    EXPECT_EQ(value, "");
    EXPECT_EQ(d.msr.retrieveCardProperty("NoSuchProperty", value), OPOS_E_ILLEGAL);
    d.reader().swipe(0);
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.msr.GetCardType(), "BANK");
    EXPECT_EQ(d.msr.retrieveCardProperty("AccountNumber", value), OPOS_SUCCESS);
    EXPECT_EQ(value, "4111111111111111");
}

// AutoDisable acts within the swipe call: GetDeviceEnabled is already false when a good swipe
// returns, before any delivery, while a bad swipe leaves the device enabled.
TEST(Conformance, AutoDisableOnDataNotOnErrors) {
    Device d;
    d.ready();
    d.msr.SetAutoDisable(true);
    TrackErrors bad;
    bad.tracks[0] = TrackError::Parity;
    EXPECT_EQ(d.reader().badSwipe(bad), SwipeOutcome::Queued);
    EXPECT_TRUE(d.msr.GetDeviceEnabled()) << "an error does not disable";
    EXPECT_EQ(d.reader().swipe(0), SwipeOutcome::Queued);
    EXPECT_FALSE(d.msr.GetDeviceEnabled());
}

// FreezeEvents holds a data, a status and a DirectIO event; Release must discard all three, so
// unfreezing and settling delivers nothing and DataCount is zero.
TEST(Conformance, ReleaseDropsEverythingStillHeld) {
    Device d;
    d.ready();
    d.msr.SetFreezeEvents(true);
    d.reader().swipe(0);
    d.reader().raiseStatusUpdate(42);
    d.reader().raiseDirectIO(1, 2, "held");
    ASSERT_EQ(d.msr.Release(), OPOS_SUCCESS);
    d.msr.SetFreezeEvents(false);
    d.settle();
    EXPECT_TRUE(d.sink.events.empty());
    EXPECT_EQ(d.msr.GetDataCount(), 0);
}

// GetResultCode reads OPOS_E_CLOSED before Open, after a failed Open and after Close; once closed,
// getters give empty values (false, 0) instead of the defaults Open set, while State and
// DeviceControlVersion keep answering.
TEST(Conformance, AClosedControlReadsClosed) {
    Device d;
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED) << "before any Open";
    EXPECT_EQ(d.msr.Open("NoSuchReader"), OPOS_E_NOEXIST);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED) << "after a failed Open";
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_SUCCESS);
    EXPECT_TRUE(d.msr.GetDecodeData());
    ASSERT_EQ(d.msr.Close(), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED) << "after Close";
    EXPECT_FALSE(d.msr.GetDecodeData()) << "no service default while closed";
    EXPECT_EQ(d.msr.GetTracksToRead(), 0);
    EXPECT_EQ(d.msr.GetPowerState(), 0);
    EXPECT_EQ(d.msr.GetState(), OPOS_S_CLOSED);
    EXPECT_EQ(d.msr.GetDeviceControlVersion(), 1013000);
}

// The same swipe runs twice with sealSentinels set either way on catalog reader 1 before
// SimSecureTDES is opened. Sealing the sentinels adds their two characters to each encrypted
// length: 47 + 2 = 49 for track 1 and 28 + 2 = 30 for track 2.
TEST(Conformance, SecureReadersSealTheSentinelsUnlessConfiguredOtherwise) {
    for (const bool sentinels : {true, false}) {
        SCOPED_TRACE(sentinels ? "sealing sentinels" : "sealing what the host sees");
        ReaderCatalog catalog = builtinCatalog();
        catalog.readers[1].sealSentinels = sentinels;
        Device d(catalog);
        d.ready("SimSecureTDES");
        d.reader().swipe(0);
        ASSERT_TRUE(d.waitForEvents(1));
        // Track 1 has 47 characters between its sentinels.
        EXPECT_EQ(d.msr.GetTrack1EncryptedDataLength(), sentinels ? 49 : 47);
        EXPECT_EQ(d.msr.GetTrack2EncryptedDataLength(), sentinels ? 30 : 28);
    }
}

} // namespace
} // namespace korvane::opos::testing
