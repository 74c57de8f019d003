// The report view: a window onto the log that shows its lines as a read-only
// text edit would, with selection, copy, find, keyboard scrolling and
// following the end.

#include "ReportView.h"
#include "LineIndex.h"
#include "ReportLog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::console {
namespace {

struct IndexCase {
    std::vector<std::string> pieces; // appended one after another
    std::vector<std::string> lines;
};

TEST(LineIndex, SplitsAtLineFeedsHoweverTheTextArrives) {
    const std::vector<IndexCase> cases{
        {{}, {""}},
        {{"a"}, {"a"}},
        {{"a\r\n"}, {"a\r", ""}},
        {{"a\r\nb"}, {"a\r", "b"}},
        {{"\n\n"}, {"", "", ""}},
        {{"ab", "c\nd", "", "e\n"}, {"abc", "de", ""}},
        {{"x\r", "\ny\r\n"}, {"x\r", "y\r", ""}},
    };
    for (const IndexCase& c : cases) {
        LineIndex index;
        std::string text;
        for (const std::string& piece : c.pieces) {
            const size_t from = text.size();
            text += piece;
            index.extend(text, from);
        }
        ASSERT_EQ(index.lineCount(), c.lines.size()) << text;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(index.line(text, i), c.lines[i]) << text << " line " << i;
            for (size_t at = index.lineStart(i); at < index.lineStart(i) + c.lines[i].size(); ++at)
                EXPECT_EQ(index.lineOf(at), i) << text << " byte " << at;
        }
    }
    LineIndex index;
    index.extend("a\nb", 0);
    index.clear();
    EXPECT_EQ(index.lineCount(), 1U);
}

class ReportViewTest : public ::testing::Test {
protected:
    ReportViewTest() {
        log.setClock([] { return QTime(12, 0); });
        view.resize(400, 200);
        view.follow(log);
        view.show();
    }

    void lines(int count, const std::string& text = "line") {
        for (int i = 0; i < count; ++i)
            log.reportLine("N", text + ' ' + std::to_string(i));
        QCoreApplication::processEvents();
    }

    QPoint pointOf(size_t line, int x) const {
        const int row = static_cast<int>(line - view.firstVisibleLine());
        return {x, 4 + row * view.fontMetrics().height() + view.fontMetrics().height() / 2};
    }

    void key(QKeySequence::StandardKey standard) {
        const QKeyCombination combination = QKeySequence(standard)[0];
        QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());
    }

    ReportLog log;
    ReportView view;
};

TEST_F(ReportViewTest, ShowsTheLogWithoutCarriageReturnsAlsoAfterClear) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        bool clearFirst;
        const char* shown;
    };
    const std::vector<Case> cases{
        {{}, false, ""},
        {{{"A", "one\r\n\ttwo"}, {"B", "three"}},
         false,
         "12:00:00\tA:\tone\n\ttwo\n12:00:00\tB:\tthree\n"},
        {{{"C", "after clear"}}, true, "12:00:00\tC:\tafter clear\n"},
        {{{"D", "bare\rcr and \xc3\xa9"}}, true, "12:00:00\tD:\tbarecr and \u00e9\n"},
    };
    for (const Case& c : cases) {
        if (c.clearFirst)
            log.clear();
        for (const auto& [name, text] : c.entries)
            log.reportLine(name, text);
        EXPECT_EQ(view.toPlainText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(view.lineCount(), static_cast<size_t>(view.toPlainText().count('\n') + 1));
    }
}

TEST_F(ReportViewTest, TabStopsAreThoseOfAPlainTextEdit) {
    const QString line = QStringLiteral("12:00:00\tOnMsrDataEvent:\t\tTrack1Data Length:\t0x4C");
    log.reportLine("OnMsrDataEvent", "\tTrack1Data Length:\t0x4C");
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(view.size());
    edit.setPlainText(line);
    edit.show();
    QTextCursor cursor(edit.document());
    for (int column = 0; column <= line.size(); ++column) {
        cursor.setPosition(column);
        const QRect rect = edit.cursorRect(cursor);
        EXPECT_EQ(view.positionAt(QPoint(rect.x() + 1, rect.center().y())),
                  (TextPosition{0, column}))
            << "column " << column;
    }
}

TEST_F(ReportViewTest, MouseSelectionCopiesWhatIsShown) {
    lines(3);
    // From the start of the first line to past the end of the second.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, pointOf(0, 0));
    QTest::mouseMove(view.viewport(), pointOf(1, 200));
    QTest::mouseMove(view.viewport(), pointOf(1, 390));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pointOf(1, 390));
    EXPECT_EQ(view.selectedText(), "12:00:00\tN:\tline 0\n12:00:00\tN:\tline 1");
    key(QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), view.selectedText());

    // Shift extends the selection from the same anchor.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointOf(0, 390));
    EXPECT_EQ(view.selectedText(), "12:00:00\tN:\tline 0");

    key(QKeySequence::SelectAll);
    key(QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), view.toPlainText());

    log.clear();
    EXPECT_EQ(view.selectedText(), "");
}

// The find over lines alone: round to the selection itself when it is the
// only match, and nothing for what no line can hold.
TEST(TextFind, WrapsToTheSelectionAndRefusesWhatNoLineHolds) {
    const std::vector<QString> lines{QStringLiteral("one card"), QStringLiteral("none")};
    const auto line = [&lines](size_t i) { return lines[i]; };
    const TextPosition begin{0, 4}, end{0, 8};
    struct Case {
        const char* name;
        QString text;
        bool backward;
        std::optional<TextPosition> found;
    } cases[] = {
        {"forward from the only match", QStringLiteral("CARD"), false, begin},
        {"backward from the only match", QStringLiteral("card"), true, begin},
        {"nowhere", QStringLiteral("cards"), false, std::nullopt},
        {"a line feed", QStringLiteral("card\nnone"), false, std::nullopt},
        {"empty", QString(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto match = findInLines(c.text, lines.size(), line, begin, end, c.backward);
        ASSERT_EQ(match.has_value(), c.found.has_value());
        if (match) {
            EXPECT_EQ(match->begin, *c.found);
        }
    }
    EXPECT_FALSE(findInLines(QStringLiteral("x"), 0, line, {}, {}, false));
}

TEST_F(ReportViewTest, FindWalksTheMatchesBothWaysAndWraps) {
    log.reportLine("A", "card one");
    log.reportLine("B", "no match");
    log.reportLine("C", "CARD two, card three");
    struct Step {
        bool backward;
        size_t line;
        int column;
    };
    // Matches: (0,12) (2,12) (2,22).
    const std::vector<Step> steps{{false, 0, 12}, {false, 2, 12}, {false, 2, 22}, {false, 0, 12},
                                  {true, 2, 22},  {true, 2, 12},  {true, 0, 12},  {true, 2, 22}};
    for (const Step& step : steps) {
        ASSERT_TRUE(view.find(QStringLiteral("card"), step.backward));
        EXPECT_EQ(view.selectedText().toLower(), "card");
        const QString shown = view.lineText(step.line);
        EXPECT_EQ(shown.mid(step.column, 4).toLower(), "card");
        // The match is what a copy takes.
        key(QKeySequence::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), shown.mid(step.column, 4))
            << step.line << ":" << step.column;
    }
    EXPECT_FALSE(view.find(QStringLiteral("absent")));
    EXPECT_FALSE(view.find(QString()));

    // Ctrl+F opens the bar on the selection; typing searches; Return goes on.
    key(QKeySequence::Find);
    ASSERT_TRUE(view.findField()->isVisible());
    EXPECT_EQ(view.focusWidget(), view.findField());
    QTest::keyClicks(view.findField(), QStringLiteral("three"));
    EXPECT_EQ(view.selectedText(), "three");
    QTest::keyClick(view.findField(), Qt::Key_Escape);
    EXPECT_FALSE(view.findField()->isVisible());
}

TEST_F(ReportViewTest, FollowsTheEndOnlyWhileAtTheBottom) {
    lines(100);
    const size_t lastPage = view.firstVisibleLine();
    EXPECT_TRUE(view.isAtEnd());
    EXPECT_GT(lastPage, 80U);

    struct Step {
        QKeySequence::StandardKey key;
        bool appendThen;
        bool atEnd;
    };
    const std::vector<Step> steps{
        {QKeySequence::MoveToStartOfDocument, true, false},
        {QKeySequence::MoveToNextLine, true, false},
        {QKeySequence::MoveToNextPage, true, false},
        {QKeySequence::MoveToEndOfDocument, true, true},
        {QKeySequence::MoveToPreviousLine, true, false},
    };
    for (const Step& step : steps) {
        const size_t count = view.lineCount();
        key(step.key);
        const size_t first = view.firstVisibleLine();
        if (step.appendThen)
            lines(5, "more");
        EXPECT_EQ(view.isAtEnd(), step.atEnd);
        if (step.atEnd)
            EXPECT_EQ(view.firstVisibleLine(), first + 5);
        else
            EXPECT_EQ(view.firstVisibleLine(), first);
        EXPECT_EQ(view.lineCount(), count + 5);
    }

    // Growing keeps the first line of a scrolled view and the end of a following one.
    key(QKeySequence::MoveToStartOfDocument);
    key(QKeySequence::MoveToNextPage);
    const size_t first = view.firstVisibleLine();
    view.resize(600, 300);
    EXPECT_EQ(view.firstVisibleLine(), first);
    key(QKeySequence::MoveToEndOfDocument);
    view.resize(700, 400);
    EXPECT_TRUE(view.isAtEnd());
    view.resize(300, 150);
    EXPECT_TRUE(view.isAtEnd());

    key(QKeySequence::MoveToStartOfDocument);
    log.clear();
    lines(1);
    EXPECT_TRUE(view.isAtEnd());
    EXPECT_EQ(view.firstVisibleLine(), 0U);
}

} // namespace
} // namespace korvane::console
