// The common device model of the stand-in control: states, result codes,
// claim and enable rules, property checks.

#include "OposTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane::opos::testing {
namespace {

// Checks the common device model through the typed wrapper msr and, where a raw call is needed,
// through the control's invoke with a CallKind and Args. Tests cover what a closed control
// answers, how Open resolves names and sets defaults, the Open, Claim, enable order that methods
// need, CheckHealth levels, and the range checks on property writes. Setters return nothing, so
// each outcome is read back through GetResultCode. Copied catalogs let one test give readers their
// own control versions.
TEST(ControlState, ClosedDeviceAnswersEveryGetAndRefusesTheRest) {
    Device d;
    // What the console reads at start-up, before any Open.
    EXPECT_EQ(d.msr.GetState(), OPOS_S_CLOSED);
    EXPECT_EQ(d.msr.GetDeviceControlVersion(), 1013000);
    EXPECT_FALSE(d.msr.GetDeviceControlDescription().empty());
    // Everything else answers the empty value of its type from the operation
    // table, after a session too (no service defaults leak out).
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    ASSERT_EQ(d.msr.Close(), OPOS_SUCCESS);
    // These five answer their own values even while closed; every other getter in the table must
    // give zero and an empty string.
    const std::set<DispId> own = {dispid::State, dispid::ResultCode, dispid::ResultCodeExtended,
                                  dispid::DeviceControlVersion, dispid::DeviceControlDescription};
    for (const auto& row : control::operationTable()) {
        // Rows with no getter are skipped; the rest are invoked directly as a property get with no
        // arguments.
        if (!row.get)
            continue;
        Args none;
        const auto value = d.control->invoke(row.id, control::CallKind::PropertyGet, none);
        EXPECT_EQ(value.type(), row.type) << row.name;
        if (own.count(row.id) == 0) {
            EXPECT_EQ(value.toLong(), 0) << row.name;
            EXPECT_EQ(value.toString(), u"") << row.name;
        }
    }
    // After Close, methods return OPOS_E_CLOSED and property writes set it as the result code.
    EXPECT_EQ(d.msr.Claim(100), OPOS_E_CLOSED);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED);
    EXPECT_EQ(d.msr.Close(), OPOS_E_CLOSED);
    EXPECT_EQ(d.msr.CheckHealth(1), OPOS_E_CLOSED);
    d.msr.SetDeviceEnabled(true);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED);
    d.msr.SetTracksToRead(3);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED);
    // Close also detaches the simulated reader, so current() is null.
    EXPECT_EQ(d.simulated->current(), nullptr);
}

TEST(ControlState, OpenResolvesNamesAndSetsTheDocumentedDefaults) {
    Device d;
    EXPECT_EQ(d.msr.Open("NoSuchReader"), OPOS_E_NOEXIST);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_CLOSED) << "a closed device reads closed";
    EXPECT_EQ(d.msr.Open("Invalid Name"), OPOS_E_NOEXIST);
    // After two refused names, lower-case "simmsr" still opens SimMSR, and a second Open on an
    // open control is refused.
    EXPECT_EQ(d.msr.Open("simmsr"), OPOS_SUCCESS) << "logical names ignore case";
    EXPECT_EQ(d.msr.Open("SimMSR"), OPOS_E_ILLEGAL) << "second Open";
    EXPECT_EQ(d.msr.GetState(), OPOS_S_IDLE);
    EXPECT_TRUE(d.msr.GetDecodeData());
    EXPECT_TRUE(d.msr.GetParseDecodeData());
    EXPECT_FALSE(d.msr.GetTransmitSentinels());
    EXPECT_EQ(d.msr.GetTracksToRead(), 7);
    EXPECT_EQ(d.msr.GetErrorReportingType(), 0);
    EXPECT_EQ(d.msr.GetDeviceControlVersion(), 1013000);
    EXPECT_EQ(d.msr.GetPhysicalDeviceName(), "SimMSR");
    EXPECT_FALSE(d.msr.GetClaimed());
    EXPECT_FALSE(d.msr.GetDataEventEnabled());
    EXPECT_EQ(d.msr.GetDataEncryptionAlgorithm(), MSR_DE_NONE);
    ASSERT_NE(d.simulated->current(), nullptr);
    EXPECT_EQ(d.msr.Close(), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetState(), OPOS_S_CLOSED);
    EXPECT_EQ(d.simulated->current(), nullptr);
}

TEST(ControlState, EnablingNeedsTheClaimAndReleaseUndoesIt) {
    Device d;
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    d.msr.SetDeviceEnabled(true);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_NOTCLAIMED);
    EXPECT_FALSE(d.msr.GetDeviceEnabled());
    EXPECT_EQ(d.msr.Release(), OPOS_E_ILLEGAL) << "release without a claim";
    EXPECT_EQ(d.msr.CheckHealth(1), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(d.msr.ClearInput(), OPOS_E_NOTCLAIMED);
    // Claim(-2) is refused with OPOS_E_ILLEGAL, while a repeated Claim by the holder succeeds.
    EXPECT_EQ(d.msr.Claim(-2), OPOS_E_ILLEGAL);
    EXPECT_EQ(d.msr.Claim(100), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.Claim(100), OPOS_SUCCESS) << "claiming again is fine";
    EXPECT_TRUE(d.msr.GetClaimed());
    // CheckHealth needs the claim and then the enable: claimed but disabled gives OPOS_E_DISABLED,
    // unclaimed gives OPOS_E_NOTCLAIMED.
    EXPECT_EQ(d.msr.CheckHealth(1), OPOS_E_DISABLED);
    d.msr.SetDeviceEnabled(true);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_SUCCESS);
    EXPECT_TRUE(d.msr.GetDeviceEnabled());
    EXPECT_EQ(d.msr.Release(), OPOS_SUCCESS);
    EXPECT_FALSE(d.msr.GetClaimed());
    EXPECT_FALSE(d.msr.GetDeviceEnabled());
    // Close releases what it must: another control can claim at once.
    ASSERT_EQ(d.msr.Claim(0), OPOS_SUCCESS);
    Device other;
    ASSERT_EQ(other.msr.Open("SimMSR"), OPOS_SUCCESS);
    // While d holds the claim, a second control's Claim(0) times out at once.
    EXPECT_EQ(other.msr.Claim(0), OPOS_E_TIMEOUT);
    ASSERT_EQ(d.msr.Close(), OPOS_SUCCESS);
    EXPECT_EQ(other.msr.Claim(0), OPOS_SUCCESS);
}

TEST(ControlState, CheckHealthLevelsAndText) {
    Device d;
    d.ready();
    // Levels 1 to 3 succeed, each with its own CheckHealthText; level 4 is refused.
    const std::pair<int32_t, std::string> levels[] = {{1, "Internal HCheck: Successful"},
                                                      {2, "External HCheck: Successful"},
                                                      {3, "Interactive HCheck: Successful"}};
    for (const auto& [level, text] : levels) {
        EXPECT_EQ(d.msr.CheckHealth(level), OPOS_SUCCESS);
        EXPECT_EQ(d.msr.GetCheckHealthText(), text);
    }
    EXPECT_EQ(d.msr.CheckHealth(4), OPOS_E_ILLEGAL);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_ILLEGAL);
}

// A named property write and the result code expected right after it.
struct PutCase {
    const char* name;
    std::function<void(control::COPOSMSR1&)> put;
    int32_t expected;
};

TEST(ControlState, PropertyWritesAreCheckedAndSetResultCode) {
    using B = control::COPOSMSR1;
    // Cases run in order on one open, unclaimed SimMSR, so accepted writes stay in effect:
    // TracksToRead refuses 0 and 16 and takes 15, ErrorReportingType takes 1 but not 2, and
    // BinaryConversion takes 2 but not -1 or 3. Both DataEncryptionAlgorithm writes are refused,
    // one for a plain reader and one for the missing claim.
    const PutCase cases[] = {
        {"TracksToRead 0", [](B& b) { b.SetTracksToRead(0); }, OPOS_E_ILLEGAL},
        {"TracksToRead 16", [](B& b) { b.SetTracksToRead(16); }, OPOS_E_ILLEGAL},
        {"TracksToRead 15", [](B& b) { b.SetTracksToRead(15); }, OPOS_SUCCESS},
        {"ErrorReportingType 2", [](B& b) { b.SetErrorReportingType(2); }, OPOS_E_ILLEGAL},
        {"ErrorReportingType 1", [](B& b) { b.SetErrorReportingType(1); }, OPOS_SUCCESS},
        {"BinaryConversion 3", [](B& b) { b.SetBinaryConversion(3); }, OPOS_E_ILLEGAL},
        {"BinaryConversion -1", [](B& b) { b.SetBinaryConversion(-1); }, OPOS_E_ILLEGAL},
        {"BinaryConversion 2", [](B& b) { b.SetBinaryConversion(2); }, OPOS_SUCCESS},
        {"DataEncryptionAlgorithm 2 on a plain reader",
         [](B& b) { b.SetDataEncryptionAlgorithm(2); }, OPOS_E_ILLEGAL},
        {"DataEncryptionAlgorithm 1 before Claim", [](B& b) { b.SetDataEncryptionAlgorithm(1); },
         OPOS_E_ILLEGAL},
        {"TransmitSentinels", [](B& b) { b.SetTransmitSentinels(true); }, OPOS_SUCCESS},
    };
    Device d;
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    for (const auto& c : cases) {
        c.put(d.msr);
        EXPECT_EQ(d.msr.GetResultCode(), c.expected) << c.name;
    }
    EXPECT_EQ(d.msr.GetTracksToRead(), 15) << "refused values change nothing";
    // Read-only properties refuse a put.
    Args args{control::Value::fromLong(5)};
    // DataCount is read-only: a put through invoke is refused with OPOS_E_ILLEGAL and the count
    // stays 0.
    d.control->invoke(dispid::DataCount, control::CallKind::PropertyPut, args);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_ILLEGAL);
    EXPECT_EQ(d.msr.GetDataCount(), 0);
}

TEST(ControlState, DecodeAndParseSettingsFollowEachOther) {
    Device d;
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    // DecodeData and ParseDecodeData are linked both ways: turning decoding off turns parsing off,
    // and turning parsing on turns decoding back on.
    d.msr.SetDecodeData(false);
    EXPECT_FALSE(d.msr.GetParseDecodeData()) << "no parsing without decoding";
    d.msr.SetParseDecodeData(true);
    EXPECT_TRUE(d.msr.GetDecodeData()) << "parsing forces decoding";
}

TEST(ControlState, ConfiguredControlVersionsAnswerBeforeAndAfterOpen) {
    ReaderCatalog catalog = builtinCatalog();
    // The catalog-wide version answers while closed and for readers without their own; OldMSR's
    // version answers only while OldMSR is open.
    catalog.controlVersion = 1009000;
    ReaderConfig old = catalog.readers[0];
    old.name = "OldMSR";
    old.controlVersion = 1012000;
    catalog.readers.push_back(old);
    Device d(catalog);
    EXPECT_EQ(d.msr.GetDeviceControlVersion(), 1009000);
    ASSERT_EQ(d.msr.Open("OldMSR"), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetDeviceControlVersion(), 1012000);
    ASSERT_EQ(d.msr.Close(), OPOS_SUCCESS);
    ASSERT_EQ(d.msr.Open("SimMSR"), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.GetDeviceControlVersion(), 1009000);
}

} // namespace
} // namespace korvane::opos::testing
