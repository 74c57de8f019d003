#include "TrackControlPage.h"
#include "PageTestHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace control::dispid;
using opos_codes::OPOS_E_CLOSED;
using opos_codes::OPOS_E_ILLEGAL;
using pages::RefreshReason;

class TrackControlPageTest : public ::testing::Test {
protected:
    QCheckBox* box(int id) { return page->findChild<QCheckBox*>(QString::number(id)); }
    QComboBox* list(int id) { return page->findChild<QComboBox*>(QString::number(id)); }
    // As a tester picks an entry: the list selects it, then reports the choice.
    void choose(int id, int position) {
        list(id)->setCurrentIndex(position);
        emit list(id)->activated(position);
    }
    // Put values written to a property, in order.
    std::vector<int32_t> writes(control::DispId id) {
        std::vector<int32_t> values;
        for (const auto& call : host.fake.calls()) {
            if (call.id == id && call.kind == control::CallKind::PropertyPut) {
                values.push_back(call.args.at(0).toLong());
            }
        }
        return values;
    }

    PageTestHost host;
    PageTabs tabs{host};
    pages::TrackControlPage* page = tabs.page<pages::TrackControlPage>();
};

TEST_F(TrackControlPageTest, ListsSelectTheValuesPositionOrNothing) {
    auto& fake = host.fake;
    const struct {
        int32_t value;
        int errorPosition;
        int conversionPosition;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, -1, 2}, {3, -1, -1}, {5, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases) {
        fake.setLong(ErrorReportingType, c.value);
        fake.setLong(BinaryConversion, c.value);
        tabs.refresh(RefreshReason::Update);
        EXPECT_EQ(list(1024)->currentIndex(), c.errorPosition) << c.value;
        EXPECT_EQ(list(1195)->currentIndex(), c.conversionPosition) << c.value;
    }
    fake.setLong(BinaryConversion, 2);
    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(list(1195)->currentText(), "OPOS_BC_DECIMAL");

    fake.setBool(CapISO, true);
    fake.setBool(CapJISTwo, true);
    fake.setBool(TransmitSentinels, true);
    fake.setLong(CapWritableTracks, 15);
    tabs.refresh(RefreshReason::Update);
    EXPECT_TRUE(box(1015)->isChecked());
    EXPECT_FALSE(box(1016)->isChecked());
    EXPECT_TRUE(box(1017)->isChecked());
    EXPECT_TRUE(box(1021)->isChecked());
    EXPECT_EQ(page->findChild<QLineEdit*>("1204")->text(), "15");
}

TEST_F(TrackControlPageTest, SynchronisationAfterOpenDropsTrackThree) {
    const struct {
        int32_t read;
        int32_t written;
        const char* shown;
    } cases[] = {
        {15, 11, "MSR_TR_1_2_4"}, {7, 3, "MSR_TR_1_2"}, {4, 0, ""}, {3, -1, ""}, {20, 16, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        host.fake.setLong(TracksToRead, c.read);
        host.fake.clearCalls();
        host.results.clear();
        page->synchronizeTracksToRead();
        EXPECT_EQ(writes(TracksToRead), std::vector<int32_t>{c.written});
        EXPECT_EQ(list(1022)->currentText(), c.shown);
        EXPECT_EQ(host.results, (std::vector<ResultLine>{{"SetTracksToRead", 0, 0}}));
    }
}

TEST_F(TrackControlPageTest, TracksToReadChoiceAndRestoreOnClosed) {
    auto& fake = host.fake;
    // Nothing accepted yet: a refused choice goes back to no selection.
    fake.setPutResult(TracksToRead, OPOS_E_CLOSED);
    choose(1022, 7); // MSR_TR_2_3
    EXPECT_EQ(writes(TracksToRead), std::vector<int32_t>{6});
    EXPECT_EQ(list(1022)->currentIndex(), -1);
    EXPECT_EQ(host.refreshes, 0);

    fake.setPutResult(TracksToRead, 0);
    choose(1022, 14); // MSR_TR_1_2_3_4
    EXPECT_EQ(fake.get(TracksToRead).toLong(), 15);

    fake.setPutResult(TracksToRead, OPOS_E_CLOSED);
    choose(1022, 0);
    EXPECT_EQ(list(1022)->currentText(), "MSR_TR_1_2_3_4");

    // Another refusal keeps the tester's choice on screen (TracksToRead is not re-read).
    fake.setPutResult(TracksToRead, OPOS_E_ILLEGAL);
    choose(1022, 4);
    EXPECT_EQ(list(1022)->currentText(), "MSR_TR_1_2");
    fake.setPutResult(TracksToRead, OPOS_E_CLOSED);
    choose(1022, 0);
    EXPECT_EQ(list(1022)->currentText(), "MSR_TR_1_2");
}

TEST_F(TrackControlPageTest, PositionListsWriteThePositionAndRestoreOnClosed) {
    auto& fake = host.fake;
    for (const auto& [id, property] :
         {std::pair{1024, ErrorReportingType}, std::pair{1195, BinaryConversion}}) {
        SCOPED_TRACE(id);
        fake.setPutResult(property, 0);
        choose(id, 1);
        EXPECT_EQ(fake.get(property).toLong(), 1);
        EXPECT_EQ(list(id)->currentIndex(), 1);

        fake.setPutResult(property, OPOS_E_CLOSED);
        choose(id, 0);
        EXPECT_EQ(writes(property).back(), 0);
        EXPECT_EQ(list(id)->currentIndex(), 1);

        // Refused otherwise: the refresh shows the actual value.
        fake.setPutResult(property, OPOS_E_ILLEGAL);
        choose(id, 0);
        EXPECT_EQ(list(id)->currentIndex(), 1);
    }
    // Before any refresh the error reporting list returns to no selection.
    PageTestHost other;
    PageTabs fresh(other);
    other.fake.setPutResult(ErrorReportingType, OPOS_E_CLOSED);
    auto* errorList = fresh.page<pages::TrackControlPage>()->findChild<QComboBox*>("1024");
    errorList->setCurrentIndex(1);
    emit errorList->activated(1);
    EXPECT_EQ(errorList->currentIndex(), -1);
}

TEST_F(TrackControlPageTest, BoxesWriteThroughSwitchesAndRestoreOnClosed) {
    auto& fake = host.fake;
    for (const auto& [id, property, name] :
         {std::tuple{1020, ParseDecodeData, "SetParseDecodeData"},
          std::tuple{1021, TransmitSentinels, "SetTransmitSentinels"}}) {
        SCOPED_TRACE(name);
        box(id)->click();
        EXPECT_TRUE(fake.get(property).toBool());
        EXPECT_TRUE(box(id)->isChecked());
        EXPECT_EQ(host.results.back(), (ResultLine{name, 0, 0}));
        fake.setPutResult(property, OPOS_E_CLOSED);
        box(id)->click();
        EXPECT_TRUE(box(id)->isChecked());
        EXPECT_EQ(host.results.back(), (ResultLine{name, OPOS_E_CLOSED, 0}));
    }
}

// The box ends showing DecodeData as read after the delay, whatever the
// write's result; meanwhile events keep flowing.
TEST_F(TrackControlPageTest, DecodeDataIsReadBackAfterTheDelay) {
    auto& fake = host.fake;
    QSignalSpy readBack(page, &pages::TrackControlPage::decodeDataReadBack);

    for (int32_t result : {0, OPOS_E_CLOSED, OPOS_E_ILLEGAL}) {
        SCOPED_TRACE(result);
        fake.setPutResult(DecodeData, result);
        fake.setBool(DecodeData, true);
        box(1019)->setChecked(false);
        box(1019)->click();
        EXPECT_TRUE(page->decodeDataReadBackPending());
        // The service settles on another value before the read-back.
        fake.setBool(DecodeData, false);
        fake.clearCalls();
        ASSERT_TRUE(readBack.wait(5000));
        EXPECT_FALSE(page->decodeDataReadBackPending());
        EXPECT_FALSE(box(1019)->isChecked());
        EXPECT_EQ(propertyReads(fake), std::vector<control::DispId>{DecodeData});
    }
    EXPECT_EQ(readBack.count(), 3);
}

} // namespace
} // namespace korvane::testing
