// The one refresh order over all pages, read from the call trace, and the
// 1.9 state that decides the track-writing reads.

#include "DescriptionPage.h"
#include "PageTestHost.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace control::dispid;
using pages::RefreshReason;
using Ids = std::vector<control::DispId>;

Ids joined(std::initializer_list<Ids> segments) {
    Ids all;
    for (const Ids& segment : segments)
        all.insert(all.end(), segment.begin(), segment.end());
    return all;
}

const Ids kIdentity{DeviceControlDescription, DeviceControlVersion};
const Ids kService{DeviceServiceDescription, DeviceServiceVersion, PhysicalDeviceDescription,
                   PhysicalDeviceName};
const Ids kControl{Claimed,           AutoDisable, DeviceEnabled, FreezeEvents, DataEventEnabled,
                   CapPowerReporting, PowerNotify, PowerState,    State,        DataCount,
                   CheckHealthText};
const Ids kTrackControl{CapISO,          CapJISOne,       CapJISTwo,         CapTransmitSentinels,
                        DecodeData,      ParseDecodeData, TransmitSentinels, ErrorReportingType,
                        BinaryConversion};
const Ids kTrackWriting{EncodingMaxLength, TracksToWrite, CapWritableTracks};
const Ids kCard{Track1Data,
                Track1DiscretionaryData,
                Track2Data,
                Track2DiscretionaryData,
                Track3Data,
                Track4Data,
                AccountNumber,
                ExpirationDate,
                FirstName,
                MiddleInitial,
                Surname,
                Title,
                Suffix,
                ServiceCode,
                CardType,
                CardTypeList,
                CardPropertyList,
                CapDataEncryption,
                DataEncryptionAlgorithm,
                AdditionalSecurityInformation,
                CapTrackDataMasking};
const Ids kEncryptedTracks{Track1EncryptedData,       Track2EncryptedData,
                           Track3EncryptedData,       Track4EncryptedData,
                           Track1EncryptedDataLength, Track2EncryptedDataLength,
                           Track3EncryptedDataLength, Track4EncryptedDataLength};
const Ids kAuthentication{CapDeviceAuthentication, DeviceAuthenticationProtocol,
                          DeviceAuthenticated};

struct OrderCase {
    const char* name;
    RefreshReason reason;
    int32_t controlVersion;
    Ids reads;
};

class PageSetReadOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PageSetReadOrder, FollowsTheTable) {
    const OrderCase& c = GetParam();
    PageTestHost host;
    host.fake.setLong(DeviceControlVersion, c.controlVersion);
    PageTabs tabs(host);
    Ids reads;
    host.control().setTraceHook([&](const control::CallRecord& record) {
        ASSERT_EQ(record.kind, control::CallKind::PropertyGet) << record.id;
        reads.push_back(record.id);
    });
    tabs.refresh(c.reason);
    EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PageSetReadOrder,
    ::testing::Values(
        OrderCase{"Update", RefreshReason::Update, 1013000,
                  joined({kIdentity, kService, kControl, kTrackControl, kTrackWriting, kCard,
                          kAuthentication})},
        OrderCase{"Input", RefreshReason::Input, 1013000,
                  joined({kIdentity, kService, kControl, kTrackControl, kTrackWriting, kCard,
                          kEncryptedTracks, kAuthentication})},
        OrderCase{"Release", RefreshReason::Release, 1013000,
                  joined({kIdentity, kService, kControl, kTrackControl, kTrackWriting, kCard,
                          kEncryptedTracks, kAuthentication})},
        // A 1.9 control has no track-writing members: the pass skips them.
        OrderCase{"Update19", RefreshReason::Update, 1009000,
                  joined({kIdentity, kService, kControl, kTrackControl, kCard, kAuthentication})},
        OrderCase{"Input19", RefreshReason::Input, 1009000,
                  joined({kIdentity, kService, kControl, kTrackControl, kCard, kEncryptedTracks,
                          kAuthentication})},
        OrderCase{"UpdateNear19", RefreshReason::Update, 1009001,
                  joined({kIdentity, kService, kControl, kTrackControl, kTrackWriting, kCard,
                          kAuthentication})},
        OrderCase{"Startup", RefreshReason::Startup, 1013000, joined({kIdentity, {State}})},
        OrderCase{"Closed", RefreshReason::Closed, 1013000, Ids{State}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return std::string(row.param.name); });

// The state follows the latest version read, in both directions; the pass
// that reads a 1.9 version already skips the track-writing reads.
TEST(PageSet, TrackWritingFollowsTheLatestVersionRead) {
    PageTestHost host;
    PageTabs tabs(host);
    EXPECT_FALSE(tabs.set().lacksTrackWriting()) << "nothing read yet";
    const struct {
        int32_t version;
        bool lacks;
    } reads[] = {{1009000, true},  {1013000, false}, {1009000, true},
                 {1008999, false}, {1009000, true},  {1009001, false}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.version);
        host.fake.setLong(DeviceControlVersion, read.version);
        host.fake.clearCalls();
        tabs.refresh(RefreshReason::Update);
        EXPECT_EQ(tabs.set().lacksTrackWriting(), read.lacks);
        EXPECT_EQ(host.fake.countCalls(EncodingMaxLength, control::CallKind::PropertyGet),
                  read.lacks ? 0 : 1);
    }
    // Closed reads no version: the state stays.
    tabs.refresh(RefreshReason::Closed);
    EXPECT_FALSE(tabs.set().lacksTrackWriting());
}

} // namespace
} // namespace korvane::testing
