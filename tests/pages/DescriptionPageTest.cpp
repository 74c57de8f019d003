#include "FakePageHost.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace control::dispid;

QString fieldText(QWidget* page, int id) {
    return page->findChild<QLineEdit*>(QString::number(id))->text();
}

TEST(DescriptionPage, ReadsInOrderAndShowsValuesAsReceived) {
    FakePageHost host;
    auto& fake = host.fake();
    fake.setString(DeviceControlDescription, "Control \xC3\xA9");
    fake.setLong(DeviceControlVersion, -1013000);
    fake.setString(DeviceServiceDescription, "Service");
    fake.setLong(DeviceServiceVersion, 1013002);
    fake.setString(PhysicalDeviceDescription, "Reader, 3 tracks");
    fake.setString(PhysicalDeviceName, "SimMSR");
    SixPages pages(host);

    pages.description->refreshControlDescription();
    EXPECT_EQ(propertyReads(fake),
              (std::vector<control::DispId>{DeviceControlDescription, DeviceControlVersion}));
    // The service side stays empty until the first full refresh.
    EXPECT_TRUE(fieldText(pages.description, 1011).isEmpty());

    fake.clearCalls();
    pages.description->refreshServiceDescription();
    EXPECT_EQ(propertyReads(fake),
              (std::vector<control::DispId>{DeviceServiceDescription, DeviceServiceVersion,
                                            PhysicalDeviceDescription, PhysicalDeviceName}));

    EXPECT_EQ(fieldText(pages.description, 1038), QString::fromUtf8("Control \xC3\xA9"));
    EXPECT_EQ(fieldText(pages.description, 1010), "-1013000");
    EXPECT_EQ(fieldText(pages.description, 1011), "Service");
    EXPECT_EQ(fieldText(pages.description, 1012), "1013002");
    EXPECT_EQ(fieldText(pages.description, 1013), "Reader, 3 tracks");
    EXPECT_EQ(fieldText(pages.description, 1014), "SimMSR");
}

// The flag follows the latest read, in both directions.
TEST(DescriptionPage, ControlVersion19FlagFollowsTheLatestRead) {
    FakePageHost host;
    SixPages pages(host);
    const struct {
        int32_t version;
        bool flag;
    } reads[] = {{1009000, true},  {1013000, false}, {1009000, true},
                 {1008999, false}, {1009000, true},  {1009001, false}};
    for (const auto& read : reads) {
        host.fake().setLong(DeviceControlVersion, read.version);
        pages.description->refreshControlDescription();
        EXPECT_EQ(pages::controlVersion19Flag(), read.flag) << read.version;
    }
}

// A full refresh with a 1.9 control skips the track-writing reads, and the
// fields keep their (empty) text.
TEST(DescriptionPage, ControlVersion19SkipsTrackWritingFields) {
    FakePageHost host;
    auto& fake = host.fake();
    fake.setLong(DeviceControlVersion, 1009000);
    fake.setLong(EncodingMaxLength, 76);
    fake.setLong(TracksToWrite, 3);
    fake.setLong(CapWritableTracks, 7);
    SixPages pages(host);
    pages.refreshAll(false);
    for (control::DispId id : {EncodingMaxLength, TracksToWrite, CapWritableTracks}) {
        EXPECT_EQ(fake.countCalls(id, control::CallKind::PropertyGet), 0) << id;
    }
    EXPECT_TRUE(fieldText(pages.control, 1038).isEmpty());
    EXPECT_TRUE(fieldText(pages.control, 1039).isEmpty());
    EXPECT_TRUE(fieldText(pages.trackControl, 1204).isEmpty());

    fake.setLong(DeviceControlVersion, 1013000);
    pages.refreshAll(false);
    EXPECT_EQ(fieldText(pages.control, 1038), "76");
    EXPECT_EQ(fieldText(pages.control, 1039), "3");
    EXPECT_EQ(fieldText(pages.trackControl, 1204), "7");
    pages::setControlVersion19Flag(false);
}

} // namespace
} // namespace korvane::testing
