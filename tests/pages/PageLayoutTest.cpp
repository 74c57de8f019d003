#include "PageLayout.h"
#include "FakePageHost.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane::testing {
namespace {

struct Control {
    int id;
    const char* text; // the label's text, or a button's own caption
    bool enabled = true;
};

struct PageCase {
    const char* name;
    std::function<pages::Page*(SixPages&)> page;
    QSize sizeDu;
    std::vector<Control> controls;
};

std::vector<PageCase> pageCases() {
    return {
        {"Description",
         [](SixPages& p) { return p.description; },
         {273, 145},
         {{1038, "DeviceControlDescription:"},
          {1010, "DeviceControlVersion:"},
          {1011, "DeviceServiceDescription:"},
          {1012, "DeviceServiceVersion:"},
          {1013, "PhysicalDeviceDescription:"},
          {1014, "PhysicalDeviceName:"}}},
        {"Control",
         [](SixPages& p) { return p.control; },
         {274, 142},
         {{1011, "Claimed", false},
          {1010, "AutoDisable"},
          {1013, "DeviceEnabled"},
          {1014, "FreezeEvents"},
          {1012, "DataEventEnabled"},
          {1035, "CapPowerReporting:"},
          {1031, "PowerNotify:", false},
          {1034, "PowerState:"},
          {1033, "State:"},
          {1036, "DataCount:"},
          {1038, "EncodingMaxLength:"},
          {1039, "TracksTowrite:"},
          {1037, "CheckHealthText:"}}},
        {"TrackControl",
         [](SixPages& p) { return p.trackControl; },
         {274, 159},
         {{1015, "CapISO", false},
          {1016, "CapJISOne", false},
          {1017, "CapJISTwo", false},
          {1018, "CapTransmitSentinels", false},
          {1019, "DecodeData"},
          {1020, "ParseDecodeData"},
          {1021, "TransmitSentinels"},
          {1022, "TracksToRead:"},
          {1204, "CapWritableTracks:"},
          {1024, "ErrorReportingType:"},
          {1195, "BinaryConversion:"}}},
        {"TrackData",
         [](SixPages& p) { return p.trackData; },
         {266, 145},
         {{1028, "Track1Data:"},
          {1026, "Track1DiscretionaryData:"},
          {1010, "Track2Data:"},
          {1027, "Track2DiscretionaryData:"},
          {1011, "Track3Data:"},
          {1012, "Track4Data:"}}},
        {"ParsedData",
         [](SixPages& p) { return p.parsedData; },
         {266, 145},
         {{1029, "AccountNumber:"},
          {1010, "ExpirationDate:"},
          {1011, "FirstName:"},
          {1012, "MiddleInitial:"},
          {1013, "Surname:"},
          {1014, "Title:"},
          {1015, "Suffix:"},
          {1016, "ServiceCode:"}}},
        {"CardData",
         [](SixPages& p) { return p.cardData; },
         {265, 164},
         {{1228, "CardType:"},
          {1220, "CardTypeList:"},
          {1218, "CardPropertyList:"},
          {1219, "Choose CardProperty:"},
          {1217, "retrieveCardProperty"},
          {1015, "PropertyValue:"}}},
    };
}

QLabel* labelOf(const QWidget* page, const QWidget* field) {
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->buddy() == field) {
            return label;
        }
    }
    return nullptr;
}

TEST(PageLayout, EveryControlIsNamedByItsIdAndFoundByItsLabel) {
    FakePageHost host;
    SixPages pages(host);
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        pages::Page* page = c.page(pages);
        for (const Control& control : c.controls) {
            SCOPED_TRACE(control.id);
            const auto named = page->findChildren<QWidget*>(QString::number(control.id));
            ASSERT_EQ(named.size(), 1);
            QWidget* widget = named.front();
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            if (button && !button->text().isEmpty()) {
                EXPECT_EQ(button->text(), control.text);
            } else {
                const QLabel* label = labelOf(page, widget);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), control.text);
            }
            EXPECT_EQ(widget->isEnabled(), control.enabled);
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                EXPECT_TRUE(edit->isReadOnly());
                EXPECT_TRUE(edit->text().isEmpty());
            }
        }
    }
}

// Each page fits its template size, no two controls overlap, and every label
// and caption shows its whole text at the default font.
TEST(PageLayout, PagesFitAndTextsAreNotCut) {
    FakePageHost host;
    SixPages pages(host);
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        pages::Page* page = c.page(pages);
        const ui::DialogUnits du(page->font());
        EXPECT_EQ(page->size(), du.size(c.sizeDu.width(), c.sizeDu.height()));
        const QRect area(QPoint(0, 0), page->size());
        std::vector<QWidget*> placed;
        for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) {
                continue;
            }
            EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString();
            placed.push_back(w);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            for (size_t j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << placed[i]->objectName().toStdString() << " / "
                    << placed[j]->objectName().toStdString();
            }
        }
        for (QLabel* label : page->findChildren<QLabel*>()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        }
        for (QComboBox* list : page->findChildren<QComboBox*>()) {
            for (int i = 0; i < list->count(); ++i) {
                EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)),
                          list->width() - list->height())
                    << list->itemText(i).toStdString();
            }
        }
    }
}

// The main dialog's tab control is 303 x 190 units; a page gets its width less
// 20 pixels and its height less the tab row and 20 pixels.
TEST(PageLayout, ControlsFitTheMainDialogsTab) {
    FakePageHost host;
    SixPages pages(host);
    QTabWidget tabs(&pages.parent);
    tabs.addTab(new QWidget, "Description");
    const ui::DialogUnits du(tabs.font());
    tabs.resize(du.size(303, 190));
    const QSize area(tabs.width() - 20, tabs.height() - tabs.tabBar()->sizeHint().height() - 20);
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        QRect used;
        for (QWidget* w : c.page(pages)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            used |= w->geometry();
        }
        EXPECT_LE(used.right(), area.width());
        EXPECT_LE(used.bottom(), area.height());
    }
}

TEST(PageLayout, FollowsTheFontSize) {
    FakePageHost host;
    SixPages pages(host);
    QWidget* field = pages.description->findChild<QWidget*>("1014");
    QFont big = pages.description->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    pages.description->setFont(big);
    const ui::DialogUnits du(big);
    EXPECT_EQ(pages.description->size(), du.size(273, 145));
    EXPECT_EQ(field->geometry().top(), du.y(112));
}

TEST(DropDownList, SortedInsertKeepsNoSelection) {
    QWidget parent;
    pages::DropDownList list(&parent, true);
    for (const char* entry : {"zeta", "Alpha", "", "beta"}) {
        list.addEntry(entry);
    }
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) {
        entries << list.itemText(i);
    }
    EXPECT_EQ(entries, (QStringList{"", "Alpha", "beta", "zeta"}));
    EXPECT_EQ(list.currentIndex(), -1);
    list.selectPosition(3);
    EXPECT_EQ(list.currentText(), "zeta");
    list.selectPosition(4);
    EXPECT_EQ(list.currentIndex(), -1);
}

// With KORVANE_PAGE_SHOTS set to a folder, saves a picture of each page there.
TEST(PageLayout, Screenshots) {
    const char* folder = std::getenv("KORVANE_PAGE_SHOTS");
    if (folder == nullptr) {
        GTEST_SKIP() << "KORVANE_PAGE_SHOTS not set";
    }
    FakePageHost host;
    auto& fake = host.fake();
    using namespace control::dispid;
    fake.setString(DeviceControlDescription, "MSR control object");
    fake.setLong(DeviceControlVersion, 1013000);
    fake.setLong(State, 2);
    fake.setString(Track1Data, "B4111111111111111^TEST/CARD^3012101123400000000");
    fake.setString(Track2Data, "4111111111111111=3012101\x7F"
                               "1234");
    fake.setString(CardPropertyList, "Zeta,Alpha,");
    fake.setLong(TracksToRead, 7);
    SixPages pages(host);
    pages.refreshAll(true);
    pages.trackControl->synchronizeTracksToRead();
    for (const PageCase& c : pageCases()) {
        c.page(pages)->grab().save(QDir(folder).filePath(QString(c.name) + ".png"));
    }
}

} // namespace
} // namespace korvane::testing
