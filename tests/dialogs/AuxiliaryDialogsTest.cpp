/*
 * Tests the check-health-level, error-response and about dialogs: their texts, which radio button
 * starts checked, and the value each reports after a modal run. Every run goes through
 * Prompter::run with a ScriptedAnswerer installed. The answerer's queued handler clicks controls
 * and then closes the dialog with OK or Escape. Afterwards the test checks the dialog result, the
 * reported value, and that no dialog went unanswered. Controls are found by an object name equal
 * to their numeric id.
 */
#include "AboutBox.h"
#include "CheckHealthLevelDialog.h"
#include "ErrorResponseDialog.h"
#include "ScriptedAnswerer.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using korvane::testing::ScriptedAnswerer;
using korvane::ui::AboutBox;
using korvane::ui::CheckHealthLevelDialog;
using korvane::ui::ErrorResponseDialog;
using korvane::ui::Prompter;

namespace {

// This uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
// that return void; a missing control is recorded as a failure and nullptr is returned.
template <typename T> T* byId(QWidget& parent, int id) {
    T* widget = parent.findChild<T*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << "no control " << id;
    return widget;
}

// Id 1 is the OK push button in every dialog tested here.
void pressOk(QDialog& dialog) {
    byId<QPushButton>(dialog, 1)->click();
}
// Escape is handled by QDialog's own key handling, which rejects the dialog.
void pressEscape(QDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
}

// Both conditions must hold: the window has no close button, and OK is the only push button, so
// nothing besides OK can close it without the keyboard.
bool hasNoCloseBox(const QDialog& dialog) {
    return !(dialog.windowFlags() & Qt::WindowCloseButtonHint) &&
           dialog.findChildren<QPushButton*>().size() == 1;
}

} // namespace

TEST(CheckHealthLevelDialog, StartsAtInternalWithItsTexts) {
    CheckHealthLevelDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Check Health Level");
    EXPECT_TRUE(hasNoCloseBox(dialog));
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    // The doubled spaces are part of the expected text and are compared as they stand.
    EXPECT_EQ(labels[0]->text(), "Please select the level of  the  CheckHealth Level:");
    EXPECT_EQ(byId<QRadioButton>(dialog, 1045)->text(), "Internal");
    EXPECT_EQ(byId<QRadioButton>(dialog, 1046)->text(), "External");
    EXPECT_EQ(byId<QRadioButton>(dialog, 1047)->text(), "InterActive");
    EXPECT_TRUE(byId<QRadioButton>(dialog, 1045)->isChecked());
    EXPECT_TRUE(byId<QPushButton>(dialog, 1)->isDefault());
}

TEST(CheckHealthLevelDialog, LevelFollowsTheLastClick) {
    struct Case {
        const char* name;
        std::vector<int> clicks;
        bool escape;
        int expectedResult;
        int32_t expectedLevel;
    };
    // Levels 1, 2 and 3 follow Internal, External and InterActive. The Escape case shows the last
    // click still sets the level when the dialog is rejected: result Rejected, level 3.
    const Case cases[] = {
        {"OK untouched", {}, false, QDialog::Accepted, 1},
        {"External then Internal", {1046, 1045}, false, QDialog::Accepted, 1},
        {"External", {1046}, false, QDialog::Accepted, 2},
        {"InterActive", {1047}, false, QDialog::Accepted, 3},
        {"InterActive then Escape", {1047}, true, QDialog::Rejected, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswerer answerer;
        // The handler captures the case by reference; it is safe because it runs inside
        // Prompter::run, while the loop variable is still alive.
        answerer.onNextDialog([&c](QDialog& dialog) {
            for (int id : c.clicks)
                byId<QRadioButton>(dialog, id)->click();
            c.escape ? pressEscape(dialog) : pressOk(dialog);
        });
        // The answerer is created before the dialog and destroyed at the end of each iteration,
        // which sets Prompter's answerer back to null.
        CheckHealthLevelDialog dialog(nullptr);
        EXPECT_EQ(Prompter::run(dialog), c.expectedResult);
        EXPECT_EQ(dialog.selectedLevel(), c.expectedLevel);
        // Any dialog that found no queued handler would leave its title in this list.
        EXPECT_TRUE(answerer.unansweredDialogs().isEmpty());
    }
}

TEST(ErrorResponseDialog, HasItsTextsAndNoCancel) {
    ErrorResponseDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Error Response");
    EXPECT_TRUE(hasNoCloseBox(dialog));
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(),
              "There is some error. Please  select  from the following to continue:");
    EXPECT_EQ(byId<QRadioButton>(dialog, 1041)->text(), "Retry");
    EXPECT_EQ(byId<QRadioButton>(dialog, 1042)->text(), "Clear");
    EXPECT_EQ(byId<QRadioButton>(dialog, 1043)->text(), "Continue Input");
    // Before setResponse is called, the dialog reports 12 and Clear is checked.
    EXPECT_EQ(dialog.response(), 12);
    EXPECT_TRUE(byId<QRadioButton>(dialog, 1042)->isChecked());
}

TEST(ErrorResponseDialog, ResponseTable) {
    enum End { Ok, Escape };
    struct Case {
        const char* name;
        int32_t proposed;
        int32_t locus;
        int expectedMarked; // control id, 0 when none
        bool retryEnabled;
        int click; // control id clicked before the end, 0 for none
        End end;
        int32_t expectedResponse;
        int expectedIndex; // after the run
    };
    // Proposed 11, 12 and 13 mark Retry, Clear and Continue Input. Retry is enabled only in the
    // locus-1 rows. Traced: "13 locus 3, Clear clicked" starts with 1043 checked; clicking 1042
    // makes the response 12 and the index 1. The value 0, the value 10 and negative values keep
    // Clear checked and return the value unchanged. Values 14, 20 and INT32_MAX check nothing and
    // give index -1.
    const Case cases[] = {
        {"12 locus 2, OK", 12, 2, 1042, false, 0, Ok, 12, 1},
        {"13 locus 3, Clear clicked", 13, 3, 1043, false, 1042, Ok, 12, 1},
        {"11 locus 2 marked but disabled", 11, 2, 1041, false, 0, Ok, 11, 0},
        {"locus 1 offers Retry", 12, 1, 1042, true, 1041, Ok, 11, 0},
        {"Continue Input then Escape", 12, 2, 1042, false, 1043, Escape, 13, 1},
        {"0 keeps Clear marked and 0", 0, 2, 1042, false, 0, Ok, 0, 1},
        {"10 keeps Clear marked and 10", 10, 3, 1042, false, 0, Ok, 10, 1},
        {"14 marks nothing", 14, 2, 0, false, 0, Ok, 14, -1},
        {"20 marks nothing", 20, 2, 0, false, 0, Ok, 20, -1},
        {"negative keeps Clear marked", -5, 1, 1042, true, 0, Ok, -5, 1},
        {"largest value marks nothing", INT32_MAX, 2, 0, false, 0, Ok, INT32_MAX, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswerer answerer;
        answerer.onNextDialog([&c](QDialog& dialog) {
            // Exactly the expected control is checked, or none when expectedMarked is 0.
            for (int id : {1041, 1042, 1043})
                EXPECT_EQ(byId<QRadioButton>(dialog, id)->isChecked(), id == c.expectedMarked)
                    << id;
            EXPECT_EQ(byId<QRadioButton>(dialog, 1041)->isEnabled(), c.retryEnabled);
            EXPECT_TRUE(byId<QRadioButton>(dialog, 1042)->isEnabled());
            EXPECT_TRUE(byId<QRadioButton>(dialog, 1043)->isEnabled());
            if (c.click)
                byId<QRadioButton>(dialog, c.click)->click();
            // The "Continue Input then Escape" row shows a click still changes the response, here
            // to 13, when the dialog ends rejected.
            c.end == Ok ? pressOk(dialog) : pressEscape(dialog);
        });
        ErrorResponseDialog dialog(nullptr);
        dialog.setResponse(c.proposed);
        dialog.setErrorLocus(c.locus);
        EXPECT_EQ(Prompter::run(dialog), c.end == Ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.response(), c.expectedResponse);
        EXPECT_EQ(dialog.selectedIndex(), c.expectedIndex);
        EXPECT_TRUE(answerer.unansweredDialogs().isEmpty());
    }
}

// The icon is detected as any label carrying a non-null pixmap, and the title's trailing space is
// compared as it stands.
TEST(AboutBox, ShowsVersionIconAndOk) {
    AboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), "About Quillon ");
    QStringList texts;
    bool hasIcon = false;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        texts << label->text();
        hasIcon = hasIcon || !label->pixmap().isNull();
    }
    EXPECT_TRUE(texts.contains("Quillon Version 5.05"));
    EXPECT_TRUE(hasIcon);
    ScriptedAnswerer answerer;
    answerer.onNextDialog([](QDialog& dialog) { pressOk(dialog); });
    EXPECT_EQ(Prompter::run(box), QDialog::Accepted);
}
