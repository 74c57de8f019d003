/*
 * Tests for the control page: its check boxes, the texts mapped from code values, and the
 * PowerNotify drop-down after each refresh. Clicking a box goes through the host's property
 * switch, which records a result line and refreshes unless the device reports closed. A code
 * outside the page's tables leaves the previous text unchanged, while the drop-down loses its
 * selection.
 */
#include "ControlPage.h"
#include "PageTestHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace control::dispid;
using opos_codes::OPOS_E_CLOSED;
using opos_codes::OPOS_E_ILLEGAL;
using pages::RefreshReason;

class ControlPageTest : public ::testing::Test {
protected:
    // Check boxes and edits are looked up by their numeric object name.
    QCheckBox* box(int id) { return page->findChild<QCheckBox*>(QString::number(id)); }
    QString text(int id) { return page->findChild<QLineEdit*>(QString::number(id))->text(); }
    QComboBox* powerNotify() { return page->findChild<QComboBox*>("1031"); }

    PageTestHost host;
    PageTabs tabs{host};
    pages::ControlPage* page = tabs.page<pages::ControlPage>();
};

TEST_F(ControlPageTest, ShowsValuesAndKeepsTextsForValuesOutsideTheTables) {
    auto& fake = host.fake;
    fake.setBool(Claimed, true);
    fake.setRawBool(AutoDisable, 1); // any nonzero counts as checked
    fake.setBool(DataEventEnabled, true);
    fake.setLong(CapPowerReporting, 2);
    fake.setLong(PowerNotify, 1);
    fake.setLong(PowerState, 2001);
    fake.setLong(State, 2);
    fake.setLong(DataCount, -3);
    fake.setString(CheckHealthText, "Internal HCheck: Successful");
    fake.setLong(EncodingMaxLength, 2147483647);
    tabs.refresh(RefreshReason::Update);
    EXPECT_TRUE(box(1011)->isChecked());
    EXPECT_TRUE(box(1010)->isChecked());
    EXPECT_FALSE(box(1013)->isChecked());
    EXPECT_TRUE(box(1012)->isChecked());
    // The expected texts are the page's exact strings for these codes.
    EXPECT_EQ(text(1035), "ADANCED");
    EXPECT_EQ(powerNotify()->currentText(), "ENABLED");
    EXPECT_EQ(text(1034), "ONLINE");
    EXPECT_EQ(text(1033), "IDLE");
    EXPECT_EQ(text(1036), "-3");
    EXPECT_EQ(text(1037), "Internal HCheck: Successful");
    EXPECT_EQ(text(1038), "2147483647");

    // None of these codes is in the tables, so the text fields keep the values shown above.
    fake.setLong(CapPowerReporting, 3);
    fake.setLong(PowerNotify, 2);
    fake.setLong(PowerState, 2005);
    fake.setLong(State, 5);
    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(text(1035), "ADANCED");
    // Unlike the text fields, the drop-down drops to no selection for an unknown code.
    EXPECT_EQ(powerNotify()->currentIndex(), -1);
    EXPECT_EQ(text(1034), "ONLINE");
    EXPECT_EQ(text(1033), "IDLE");

    // Values just below the known range are also treated as unknown.
    fake.setLong(PowerState, 1999);
    fake.setLong(State, 0);
    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(text(1034), "ONLINE");
    EXPECT_EQ(text(1033), "IDLE");
}

// One clickable box: its object id, the property it writes and the result-line name the host
// records.
struct BoxCase {
    int id;
    control::DispId property;
    const char* switchName;
};

// Claimed (1011) is not listed because it is shown but never written.
constexpr BoxCase Boxes[] = {
    {1010, AutoDisable, "SetAutoDisable"},
    {1013, DeviceEnabled, "SetDeviceEnabled"},
    {1014, FreezeEvents, "SetFreezeEvents"},
    {1012, DataEventEnabled, "SetDataEventEnabled"},
};

TEST_F(ControlPageTest, ClickWritesThroughTheSwitchAndRefreshes) {
    for (const BoxCase& c : Boxes) {
        SCOPED_TRACE(c.switchName);
        host.results.clear();
        // Taken per box because the refresh count carries over between boxes.
        const int refreshes = host.refreshes;
        // From a fresh unchecked box, the first click writes true and the second click writes
        // false.
        box(c.id)->click();
        EXPECT_TRUE(host.fake.get(c.property).toBool());
        EXPECT_EQ(host.results, (std::vector<ResultLine>{{c.switchName, 0, 0}}));
        EXPECT_EQ(host.refreshes, refreshes + 1);
        EXPECT_TRUE(box(c.id)->isChecked());
        box(c.id)->click();
        EXPECT_FALSE(host.fake.get(c.property).toBool());
        EXPECT_FALSE(box(c.id)->isChecked());
    }
}

TEST_F(ControlPageTest, ClosedDeviceRestoresTheBoxWithoutRefresh) {
    for (const BoxCase& c : Boxes) {
        SCOPED_TRACE(c.switchName);
        // The fake answers OPOS_E_CLOSED to every write of this property.
        host.fake.setPutResult(c.property, OPOS_E_CLOSED);
        for (bool initially : {false, true}) {
            box(c.id)->setChecked(initially);
            host.results.clear();
            box(c.id)->click();
            // Both starting states are tried, so the box must go back to its state before the
            // click, whatever that state was.
            EXPECT_EQ(box(c.id)->isChecked(), initially);
            // The count is never reset in this test, so 0 proves that no box triggered a refresh.
            EXPECT_EQ(host.refreshes, 0);
            EXPECT_EQ(host.results, (std::vector<ResultLine>{{c.switchName, OPOS_E_CLOSED, 0}}));
        }
    }
}

// Another refusal leaves the box to the refresh, which shows the actual value.
TEST_F(ControlPageTest, OtherFailureShowsTheActualValue) {
    for (const BoxCase& c : Boxes) {
        SCOPED_TRACE(c.switchName);
        host.fake.setPutResult(c.property, OPOS_E_ILLEGAL);
        box(c.id)->click();
        // The box starts unchecked in this fixture and must stay unchecked after the refused
        // write.
        EXPECT_FALSE(box(c.id)->isChecked());
        EXPECT_EQ(host.results.back(), (ResultLine{c.switchName, OPOS_E_ILLEGAL, 0}));
    }
}

// A closed device: the boxes it clears go without a read, State is read.
TEST_F(ControlPageTest, ClosedUnchecksDeviceEnabledAndFreezeEvents) {
    box(1013)->setChecked(true);
    box(1014)->setChecked(true);
    box(1012)->setChecked(true);
    host.fake.setLong(State, 1);
    tabs.refresh(RefreshReason::Closed);
    EXPECT_FALSE(box(1013)->isChecked());
    EXPECT_FALSE(box(1014)->isChecked());
    // A Closed refresh clears only DeviceEnabled and FreezeEvents, so DataEventEnabled keeps its
    // state.
    EXPECT_TRUE(box(1012)->isChecked());
    // With State set to 1, the text reads "CLOSED" after a Closed refresh.
    EXPECT_EQ(text(1033), "CLOSED");
}

} // namespace
} // namespace korvane::testing
