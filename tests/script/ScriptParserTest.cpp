#include "ScriptParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace korvane;
using namespace korvane::script;

namespace {

// Row names for the tables below.
template <class Info> std::string caseName(const Info& row) {
    return row.param.name;
}

struct SplitCase {
    const char* name;
    std::string line;
    std::vector<Word> words;
};

class SplitLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, GivesTheWords) {
    const auto& c = GetParam();
    std::vector<Word> words;
    std::string reason;
    ASSERT_TRUE(splitLine(c.line, words, reason)) << reason;
    EXPECT_EQ(words, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLine,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"Blanks", " \t ", {}},
        SplitCase{"CommentLine", "# press Open", {}},
        SplitCase{"CommentLineWithDigit", "#1 first case", {}},
        SplitCase{"BlanksAndTabs", "\tpress\t  Open ", {{"press", false}, {"Open", false}}},
        SplitCase{"TrailingComment", "press Open # the button", {{"press"}, {"Open"}}},
        SplitCase{"CommentNoBlank", "press Open #why", {{"press"}, {"Open"}}},
        SplitCase{"IdentifierIsNoComment", "press #1000 # Open", {{"press"}, {"#1000"}}},
        SplitCase{"HashInsideWord", "type a#b c#1", {{"type"}, {"a#b"}, {"c#1"}}},
        SplitCase{
            "QuotedBlanks", "press \"Save Report...\"", {{"press"}, {"Save Report...", true}}},
        SplitCase{"QuotedHashIsText",
                  "type X \"# not a comment\"",
                  {{"type"}, {"X"}, {"# not a comment", true}}},
        SplitCase{"EmptyQuoted", "type X \"\"", {{"type"}, {"X"}, {"", true}}},
        SplitCase{"Escapes", R"(x "a\tb\rc\nd\"e\\f")", {{"x"}, {"a\tb\rc\nd\"e\\f", true}}},
        SplitCase{"BackslashOutsideQuotesIsLiteral", R"(x \d+)", {{"x"}, {R"(\d+)"}}},
        SplitCase{"QuoteAtEnd", "x \"y\"", {{"x"}, {"y", true}}}),
    caseName<::testing::TestParamInfo<SplitCase>>);

struct BadCase {
    const char* name;
    std::string line;
    std::string reason; // a part of the reason given
};

class MalformedLine : public ::testing::TestWithParam<BadCase> {};

// Each bad line is reported with its own number, and nothing of the script is
// kept, so a run never starts.
TEST_P(MalformedLine, IsReportedWithItsLineNumber) {
    const auto& c = GetParam();
    const Script script = parseScript("# header\n\npress Open\n" + c.line + "\nwait 10\n");
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].line, 4);
    EXPECT_NE(script.errors[0].reason.find(c.reason), std::string::npos)
        << "reason: " << script.errors[0].reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedLine,
    ::testing::Values(
        BadCase{"UnknownCommand", "prss Open", "unknown command \"prss\""},
        BadCase{"QuotedCommand", "\"press\" Open", "cannot be quoted"},
        BadCase{"PressMissing", "press", "missing argument; usage: press CONTROL"},
        BadCase{"HealthPlayWithoutFile", "answer health play", "missing argument"},
        BadCase{"HealthWaitWithFile", "answer health wait x.serialrec", "too many arguments"},
        BadCase{"RequireAlone", "require", "missing argument; usage: require reader ..."},
        BadCase{"RequireWhat", "require printer Front", "unknown requirement \"printer\""},
        BadCase{"RequireReaderNoName", "require reader", "missing argument"},
        BadCase{"RequireReaderEmptyName", "require reader \"\"", "needs a reader's name"},
        BadCase{"RequireTwoReaders", "require reader Front Back", "too many arguments"},
        BadCase{"PressTooMany", "press Save Report...", "too many arguments"},
        BadCase{"CommentedArgument", "press # Open", "missing argument"},
        BadCase{"EmptyControl", "press \"\"", "empty control name"},
        BadCase{"CheckBadState", "check DeviceEnabled yes", "\"yes\" is not allowed"},
        BadCase{"CheckQuotedState", "check DeviceEnabled \"on\"", "is not allowed"},
        BadCase{"ChooseMissing", "choose \"TracksToRead:\"", "missing argument"},
        BadCase{"TypeMissing", "type", "missing argument"},
        BadCase{"Unterminated", "type X \"abc", "unterminated quoted argument"},
        BadCase{"UnterminatedByEscape", "type X \"abc\\", "unterminated quoted argument"},
        BadCase{"BadEscape", "type X \"a\\qb\"", "unknown escape \\q"},
        BadCase{"QuoteInsideWord", "type X ab\"c d\"", "double quote inside an unquoted"},
        BadCase{"TextAfterQuote", "type X \"ab\"cd", "closing quote must be followed"},
        BadCase{"AnswerNothing", "answer", "missing argument"},
        BadCase{"AnswerUnknown", "answer dialog", "unknown answer \"dialog\""},
        BadCase{"AnswerMessageExtra", "answer message OK", "too many arguments"},
        BadCase{"AnswerLevelBad", "answer level high", "\"high\" is not allowed"},
        BadCase{"AnswerResponseBad", "answer response cancel", "usage: answer response"},
        BadCase{"AnswerKeyMissing", "answer key", "missing argument"},
        BadCase{"AnswerSaveEmpty", "answer save \"\"", "needs a file name"},
        BadCase{"ReaderNothing", "reader", "missing argument"},
        BadCase{"ReaderUnknown", "reader insert", "unknown reader action"},
        BadCase{"SwipeTwoCards", "reader swipe 1 2", "too many arguments"},
        BadCase{"BadSwipeTrack", "reader bad-swipe track5=lrc", "not a track error"},
        BadCase{"BadSwipeError", "reader bad-swipe track1=crc", "not a track error"},
        BadCase{"BadSwipeTwice", "reader bad-swipe track2=lrc track2=end", "track2 is given twice"},
        BadCase{"StatusNotNumber", "reader status online", "not a whole number"},
        BadCase{"StatusTooBig", "reader status 4294967296", "not a whole number"},
        BadCase{"DirectIOMissing", "reader directio", "missing argument"},
        BadCase{"WaitNegative", "wait -5", "not a whole number"},
        BadCase{"WaitTrailing", "wait 10ms", "not a whole number"},
        BadCase{"ExpectNothing", "expect", "missing argument"},
        BadCase{"ExpectUnknown", "expect window X", "unknown expectation"},
        BadCase{"ExpectFieldVerb", "expect field State: equals CLOSED",
                "\"equals\" is not allowed"},
        BadCase{"ExpectFieldShort", "expect field State: is", "missing argument"},
        BadCase{"ExpectEnabledMissing", "expect enabled", "missing argument"},
        BadCase{"ExpectReportVerb", "expect report has X", "is not allowed"},
        BadCase{"BadRegex", "expect report matches \"(abc\"", "bad regular expression \"(abc\""},
        BadCase{"HugeRepeatCount", "expect report matches \"a{5555555555555555555}\"",
                "a repeat count above 1000"},
        BadCase{"HugeRepeatBound", "expect field State: matches \"a{2,100000}\"",
                "a repeat count above 1000"},
        BadCase{"BadFieldRegex", "expect field State: matches \"[a-\"", "bad regular expression"},
        BadCase{"LongRegex", "expect report matches " + std::string(10'000, 'a'),
                "longer than 1000 characters"},
        BadCase{"DeepRegex",
                "expect field State: matches " + std::string(400, '(') + "a" +
                    std::string(400, ')'),
                "groups nested deeper than 32"},
        BadCase{"DeepRegexPastABracket", "expect report matches [(]" + std::string(33, '('),
                "groups nested deeper than 32"},
        BadCase{"SaveNul", std::string("save a\0b.txt", 12), "cannot contain a NUL byte"},
        BadCase{"ScreenshotNul", std::string("screenshot a\0b.png", 18),
                "cannot contain a NUL byte"},
        BadCase{"AnswerSaveNul", std::string("answer save \"a\0b\"", 17),
                "cannot contain a NUL byte"},
        BadCase{"SaveMissing", "save", "missing argument"},
        BadCase{"SaveTraceMissing", "save trace", "missing argument; usage: save trace PATH"},
        BadCase{"SaveTraceTooMany", "save trace a b", "too many arguments"},
        BadCase{"ExpectTraceVerb", "expect trace has X", "is not allowed"},
        BadCase{"TraceBadRegex", "expect trace matches \"(abc\"", "bad regular expression"},
        BadCase{"ScreenshotMissing", "screenshot", "missing argument"}),
    caseName<::testing::TestParamInfo<BadCase>>);

TEST(ParseScript, ReportsEveryBadLineAndKeepsLineNumbers) {
    const Script script = parseScript("prss A\r\n"
                                      "# comment\r\n"
                                      "\r\n"
                                      "press Open   # trailing\r\n"
                                      "wait x\r\n"
                                      "type X \"y\n");
    ASSERT_EQ(script.errors.size(), 3u);
    EXPECT_EQ(script.errors[0].line, 1);
    EXPECT_EQ(script.errors[1].line, 5);
    EXPECT_EQ(script.errors[2].line, 6);
    ASSERT_EQ(script.commands.size(), 1u);
    EXPECT_EQ(script.commands[0].line, 4);
    EXPECT_EQ(script.commands[0].text, "press Open");
}

struct GoodCase {
    const char* name;
    std::string line;
    Action action;
};

class WellFormedLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(WellFormedLine, GivesTheTypedCommand) {
    const auto& c = GetParam();
    const Script script = parseScript(c.line);
    ASSERT_TRUE(script.errors.empty()) << script.errors[0].reason;
    ASSERT_EQ(script.commands.size(), 1u);
    EXPECT_EQ(script.commands[0].action.index(), c.action.index());
    EXPECT_TRUE(script.commands[0].action == c.action);
}

Pattern pattern(const char* expression) {
    return Pattern(QRegularExpression(QString::fromUtf8(expression)));
}

using readers::TrackError;
using Text = ExpectText::Source;
using Verb = ExpectText::Test;
INSTANTIATE_TEST_SUITE_P(
    Cases, WellFormedLine,
    ::testing::Values(
        GoodCase{"RequireReader", "require reader \"Lab Counter\"", RequireReader{"Lab Counter"}},
        GoodCase{"Device", "device SimMSR", Device{"SimMSR"}},
        GoodCase{"Tab", "tab \"Track Control\"", Tab{"Track Control"}},
        GoodCase{"PressById", "press #1000", Press{"#1000"}},
        GoodCase{"CheckOff", "check DeviceEnabled off", Check{"DeviceEnabled", false}},
        GoodCase{"CheckOn", "check DeviceEnabled on", Check{"DeviceEnabled", true}},
        GoodCase{"Choose", "choose TracksToRead: \"MSR_TR_1_2\"",
                 Choose{"TracksToRead:", "MSR_TR_1_2"}},
        GoodCase{"TypeEmpty", "type #1230 \"\"", Type{"#1230", ""}},
        GoodCase{"AnswerMessage", "answer message", AnswerMessage{}},
        GoodCase{"AnswerLevel", "answer level interactive", AnswerLevel{AnswerLevel::Interactive}},
        GoodCase{"AnswerLevelEscape", "answer level escape", AnswerLevel{AnswerLevel::Escape}},
        GoodCase{"AnswerResponse", "answer response continue",
                 AnswerResponse{AnswerResponse::Continue}},
        GoodCase{"AnswerResponseOk", "answer response ok", AnswerResponse{AnswerResponse::Ok}},
        GoodCase{"AnswerKey", "answer key 0123456789ABCDEFFEDCBA9876543210",
                 AnswerKey{"0123456789ABCDEFFEDCBA9876543210", false}},
        GoodCase{"AnswerKeyEscape", "answer key escape", AnswerKey{"escape", true}},
        GoodCase{"AnswerKeyQuotedEscapeIsTyped", "answer key \"escape\"",
                 AnswerKey{"escape", false}},
        GoodCase{"AnswerSave", "answer save \"my report.txt\"", AnswerSave{"my report.txt", false}},
        GoodCase{"AnswerSaveCancel", "answer save cancel", AnswerSave{"cancel", true}},
        GoodCase{"AnswerSaveQuotedCancelIsAName", "answer save \"cancel\"",
                 AnswerSave{"cancel", false}},
        GoodCase{"HealthPlay", "answer health play \"rec/one card.serialrec\"",
                 AnswerHealth{AnswerHealth::Play, "rec/one card.serialrec"}},
        GoodCase{"HealthWait", "answer health wait", AnswerHealth{AnswerHealth::Wait, ""}},
        GoodCase{"HealthCancel", "answer health cancel", AnswerHealth{AnswerHealth::Cancel, ""}},
        GoodCase{"SwipeFirst", "reader swipe", ReaderSwipe{""}},
        GoodCase{"SwipeNamed", "reader swipe \"Test Visa\"", ReaderSwipe{"Test Visa"}},
        GoodCase{"BadSwipePlain", "reader bad-swipe", ReaderBadSwipe{}},
        GoodCase{"BadSwipeTracks", "reader bad-swipe track2=parity track1=lrc",
                 ReaderBadSwipe{{{2, TrackError::Parity}, {1, TrackError::Lrc}}}},
        GoodCase{"Status", "reader status 2001", ReaderStatus{2001}},
        GoodCase{"DirectIONegative", "reader directio -7", ReaderDirectIO{-7}},
        GoodCase{"Unplug", "reader unplug", ReaderUnplug{}},
        GoodCase{"Plug", "reader plug", ReaderPlug{}},
        GoodCase{"Wait", "wait 0", Wait{0}},
        GoodCase{"WaitLongestWithPlus", "wait +3600000", Wait{3600000}},
        GoodCase{"FieldIs", "expect field \"State:\" is \"IDLE\"", ExpectFieldIs{"State:", "IDLE"}},
        GoodCase{"FieldMatches", "expect field State: matches ^ID",
                 ExpectFieldMatches{"State:", pattern("^ID")}},
        GoodCase{"Enabled", "expect enabled Claim", ExpectEnabled{"Claim", true}},
        GoodCase{"Disabled", "expect disabled #1184", ExpectEnabled{"#1184", false}},
        GoodCase{"Message", "expect message \"Open Failed!\"", ExpectMessage{"Open Failed!"}},
        GoodCase{"ReportContains", "expect report contains \"Open:\\tSucceeded!\\r\\n\"",
                 ExpectText{Text::Report, Verb::Contains, "Open:\tSucceeded!\r\n", {}}},
        GoodCase{"ReportLacks", "expect report lacks Failed!",
                 ExpectText{Text::Report, Verb::Lacks, "Failed!", {}}},
        GoodCase{"ReportMatches", "expect report matches \"\\\\d{2}:\\\\d{2}\"",
                 ExpectText{Text::Report, Verb::Matches, {}, pattern("\\d{2}:\\d{2}")}},
        GoodCase{"BackReference", "expect report matches \"(a)\\\\1\"",
                 ExpectText{Text::Report, Verb::Matches, {}, pattern("(a)\\1")}},
        GoodCase{"TraceContains", "expect trace contains \"put DeviceEnabled(\"",
                 ExpectText{Text::Trace, Verb::Contains, "put DeviceEnabled(", {}}},
        GoodCase{"TraceLacks", "expect trace lacks ResultCode=106",
                 ExpectText{Text::Trace, Verb::Lacks, "ResultCode=106", {}}},
        GoodCase{"TraceMatches", "expect trace matches \"Claim\\\\(\\\\d+\\\\)\"",
                 ExpectText{Text::Trace, Verb::Matches, {}, pattern("Claim\\(\\d+\\)")}},
        GoodCase{"Save", "save out/report.txt", Save{"out/report.txt"}},
        GoodCase{"SaveTrace", "save trace out/calls.txt", SaveTrace{"out/calls.txt"}},
        GoodCase{"SaveQuotedTraceSavesTheReport", "save \"trace\"", Save{"trace"}},
        GoodCase{"Screenshot", "screenshot shots/main.png", Screenshot{"shots/main.png"}}),
    caseName<::testing::TestParamInfo<GoodCase>>);

// The command words of each row reach that row: alone they make a command or
// a missing-argument line with that row's usage, never another's.
TEST(CommandTable, EveryRowIsReachedByItsWords) {
    for (const CommandRow& row : commandTable()) {
        const std::string words(row.name.substr(0, row.name.find('|')));
        const Script script = parseScript(words + "\n");
        if (!script.errors.empty())
            EXPECT_EQ(script.errors[0].reason, "missing argument; usage: " + usageOf(row));
        else
            EXPECT_EQ(script.commands.size(), 1u) << words;
    }
}

// The table in examples/README.md is the command table, followed by a blank
// line: a command added, renamed or described anew shows there too.
TEST(CommandTable, IsTheTableInTheExamplesReadme) {
    std::ifstream in(KORVANE_EXAMPLES_README);
    ASSERT_TRUE(in) << KORVANE_EXAMPLES_README;
    std::stringstream readme;
    readme << in.rdbuf();
    const std::string table = commandMarkdownTable();
    EXPECT_NE(readme.str().find("\n\n" + table + "\n"), std::string::npos)
        << "examples/README.md should hold this table:\n"
        << table;
}

TEST(ParseScript, MatchesFindExpressionsInText) {
    const Script script = parseScript("expect report matches \"Track1 OPOS_E(MSR)?\"\n"
                                      "expect field X matches \"^[0-9A-F]{4}$\"\n");
    ASSERT_TRUE(script.errors.empty());
    ASSERT_EQ(script.commands.size(), 2u);
    const auto& report = std::get<ExpectText>(script.commands[0].action);
    EXPECT_TRUE(report.pattern.foundIn(std::string("\tTrack1 OPOS_EMSR_LRC")));
    EXPECT_FALSE(report.pattern.foundIn(std::string("\tTrack2 OPOS_EMSR_LRC")));
    const auto& field = std::get<ExpectFieldMatches>(script.commands[1].action);
    EXPECT_TRUE(field.pattern.foundIn(QStringLiteral("12AF")));
    EXPECT_FALSE(field.pattern.foundIn(QStringLiteral("12AF0")));
}

// Parentheses that are no groups (escaped, in a bracket) do not count
// towards the nesting bound; the longest allowed expression compiles.
TEST(ParseScript, ExpressionBoundsCountOnlyGroups) {
    const std::string matches = "expect report matches ";
    std::string escaped; // \( forty times, quoted in the script as \\(
    for (int i = 0; i < 40; ++i)
        escaped += "\\\\(";
    const Script script =
        parseScript(matches + std::string(32, '(') + std::string(32, ')') + "\n" + matches + "[" +
                    std::string(40, '(') + "]\n" + matches + '"' + escaped + "\"\n" + matches +
                    std::string(kMaxExpressionLength, 'a') + "\n");
    EXPECT_TRUE(script.errors.empty()) << script.errors[0].line << ": " << script.errors[0].reason;
    EXPECT_EQ(script.commands.size(), 4u);
}

// A huge file of bad lines keeps only the first ones, and counts them all.
TEST(ParseScript, ListsTheFirstHundredErrorsAndCountsAll) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "prss Open\n";
    const Script script = parseScript(text);
    EXPECT_EQ(script.errorCount, 5000u);
    ASSERT_EQ(script.errors.size(), kMaxListedErrors);
    EXPECT_EQ(script.errors.back().line, 100);
}

// What a file can make the parser hold is bounded: a huge line is one error,
// and commands beyond the limit are errors, not memory.
TEST(ParseScript, HugeLinesAndCountsAreBounded) {
    const Script longLine = parseScript("wait 1\n" + std::string(1'000'000, 'x') + "\nwait 2\n");
    ASSERT_EQ(longLine.errors.size(), 1u);
    EXPECT_EQ(longLine.errors[0].line, 2);
    EXPECT_EQ(longLine.errors[0].reason, "a line longer than 65536 characters");
    ASSERT_EQ(longLine.commands.size(), 2u);
    EXPECT_EQ(longLine.commands[1].line, 3);

    std::string many;
    for (std::size_t i = 0; i <= kMaxCommands; ++i)
        many += "wait 0\n";
    const Script tooMany = parseScript(many);
    EXPECT_EQ(tooMany.commands.size(), kMaxCommands);
    ASSERT_EQ(tooMany.errorCount, 1u);
    EXPECT_EQ(tooMany.errors[0].line, static_cast<int>(kMaxCommands) + 1);
    EXPECT_EQ(tooMany.errors[0].reason, "a script holds at most 100000 commands");
}

// A report of a long session neither overflows the stack of the matcher nor
// hangs it: an expression that would backtrack over megabytes ends within the
// matcher's limits (as no match at worst), one written for it finds the end.
TEST(ParseScript, ExpressionsOnLongReportsEndWithinTheMatchersLimits) {
    const Script script = parseScript("expect report matches \"(.|\\r|\\n)*END\\r\\n$\"\n"
                                      "expect report matches \"[\\\\s\\\\S]*END\\r\\n$\"\n");
    ASSERT_TRUE(script.errors.empty()) << script.errors[0].reason;
    std::string report;
    while (report.size() < 2'000'000)
        report += "12:00:00\tOnMsrDataEvent:\tDataEvent is received.\r\n";
    report += "12:00:01\tEND\r\n";
    (void)std::get<ExpectText>(script.commands[0].action).pattern.foundIn(report);
    EXPECT_TRUE(std::get<ExpectText>(script.commands[1].action).pattern.foundIn(report));
}

} // namespace
