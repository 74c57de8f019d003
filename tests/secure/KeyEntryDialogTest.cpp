/*
 * Drives KeyEntryDialog through ScriptedAnswerer, whose onNextDialog callbacks act on the next
 * dialog that ask shows, so key entry runs without a user. The tests cover the dialog's controls,
 * the checks on length and on hex digits along with their messages, and the last key read by
 * lastKey and written by setLastKey. That last key outlives each dialog and is shared between
 * dialogs. The first test therefore has to run before any other in this executable, and later
 * tests set the key with setLastKey before asking.
 */
#include "KeyEntryDialog.h"
#include "ScriptedAnswerer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using korvane::testing::ScriptedAnswerer;
using korvane::ui::kDefaultKeyText;
using korvane::ui::KeyEntryDialog;
using korvane::ui::lastKey;
using korvane::ui::setLastKey;

namespace {

// Compared verbatim against what the answerer records, so any change to the dialog's wording must
// be copied here exactly.
const QString kLengthMessage = "Please input the key again,character length is 32";
const QString kRangeMessage = "Please input the key again,character range is 0-9,A-F,a-f.";

// Finds the key edit by its object name "1237". It yields null when there is no such child, which
// ControlsAndLimits asserts against.
QLineEdit* keyEdit(QDialog& dialog) {
    return dialog.findChild<QLineEdit*>("1237");
}
// The findChild result is used without a check, so a missing button crashes the test instead of
// failing it.
void press(QDialog& dialog, const char* id) {
    dialog.findChild<QPushButton*>(id)->click();
}

} // namespace

// Runs first in this executable: nothing has set the last key yet.
TEST(KeyEntryDialog, FirstOpeningOffersTheDefaultKey) {
    ASSERT_EQ(lastKey(), kDefaultKeyText);
    ScriptedAnswerer answerer;
    QString shown;
    // Reads the edit before pressing "1", so it captures the text the dialog fills in on opening.
    answerer.onNextDialog([&shown](QDialog& dialog) {
        shown = keyEdit(dialog)->text();
        press(dialog, "1");
    });
    KeyEntryDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Input Key");
    EXPECT_EQ(dialog.ask(), QDialog::Accepted);
    EXPECT_EQ(shown, kDefaultKeyText);
    EXPECT_EQ(dialog.keyText(), kDefaultKeyText);
    const auto bytes = dialog.keyBytes();
    // Checks the first and last of the 16 bytes that 32 hex digits give, which confirms keyBytes
    // parses the accepted text two digits per byte.
    EXPECT_EQ(bytes[0], 0x7B);
    EXPECT_EQ(bytes[15], 0x38);
}

TEST(KeyEntryDialog, ControlsAndLimits) {
    KeyEntryDialog dialog;
    QLineEdit* edit = keyEdit(dialog);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 32);
    // Forty characters are cut to 32 by maxLength, so over-long input never reaches validation.
    edit->setText(QString(40, 'A'));
    EXPECT_EQ(edit->text().size(), 32);
    EXPECT_TRUE(dialog.findChild<QPushButton*>("1")->isDefault());
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "Cancel");
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Key:");
    // The label is the edit's buddy, so its mnemonic moves focus to the edit.
    EXPECT_EQ(labels[0]->buddy(), edit);
}

TEST(KeyEntryDialog, ValidationTable) {
    enum End { Accepts, CancelButton, Escape };
    struct Case {
        const char* name;
        QString typed;
        QString expectedMessage; // empty: none
        QString editAfterOk;     // what stays in the edit when the dialog stays open
        End end;                 // how the dialog finishes after the OK attempt
        int expectedResult;
        QString expectedLastKey;
    };
    const QString previous = "00112233445566778899AABBCCDDEEFF";
    const QString digits31 = "0123456789ABCDEF0123456789ABCDE";
    const QString withG = "0123G56789ABCDEF0123456789ABCDEF";
    const QString lower = "7b21e94c05da3f86c2907a1d4e6b5f38";
    const QString upper = "7B21E94C05DA3F86C2907A1D4E6B5F38";
    // A key that is too short keeps its text after the warning, while a bad character clears the
    // edit. Only an accepted key replaces the last key; every rejected case leaves previous in
    // place.
    const Case cases[] = {
        {"31 digits: length message, text kept", digits31, kLengthMessage, digits31, CancelButton,
         QDialog::Rejected, previous},
        {"empty: length message", "", kLengthMessage, "", Escape, QDialog::Rejected, previous},
        {"G in position 5: range message, edit emptied", withG, kRangeMessage, "", CancelButton,
         QDialog::Rejected, previous},
        {"blank inside: range message", "0123 56789ABCDEF0123456789ABCDEF", kRangeMessage, "",
         Escape, QDialog::Rejected, previous},
        {"lower case accepted", lower, "", "", Accepts, QDialog::Accepted, lower},
        {"upper case accepted", upper, "", "", Accepts, QDialog::Accepted, upper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each iteration so that a key accepted by an earlier case cannot leak into the
        // next case's expectation.
        setLastKey(previous);
        ScriptedAnswerer answerer;
        bool closedByOk = false;
        answerer.onNextDialog([&](QDialog& dialog) {
            keyEdit(dialog)->setText(c.typed);
            press(dialog, "1");
            // Reading result() right after the click tells whether OK closed the dialog; a failed
            // check must leave it open.
            closedByOk = dialog.result() == QDialog::Accepted;
            // An accepted key has already closed the dialog, so there is nothing left to press.
            if (c.end == Accepts)
                return;
            EXPECT_FALSE(closedByOk);
            EXPECT_EQ(keyEdit(dialog)->text(), c.editAfterOk);
            if (c.end == CancelButton)
                press(dialog, "2");
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        KeyEntryDialog dialog;
        EXPECT_EQ(dialog.ask(), c.expectedResult);
        // Expects either no message or exactly one, so a warning shown twice also fails.
        EXPECT_EQ(answerer.messages(),
                  c.expectedMessage.isEmpty() ? QStringList() : QStringList{c.expectedMessage});
        EXPECT_TRUE(answerer.unansweredDialogs().isEmpty());
        // Accepted keys are stored exactly as typed, case included.
        EXPECT_EQ(lastKey(), c.expectedLastKey);
    }
}

// The two answers are used in order by the two ask calls on the same dialog.
TEST(KeyEntryDialog, LowerAndUpperCaseGiveTheSameBytes) {
    ScriptedAnswerer answerer;
    const auto enter = [](const QString& key) {
        return [key](QDialog& dialog) {
            keyEdit(dialog)->setText(key);
            press(dialog, "1");
        };
    };
    answerer.onNextDialog(enter("abcdef0123456789abcdef0123456789"));
    answerer.onNextDialog(enter("ABCDEF0123456789ABCDEF0123456789"));
    KeyEntryDialog dialog;
    ASSERT_EQ(dialog.ask(), QDialog::Accepted);
    const auto lowerBytes = dialog.keyBytes();
    ASSERT_EQ(dialog.ask(), QDialog::Accepted);
    const auto upperBytes = dialog.keyBytes();
    EXPECT_TRUE(std::equal(lowerBytes.begin(), lowerBytes.end(), upperBytes.begin()));
    // "abcdef0123456789…" splits into ab cd ef 01 23 45 67 89, so byte 0 is 0xAB and byte 7 is
    // 0x89.
    EXPECT_EQ(lowerBytes[0], 0xAB);
    EXPECT_EQ(lowerBytes[7], 0x89);
}

// Each page owns its dialog; a key accepted in one is offered by the other, and a
// cancelled edit changes nothing.
TEST(KeyEntryDialog, DialogsShareTheLastKeyAndCancelKeepsIt) {
    // Starts from the default so the first dialog offers a known key.
    setLastKey(kDefaultKeyText);
    ScriptedAnswerer answerer;
    KeyEntryDialog encryptionPages;
    KeyEntryDialog authenticationPages;
    const QString typed = "0123456789ABCDEFFEDCBA9876543210";
    answerer.onNextDialog([&](QDialog& dialog) {
        keyEdit(dialog)->setText(typed);
        press(dialog, "1");
    });
    ASSERT_EQ(encryptionPages.ask(), QDialog::Accepted);

    QString offered;
    answerer.onNextDialog([&](QDialog& dialog) {
        offered = keyEdit(dialog)->text();
        keyEdit(dialog)->setText(QString(32, 'F'));
        dialog.reject(); // what the close box does
    });
    // The callback set the edit to 32 'F's before rejecting, and the last key must keep the
    // accepted value regardless.
    EXPECT_EQ(authenticationPages.ask(), QDialog::Rejected);
    EXPECT_EQ(offered, typed);
    EXPECT_EQ(lastKey(), typed);

    answerer.onNextDialog([&](QDialog& dialog) {
        offered = keyEdit(dialog)->text();
        press(dialog, "2");
    });
    // Asking the first dialog again must show the shared last key, not the F's typed into the
    // other dialog.
    EXPECT_EQ(encryptionPages.ask(), QDialog::Rejected);
    EXPECT_EQ(offered, typed) << "a cancelled edit must not linger in the dialog";
    EXPECT_TRUE(answerer.unansweredDialogs().isEmpty());
}
