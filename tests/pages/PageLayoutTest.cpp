/*
 * Checks how each page is built, before any refresh. Every expected control exists exactly once
 * under its numeric object name and carries its own caption or a buddy label with the expected
 * text. Each control has the expected enabled state, and its line edits are read-only and empty.
 * Pages match their template size in dialog units, keep their controls inside the page without
 * overlap, show whole texts, fit the main dialog's tab and scale with the font. A last test covers
 * DropDownList's sorted insertion and selection by position.
 */
#include "PageLayout.h"
#include "CardDataPage.h"
#include "ControlPage.h"
#include "DescriptionPage.h"
#include "PageTestHost.h"
#include "ParsedDataPage.h"
#include "TrackControlPage.h"
#include "TrackDataPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

// One expected control; enabled defaults to true, so only disabled ones spell it out.
struct Control {
    int id;
    const char* text; // the label's text, or a button's own caption
    bool enabled = true;
};

// One page's expectations, with sizeDu given in dialog units.
struct PageCase {
    const char* name;
    // Builds the page on a plain parent, at its template size.
    std::function<pages::Page*(pages::PageHost&, QWidget*)> make;
    QSize sizeDu;
    std::vector<Control> controls;
};

// Adapts a page constructor to PageCase::make; the page is owned by the parent passed in.
template <class P> pages::Page* make(pages::PageHost& host, QWidget* parent) {
    return new P(host, parent);
}

// Ids repeat across pages (1010 is on several), so every lookup is made within one page.
std::vector<PageCase> pageCases() {
    return {
        {"Description",
         &make<pages::DescriptionPage>,
         {273, 145},
         {{1038, "DeviceControlDescription:"},
          {1010, "DeviceControlVersion:"},
          {1011, "DeviceServiceDescription:"},
          {1012, "DeviceServiceVersion:"},
          {1013, "PhysicalDeviceDescription:"},
          {1014, "PhysicalDeviceName:"}}},
        {"Control",
         &make<pages::ControlPage>,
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
         &make<pages::TrackControlPage>,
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
         &make<pages::TrackDataPage>,
         {266, 145},
         {{1028, "Track1Data:"},
          {1026, "Track1DiscretionaryData:"},
          {1010, "Track2Data:"},
          {1027, "Track2DiscretionaryData:"},
          {1011, "Track3Data:"},
          {1012, "Track4Data:"}}},
        {"ParsedData",
         &make<pages::ParsedDataPage>,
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
         &make<pages::CardDataPage>,
         {265, 164},
         {{1228, "CardType:"},
          {1220, "CardTypeList:"},
          {1218, "CardPropertyList:"},
          {1219, "Choose CardProperty:"},
          {1217, "retrieveCardProperty"},
          {1015, "PropertyValue:"}}},
    };
}

// Finds the label whose buddy is the field by a linear search, and gives null when none has it.
QLabel* labelOf(const QWidget* page, const QWidget* field) {
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->buddy() == field) {
            return label;
        }
    }
    return nullptr;
}

TEST(PageLayout, EveryControlIsNamedByItsIdAndFoundByItsLabel) {
    PageTestHost host;
    // Owns every page made in the loop; all are deleted when the test ends.
    QWidget parent;
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        pages::Page* page = c.make(host, &parent);
        for (const Control& control : c.controls) {
            SCOPED_TRACE(control.id);
            // findChildren searches recursively, so a second widget with the same name fails the
            // count.
            const auto named = page->findChildren<QWidget*>(QString::number(control.id));
            ASSERT_EQ(named.size(), 1);
            QWidget* widget = named.front();
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            // A button with its own caption is checked directly; a button with no caption, and any
            // other widget, must have a buddy label.
            if (button && !button->text().isEmpty()) {
                EXPECT_EQ(button->text(), control.text);
            } else {
                const QLabel* label = labelOf(page, widget);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), control.text);
            }
            // For example, Claimed, PowerNotify and the four Cap boxes are expected to be
            // disabled.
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
    PageTestHost host;
    QWidget parent;
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        pages::Page* page = c.make(host, &parent);
        // Converts template dialog units into pixels for the page's current font.
        const ui::DialogUnits du(page->font());
        EXPECT_EQ(page->size(), du.size(c.sizeDu.width(), c.sizeDu.height()));
        const QRect area(QPoint(0, 0), page->size());
        std::vector<QWidget*> placed;
        // Only direct children are placed by the layout; hidden widgets are left out of the bounds
        // and overlap checks.
        for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) {
                continue;
            }
            EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString();
            placed.push_back(w);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            for (size_t j = i + 1; j < placed.size(); ++j) {
                // Every pair is compared once, so any two intersecting rectangles fail.
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << placed[i]->objectName().toStdString() << " / "
                    << placed[j]->objectName().toStdString();
            }
        }
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // A size hint wider than the widget would mean the text is clipped.
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        }
        for (QComboBox* list : page->findChildren<QComboBox*>()) {
            for (int i = 0; i < list->count(); ++i) {
                // The combo's width less its height is taken as the room for text, leaving a
                // square for the arrow.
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
    PageTestHost host;
    QWidget parent;
    QTabWidget tabs(&parent);
    // A tab is added so the tab bar has a real height for the sizeHint below.
    tabs.addTab(new QWidget, "Description");
    const ui::DialogUnits du(tabs.font());
    tabs.resize(du.size(303, 190));
    // The space one page gets is the tab width less 20, and the tab height less the tab row and
    // 20.
    const QSize area(tabs.width() - 20, tabs.height() - tabs.tabBar()->sizeHint().height() - 20);
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        QRect used;
        for (QWidget* w :
             c.make(host, &parent)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Starts from a null QRect, which |= replaces with the first geometry and then widens.
            used |= w->geometry();
        }
        // right() and bottom() are inclusive pixel coordinates.
        EXPECT_LE(used.right(), area.width());
        EXPECT_LE(used.bottom(), area.height());
    }
}

TEST(PageLayout, FollowsTheFontSize) {
    PageTestHost host;
    QWidget parent;
    pages::DescriptionPage page(host, &parent);
    QWidget* field = page.findChild<QWidget*>("1014");
    QFont big = page.font();
    // Doubling the font must double the dialog-unit conversion, and the layout must follow it.
    big.setPointSizeF(big.pointSizeF() * 2);
    page.setFont(big);
    const ui::DialogUnits du(big);
    EXPECT_EQ(page.size(), du.size(273, 145));
    // Field 1014 sits 112 units from the top at the new font.
    EXPECT_EQ(field->geometry().top(), du.y(112));
}

TEST(DropDownList, SortedInsertKeepsNoSelection) {
    QWidget parent;
    pages::DropDownList list(&parent, true);
    for (const char* entry : {"zeta", "Alpha", "", "beta"}) {
        // Entries are added out of order, with an empty one among them.
        list.addEntry(entry);
    }
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) {
        entries << list.itemText(i);
    }
    // The empty entry sorts first, and adding entries selects nothing.
    EXPECT_EQ(entries, (QStringList{"", "Alpha", "beta", "zeta"}));
    EXPECT_EQ(list.currentIndex(), -1);
    // Position 3 is the last of the four entries.
    list.selectPosition(3);
    EXPECT_EQ(list.currentText(), "zeta");
    // One past the end gives no selection rather than keeping "zeta".
    list.selectPosition(4);
    EXPECT_EQ(list.currentIndex(), -1);
}

} // namespace
} // namespace korvane::testing
