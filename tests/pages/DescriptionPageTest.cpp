/*
 * Tests the description page's fields and the fields that depend on the control version. A Startup
 * refresh fills only the control-side fields, and an Update refresh also fills the service and
 * device fields. A control version of 1009000 keeps EncodingMaxLength, TracksToWrite and
 * CapWritableTracks empty, and they fill once a later version is reported.
 */
#include "DescriptionPage.h"
#include "ControlPage.h"
#include "PageTestHost.h"
#include "TrackControlPage.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace control::dispid;
using pages::RefreshReason;

// Reads a page's line edit by its numeric object name.
QString fieldText(QWidget* page, int id) {
    return page->findChild<QLineEdit*>(QString::number(id))->text();
}

TEST(DescriptionPage, ShowsValuesAsReceived) {
    PageTestHost host;
    auto& fake = host.fake;
    // The bytes must be decoded as UTF-8, as the expected value at 1038 shows.
    fake.setString(DeviceControlDescription, "Control \xC3\xA9");
    // A negative version is shown as a plain signed number.
    fake.setLong(DeviceControlVersion, -1013000);
    fake.setString(DeviceServiceDescription, "Service");
    fake.setLong(DeviceServiceVersion, 1013002);
    fake.setString(PhysicalDeviceDescription, "Reader, 3 tracks");
    fake.setString(PhysicalDeviceName, "SimMSR");
    PageTabs tabs(host);
    auto* page = tabs.page<pages::DescriptionPage>();

    tabs.refresh(RefreshReason::Startup);
    EXPECT_EQ(fieldText(page, 1038), QString::fromUtf8("Control \xC3\xA9"));
    EXPECT_EQ(fieldText(page, 1010), "-1013000");
    // The service side stays empty until the first full refresh.
    EXPECT_TRUE(fieldText(page, 1011).isEmpty());

    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(fieldText(page, 1011), "Service");
    EXPECT_EQ(fieldText(page, 1012), "1013002");
    EXPECT_EQ(fieldText(page, 1013), "Reader, 3 tracks");
    EXPECT_EQ(fieldText(page, 1014), "SimMSR");
}

// With a 1.9 control the track-writing fields keep their (empty) text.
TEST(DescriptionPage, ControlVersion19LeavesTrackWritingFieldsAlone) {
    PageTestHost host;
    auto& fake = host.fake;
    fake.setLong(DeviceControlVersion, 1009000);
    fake.setLong(EncodingMaxLength, 76);
    fake.setLong(TracksToWrite, 3);
    fake.setLong(CapWritableTracks, 7);
    PageTabs tabs(host);
    auto* control = tabs.page<pages::ControlPage>();
    auto* trackControl = tabs.page<pages::TrackControlPage>();
    tabs.refresh(RefreshReason::Update);
    // 1038 and 1039 hold EncodingMaxLength and TracksToWrite on the control page, and 1204 holds
    // CapWritableTracks on the track control page.
    EXPECT_TRUE(fieldText(control, 1038).isEmpty());
    EXPECT_TRUE(fieldText(control, 1039).isEmpty());
    EXPECT_TRUE(fieldText(trackControl, 1204).isEmpty());

    // The other values in the fake are unchanged, so only the version decides whether these fields
    // fill.
    fake.setLong(DeviceControlVersion, 1013000);
    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(fieldText(control, 1038), "76");
    EXPECT_EQ(fieldText(control, 1039), "3");
    EXPECT_EQ(fieldText(trackControl, 1204), "7");
}

} // namespace
} // namespace korvane::testing
