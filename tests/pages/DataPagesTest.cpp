/*
 * Tests for the track-data and parsed-data pages after an Update refresh. Four track fields show a
 * DEL byte as the text "\7F", while Track2DiscretionaryData and Track4Data show it unchanged. A
 * long track is shown in full, parsed fields match the received strings exactly, and empty
 * properties give empty fields.
 */
#include "PageTestHost.h"
#include "ParsedDataPage.h"
#include "TrackDataPage.h"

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

TEST(TrackDataPage, MarksUpDelWhereDue) {
    PageTestHost host;
    auto& fake = host.fake;
    // The literal is split so that the \x7F escape does not also take in the hex digits "34".
    const std::string withDel = "12\x7F"
                                "34";
    for (control::DispId id : {Track1Data, Track1DiscretionaryData, Track2Data,
                               Track2DiscretionaryData, Track3Data, Track4Data}) {
        fake.setString(id, withDel);
    }
    PageTabs tabs(host);
    auto* page = tabs.page<pages::TrackDataPage>();
    tabs.refresh(RefreshReason::Update);
    // The DEL byte becomes a backslash followed by "7F", so the 5 bytes become 7 characters.
    const QString marked = QStringLiteral("12\\7F34");
    const QString asReceived = QString::fromLatin1("12\x7F"
                                                   "34");
    EXPECT_EQ(fieldText(page, 1028), marked);
    EXPECT_EQ(fieldText(page, 1026), marked);
    EXPECT_EQ(fieldText(page, 1010), marked);
    // Fields 1027 (Track2DiscretionaryData) and 1012 (Track4Data) get no marking.
    EXPECT_EQ(fieldText(page, 1027), asReceived);
    EXPECT_EQ(fieldText(page, 1011), marked);
    EXPECT_EQ(fieldText(page, 1012), asReceived);

    // Cleared properties give empty fields, no placeholder.
    for (control::DispId id : {Track1Data, Track1DiscretionaryData, Track2Data,
                               Track2DiscretionaryData, Track3Data, Track4Data}) {
        fake.setString(id, "");
    }
    tabs.refresh(RefreshReason::Update);
    for (int id : {1028, 1026, 1010, 1027, 1011, 1012}) {
        EXPECT_TRUE(fieldText(page, id).isEmpty()) << id;
    }
}

TEST(TrackDataPage, LongTrackIsShownWhole) {
    PageTestHost host;
    // 40000 DEL bytes in Track3Data.
    host.fake.setString(Track3Data, std::string(40000, '\x7F'));
    PageTabs tabs(host);
    auto* page = tabs.page<pages::TrackDataPage>();
    tabs.refresh(RefreshReason::Update);
    // Each DEL becomes three characters, so 40000 × 3 = 120000, which shows nothing was cut off.
    EXPECT_EQ(fieldText(page, 1011).size(), 120000);
}

TEST(ParsedDataPage, ShowsFieldsAsReceived) {
    PageTestHost host;
    auto& fake = host.fake;
    const std::pair<control::DispId, std::pair<int, const char*>> fields[] = {
        {AccountNumber, {1029, "4111111111111111"}},
        {ExpirationDate, {1010, "3012"}},
        {FirstName, {1011, "CARD "}},
        {MiddleInitial, {1012, "Q"}},
        {Surname, {1013, "TEST"}},
        {Title, {1014, "DR."}},
        {Suffix, {1015, "JR"}},
        {ServiceCode, {1016, "101"}},
    };
    for (const auto& [property, field] : fields) {
        fake.setString(property, field.second);
    }
    PageTabs tabs(host);
    auto* page = tabs.page<pages::ParsedDataPage>();
    tabs.refresh(RefreshReason::Update);
    for (const auto& [property, field] : fields) {
        // An exact comparison, so the trailing space in "CARD " must survive.
        EXPECT_EQ(fieldText(page, field.first), field.second) << field.first;
    }

    // After ClearInputProperties the control answers empty strings.
    for (const auto& [property, field] : fields) {
        fake.setString(property, "");
    }
    tabs.refresh(RefreshReason::Update);
    for (const auto& [property, field] : fields) {
        EXPECT_TRUE(fieldText(page, field.first).isEmpty()) << field.first;
    }
}

} // namespace
} // namespace korvane::testing
