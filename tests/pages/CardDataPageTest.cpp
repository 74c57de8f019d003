/*
 * Tests for the card-data page. Any refresh fills the CardType, CardTypeList and CardPropertyList
 * fields, but only an Input refresh rebuilds the property drop-down, sorted and with nothing
 * chosen. Pressing the retrieve button calls retrieveCardProperty with the chosen name, shows the
 * out string even when the call fails, and records one result line. An empty or absent choice
 * clears the value without a call. The fixture's helpers reach each widget through its numeric
 * object name.
 */
#include "CardDataPage.h"
#include "PageTestHost.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace control::dispid;
using pages::RefreshReason;

// Members are built in declaration order: host first, then tabs over it, then page taken from
// tabs, so this order must stay.
class CardDataPageTest : public ::testing::Test {
protected:
    // The drop-down of property names; "1219" is its object name on the page.
    QComboBox* properties() { return page->findChild<QComboBox*>("1219"); }
    QLineEdit* value() { return page->findChild<QLineEdit*>("1015"); }
    void press() { page->findChild<QPushButton*>("1217")->click(); }
    // Collects the drop-down texts in display order, so sorting can be compared against a whole
    // list.
    QStringList entries() {
        QStringList list;
        for (int i = 0; i < properties()->count(); ++i) {
            list << properties()->itemText(i);
        }
        return list;
    }
    void choose(const QString& entry) {
        // findText gives -1 for an unknown entry, and setCurrentIndex(-1) then leaves nothing
        // chosen.
        properties()->setCurrentIndex(properties()->findText(entry));
    }
    int retrieveCalls() {
        // Counts only method calls, so property reads made by refreshes do not add to the number.
        return host.fake.countCalls(retrieveCardProperty, control::CallKind::Method);
    }
    void eventRefresh() { tabs.refresh(RefreshReason::Input); }

    PageTestHost host;
    PageTabs tabs{host};
    pages::CardDataPage* page = tabs.page<pages::CardDataPage>();
};

TEST_F(CardDataPageTest, FieldsFollowEveryRefresh) {
    auto& fake = host.fake;
    fake.setString(CardType, "BANK");
    fake.setString(CardTypeList, "BANK,AAMVA");
    fake.setString(CardPropertyList, "Zeta,Alpha");
    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(page->findChild<QLineEdit*>("1228")->text(), "BANK");
    EXPECT_EQ(page->findChild<QLineEdit*>("1220")->text(), "BANK,AAMVA");
    EXPECT_EQ(page->findChild<QLineEdit*>("1218")->text(), "Zeta,Alpha");
    // Not for an event: the list is not built.
    EXPECT_EQ(properties()->count(), 0);
}

TEST_F(CardDataPageTest, EventRefreshBuildsASortedListWithoutChoice) {
    host.fake.setString(CardPropertyList, "Zeta,Alpha");
    eventRefresh();
    // "Zeta,Alpha" comes back as Alpha then Zeta, and index -1 means the refresh chose no entry.
    EXPECT_EQ(entries(), (QStringList{"Alpha", "Zeta"}));
    EXPECT_EQ(properties()->currentIndex(), -1);

    // A new card replaces the entries; an empty list string leaves none.
    host.fake.setString(CardPropertyList, "");
    eventRefresh();
    EXPECT_EQ(properties()->count(), 0);
}

TEST_F(CardDataPageTest, RetrieveShowsTheValueAndReportsTheResult) {
    auto& fake = host.fake;
    fake.setString(CardPropertyList, "ExpirationDate,AccountNumber");
    eventRefresh();
    choose("ExpirationDate");
    fake.setOutString(retrieveCardProperty, "3012");
    press();
    // ASSERT stops the test here, so calls().back() below is the retrieve call.
    ASSERT_EQ(retrieveCalls(), 1);
    const auto& call = fake.calls().back();
    EXPECT_EQ(call.args.at(0).toString(), u"ExpirationDate");
    // The second argument is the in/out string, which is passed in empty.
    EXPECT_EQ(call.args.at(1).toString(), u"");
    EXPECT_EQ(value()->text(), "3012");
    // A successful call gives the line name "retrieveCardProperty" with result 0 and extended 0.
    EXPECT_EQ(host.results, (std::vector<ResultLine>{{"retrieveCardProperty", 0, 0}}));

    // A failure still shows what came back.
    fake.setMethodResult(retrieveCardProperty, opos_codes::OPOS_E_ILLEGAL);
    fake.setOutString(retrieveCardProperty, "partial");
    press();
    EXPECT_EQ(value()->text(), "partial");
    EXPECT_EQ(host.results.back(),
              (ResultLine{"retrieveCardProperty", opos_codes::OPOS_E_ILLEGAL, 0}));
}

TEST_F(CardDataPageTest, TimedRefreshKeepsTheChoiceAndValue) {
    auto& fake = host.fake;
    fake.setString(CardPropertyList, "Alpha,Beta");
    eventRefresh();
    choose("Beta");
    fake.setOutString(retrieveCardProperty, "value of Beta");
    press();

    // The fake's list changes, but an Update refresh must not touch the drop-down.
    fake.setString(CardPropertyList, "Gamma");
    tabs.refresh(RefreshReason::Update);
    EXPECT_EQ(entries(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(properties()->currentText(), "Beta");
    EXPECT_EQ(value()->text(), "value of Beta");

    // The next event rebuilds the list and clears the value.
    tabs.refresh(RefreshReason::Input);
    // The Input refresh replaces both old entries with the single "Gamma".
    EXPECT_EQ(entries(), (QStringList{"Gamma"}));
    EXPECT_TRUE(value()->text().isEmpty());
}

TEST_F(CardDataPageTest, EmptyChoiceClearsTheValueWithoutACall) {
    // Before any card: no entries at all.
    value()->setText("stale");
    press();
    EXPECT_TRUE(value()->text().isEmpty());
    EXPECT_EQ(retrieveCalls(), 0);
    EXPECT_TRUE(host.results.empty());

    // A trailing comma gives an empty entry, sorted first.
    host.fake.setString(CardPropertyList, "B,A,");
    eventRefresh();
    EXPECT_EQ(entries(), (QStringList{"", "A", "B"}));
    choose("A");
    press();
    EXPECT_EQ(retrieveCalls(), 1);
    // Index 0 is the empty entry, which counts as no choice.
    properties()->setCurrentIndex(0);
    value()->setText("stale");
    press();
    EXPECT_TRUE(value()->text().isEmpty());
    EXPECT_EQ(retrieveCalls(), 1);
    // Only the earlier call for "A" left a result line.
    EXPECT_EQ(host.results.size(), 1u);
}

} // namespace
} // namespace korvane::testing
