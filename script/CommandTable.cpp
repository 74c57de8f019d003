#include "CommandTable.h"

#include "ScriptParser.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <set>

namespace korvane::script {

namespace {

std::string quote(const std::string& s) {
    return '"' + s + '"';
}

std::string_view firstWord(std::string_view name) {
    return name.substr(0, name.find(' '));
}

// The second command word, "" for a one-word command.
std::string_view secondWord(std::string_view name) {
    const std::size_t blank = name.find(' ');
    return blank == std::string_view::npos ? std::string_view() : name.substr(blank + 1);
}

bool namesSecondWord(std::string_view alternatives, const std::string& word) {
    for (std::size_t from = 0;;) {
        const std::size_t bar = alternatives.find('|', from);
        if (alternatives.substr(from, bar - from) == word)
            return true;
        if (bar == std::string_view::npos)
            return false;
        from = bar + 1;
    }
}

TrackFault trackFault(const CommandWords& words, std::size_t i) {
    const std::string& s = words.at(i);
    const std::string usage = words.usage() + " with N from 1 to 4";
    if (s.size() < 8 || s.compare(0, 5, "track") != 0 || s[5] < '1' || s[5] > '4' || s[6] != '=')
        CommandWords::fail(quote(s) + " is not a track error; usage: " + usage);
    const std::string error = s.substr(7);
    TrackFault fault;
    fault.track = s[5] - '0';
    if (error == "start")
        fault.error = readers::TrackError::Start;
    else if (error == "end")
        fault.error = readers::TrackError::End;
    else if (error == "parity")
        fault.error = readers::TrackError::Parity;
    else if (error == "lrc")
        fault.error = readers::TrackError::Lrc;
    else
        CommandWords::fail(quote(s) + " is not a track error; usage: " + usage);
    return fault;
}

// A repeat count such as {N} far beyond any report line is refused, as documented.
void checkRepeatCounts(const std::string& expression) {
    for (std::size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] == '\\') {
            ++i; // an escaped character, e.g. \{, is literal
            continue;
        }
        if (expression[i] != '{')
            continue;
        long value = 0;
        for (std::size_t j = i + 1; j < expression.size(); ++j) {
            const char c = expression[j];
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                if (value > kMaxRepeatCount)
                    CommandWords::fail("bad regular expression " + quote(expression) +
                                       ": a repeat count above " + std::to_string(kMaxRepeatCount));
            } else if (c == ',') {
                value = 0;
            } else {
                break;
            }
        }
    }
}

void checkSize(const std::string& expression) {
    if (expression.size() > kMaxExpressionLength)
        CommandWords::fail("bad regular expression: longer than " +
                           std::to_string(kMaxExpressionLength) + " characters");
    std::size_t depth = 0;
    bool inBrackets = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\\') {
            ++i;
        } else if (inBrackets) {
            inBrackets = c != ']';
        } else if (c == '[') {
            inBrackets = true;
        } else if (c == '(') {
            if (++depth > kMaxExpressionDepth)
                CommandWords::fail(
                    "bad regular expression " + quote(expression.substr(0, 40) + "...") +
                    ": groups nested deeper than " + std::to_string(kMaxExpressionDepth));
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
}

Action parseRequireReader(const CommandWords& w) {
    w.count(3);
    if (w.at(2).empty())
        CommandWords::fail("require reader needs a reader's name");
    return RequireReader{w.at(2)};
}

Action parseDevice(const CommandWords& w) {
    w.count(2);
    return Device{w.at(1)};
}

Action parseTab(const CommandWords& w) {
    w.count(2);
    return Tab{w.at(1)};
}

Action parsePress(const CommandWords& w) {
    w.count(2);
    return Press{w.control(1)};
}

Action parseCheck(const CommandWords& w) {
    w.count(3);
    const std::string& control = w.control(1);
    return Check{control, w.keyword(2, {"on", "off"}) == 0};
}

Action parseChoose(const CommandWords& w) {
    w.count(3);
    return Choose{w.control(1), w.at(2)};
}

Action parseType(const CommandWords& w) {
    w.count(3);
    return Type{w.control(1), w.at(2)};
}

Action parseAnswerMessage(const CommandWords& w) {
    w.count(2);
    return AnswerMessage{};
}

Action parseAnswerLevel(const CommandWords& w) {
    w.count(3);
    return AnswerLevel{static_cast<AnswerLevel::Level>(
        w.keyword(2, {"internal", "external", "interactive", "escape"}))};
}

Action parseAnswerResponse(const CommandWords& w) {
    w.count(3);
    return AnswerResponse{static_cast<AnswerResponse::Response>(
        w.keyword(2, {"retry", "clear", "continue", "ok", "escape"}))};
}

Action parseAnswerKey(const CommandWords& w) {
    w.count(3);
    return AnswerKey{w.at(2), !w.quoted(2) && w.at(2) == "escape"};
}

Action parseAnswerSave(const CommandWords& w) {
    w.count(3);
    if (w.at(2).empty())
        CommandWords::fail("answer save needs a file name or cancel");
    return AnswerSave{w.fileName(2), !w.quoted(2) && w.at(2) == "cancel"};
}

Action parseAnswerHealth(const CommandWords& w) {
    w.countBetween(3, 4);
    const auto mode = static_cast<AnswerHealth::Mode>(w.keyword(2, {"play", "wait", "cancel"}));
    if (mode == AnswerHealth::Play) {
        w.count(4);
        if (w.at(3).empty())
            CommandWords::fail("answer health play needs a recording's file name");
        return AnswerHealth{mode, w.fileName(3)};
    }
    w.count(3);
    return AnswerHealth{mode, {}};
}

Action parseReaderSwipe(const CommandWords& w) {
    w.countBetween(2, 3);
    if (w.size() == 3 && w.at(2).empty())
        CommandWords::fail("empty card name");
    return ReaderSwipe{w.size() == 3 ? w.at(2) : std::string()};
}

Action parseReaderBadSwipe(const CommandWords& w) {
    ReaderBadSwipe command;
    std::set<int> seen;
    for (std::size_t i = 2; i < w.size(); ++i) {
        const TrackFault fault = trackFault(w, i);
        if (!seen.insert(fault.track).second)
            CommandWords::fail("track" + std::to_string(fault.track) + " is given twice");
        command.faults.push_back(fault);
    }
    return command;
}

Action parseReaderStatus(const CommandWords& w) {
    w.count(3);
    return ReaderStatus{static_cast<int32_t>(w.number(2, INT32_MIN, INT32_MAX))};
}

Action parseReaderDirectIO(const CommandWords& w) {
    w.count(3);
    return ReaderDirectIO{static_cast<int32_t>(w.number(2, INT32_MIN, INT32_MAX))};
}

Action parseReaderReplay(const CommandWords& w) {
    w.count(3);
    if (w.at(2).empty())
        CommandWords::fail("reader replay needs a recording's file name");
    return ReaderReplay{w.fileName(2)};
}

Action parseReaderUnplug(const CommandWords& w) {
    w.count(2);
    return ReaderUnplug{};
}

Action parseReaderPlug(const CommandWords& w) {
    w.count(2);
    return ReaderPlug{};
}

Action parseWait(const CommandWords& w) {
    w.count(2);
    return Wait{static_cast<int>(w.number(1, 0, 3'600'000))};
}

Action parseExpectField(const CommandWords& w) {
    w.count(5);
    const std::string& control = w.control(2);
    if (w.keyword(3, {"is", "matches"}) == 0)
        return ExpectFieldIs{control, w.at(4)};
    return ExpectFieldMatches{control, w.pattern(4)};
}

Action parseExpectEnabled(const CommandWords& w) {
    w.count(3);
    return ExpectEnabled{w.control(2), w.at(1) == "enabled"};
}

Action parseExpectMessage(const CommandWords& w) {
    w.count(3);
    return ExpectMessage{w.at(2)};
}

Action parseExpectText(const CommandWords& w) {
    w.count(4);
    ExpectText expect;
    expect.source = w.at(1) == "trace" ? ExpectText::Source::Trace : ExpectText::Source::Report;
    expect.test = static_cast<ExpectText::Test>(w.keyword(2, {"contains", "lacks", "matches"}));
    if (expect.test == ExpectText::Test::Matches)
        expect.pattern = w.pattern(3);
    else
        expect.text = w.at(3);
    return expect;
}

Action parseSaveTrace(const CommandWords& w) {
    w.count(3);
    if (w.at(2).empty())
        CommandWords::fail("save trace needs a file name");
    return SaveTrace{w.fileName(2)};
}

Action parseSave(const CommandWords& w) {
    w.count(2);
    if (w.at(1).empty())
        CommandWords::fail("save needs a file name");
    return Save{w.fileName(1)};
}

Action parseScreenshot(const CommandWords& w) {
    w.count(2);
    if (w.at(1).empty())
        CommandWords::fail("screenshot needs a file name");
    return Screenshot{w.fileName(1)};
}

// Commands of two words are grouped by the first, in this order.
constexpr std::array kCommands{
    CommandRow{"require reader", "NAME",
               "ends the script as skipped, not failed, when reader NAME is absent here: not "
               "configured, or a real reader whose device is not attached (simulated readers and "
               "readers fed by recordings are always present)",
               parseRequireReader},
    CommandRow{"device", "NAME", "chooses the device-list entry whose first word is NAME",
               parseDevice},
    CommandRow{"tab", "CAPTION", "selects that tab", parseTab},
    CommandRow{"press", "CONTROL", "presses a button (a disabled one fails the run)", parsePress},
    CommandRow{"check", "CONTROL on|off", "clicks the check box when its state differs",
               parseCheck},
    CommandRow{"choose", "CONTROL \"ENTRY\"", "selects that entry of a drop-down list",
               parseChoose},
    CommandRow{"type", "CONTROL \"TEXT\"", "replaces the text of an editable field", parseType},
    CommandRow{"answer message", "", "acknowledges the next message box", parseAnswerMessage},
    CommandRow{"answer level", "internal|external|interactive|escape",
               "the next Check Health Level dialog", parseAnswerLevel},
    CommandRow{"answer response", "retry|clear|continue|ok|escape",
               "the next Error Response dialog: that button then OK, OK alone, or Escape",
               parseAnswerResponse},
    CommandRow{"answer key", "TEXT|escape",
               "the next \"Input Key\" dialog: types TEXT (at most 32 characters, as the edit "
               "allows) and presses OK",
               parseAnswerKey},
    CommandRow{"answer save", "PATH|cancel",
               "the next save-file dialog (\".txt\" is added to a name without extension)",
               parseAnswerSave},
    CommandRow{"answer health", "play FILE|wait|cancel",
               "the next interactive CheckHealth of a real reader: plays a recording (relative "
               "to the script's folder) into the reader and waits for its swipe, waits for the "
               "time limit, or cancels",
               parseAnswerHealth},
    CommandRow{"reader swipe", "[CARD]",
               "swipes a card of the deck, by number (1 is the first) or name", parseReaderSwipe},
    CommandRow{"reader bad-swipe", "[trackN=start|end|parity|lrc ...]",
               "a bad read; with no track named, no start sentinel is found on any track",
               parseReaderBadSwipe},
    CommandRow{"reader status", "CODE", "raises a status-update event with that code",
               parseReaderStatus},
    CommandRow{"reader directio", "NUMBER", "raises a DirectIO event with that number",
               parseReaderDirectIO},
    CommandRow{"reader replay", "FILE",
               "plays a recording (relative to the script's folder) into the open real reader "
               "with its recorded timing; its events arrive before the next command",
               parseReaderReplay},
    CommandRow{"reader unplug", "",
               "the open real reader fed by recordings goes away, as a device unplugged does",
               parseReaderUnplug},
    CommandRow{"reader plug", "", "the unplugged reader fed by recordings comes back",
               parseReaderPlug},
    CommandRow{"wait", "MS", "lets timers and events run (the page refresh comes every 3000 ms)",
               parseWait},
    CommandRow{"expect field", "CONTROL is|matches \"TEXT\"",
               "a field's text, or a regular expression found in it (a check box reads "
               "`checked` or `unchecked`, a list its selected entry)",
               parseExpectField},
    CommandRow{"expect enabled|disabled", "CONTROL", "a control's state", parseExpectEnabled},
    CommandRow{"expect message", "\"TEXT\"", "the last message box shown", parseExpectMessage},
    CommandRow{"expect report", "contains|lacks|matches \"TEXT\"",
               "the whole report, time stamps and \"\\r\\n\" included", parseExpectText},
    CommandRow{"expect trace", "contains|lacks|matches \"TEXT\"",
               "the call trace as the Calls window saves it, one line a call or event; "
               "recorded from the first command on",
               parseExpectText},
    CommandRow{"save", "PATH", "writes the report as Save Report does", parseSave},
    CommandRow{"save trace", "PATH",
               "writes the call trace as the Calls window saves it (`save \"trace\"` saves the "
               "report to a file named trace)",
               parseSaveTrace},
    CommandRow{"screenshot", "PATH",
               "writes a PNG picture of the main dialog as it stands, page on show included",
               parseScreenshot},
};

// What the first word of a two-word command is called in messages.
struct Group {
    std::string_view word;
    std::string_view noun;
};
constexpr std::array kGroups{Group{"require", "requirement"}, Group{"answer", "answer"},
                             Group{"reader", "reader action"}, Group{"expect", "expectation"}};

// "answer message|level|response|key|save ...".
std::string groupUsage(std::string_view group) {
    std::string usage(group);
    char separator = ' ';
    for (const CommandRow& row : kCommands) {
        if (firstWord(row.name) != group)
            continue;
        usage += separator;
        usage += secondWord(row.name);
        separator = '|';
    }
    return usage + " ...";
}

} // namespace

std::size_t CommandWords::size() const {
    return m_words.size();
}

const std::string& CommandWords::at(std::size_t i) const {
    return m_words[i].text;
}

bool CommandWords::quoted(std::size_t i) const {
    return m_words[i].quoted;
}

void CommandWords::fail(const std::string& reason) {
    throw LineError{reason};
}

std::string CommandWords::usage() const {
    return usageOf(m_row);
}

void CommandWords::countBetween(std::size_t least, std::size_t most) const {
    if (m_words.size() < least || m_words.size() > most)
        fail(std::string(m_words.size() < least ? "missing argument" : "too many arguments") +
             "; usage: " + usage());
}

const std::string& CommandWords::control(std::size_t i) const {
    if (at(i).empty())
        fail("empty control name");
    return at(i);
}

const std::string& CommandWords::fileName(std::size_t i) const {
    if (at(i).find('\0') != std::string::npos)
        fail("a file name cannot contain a NUL byte");
    return at(i);
}

std::size_t CommandWords::keyword(std::size_t i, std::initializer_list<const char*> allowed) const {
    if (!quoted(i)) {
        std::size_t place = 0;
        for (const char* k : allowed) {
            if (at(i) == k)
                return place;
            ++place;
        }
    }
    fail(quote(at(i)) + " is not allowed here; usage: " + usage());
}

long long CommandWords::number(std::size_t i, long long least, long long most) const {
    const std::string& s = at(i);
    long long value = 0;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (s.empty() || ec != std::errc() || ptr != end || value < least || value > most) {
        fail(quote(s) + " is not a whole number from " + std::to_string(least) + " to " +
             std::to_string(most) + "; usage: " + usage());
    }
    return value;
}

Pattern CommandWords::pattern(std::size_t i) const {
    const std::string& expression = at(i);
    checkSize(expression);
    checkRepeatCounts(expression);
    QRegularExpression compiled(QString::fromStdString(expression));
    if (!compiled.isValid())
        fail("bad regular expression " + quote(expression) + ": " +
             compiled.errorString().toStdString());
    compiled.optimize();
    return Pattern(std::move(compiled));
}

std::span<const CommandRow> commandTable() {
    return kCommands;
}

std::string usageOf(const CommandRow& row) {
    std::string usage(row.name);
    if (!row.shape.empty())
        (usage += ' ') += row.shape;
    return usage;
}

Action parseCommand(const std::vector<Word>& words) {
    const std::string& name = words[0].text;
    if (words[0].quoted)
        CommandWords::fail("a command name cannot be quoted");
    for (const Group& group : kGroups) {
        if (name != group.word)
            continue;
        if (words.size() < 2)
            CommandWords::fail("missing argument; usage: " + groupUsage(group.word));
        const std::string& what = words[1].text;
        if (words[1].quoted)
            CommandWords::fail("unknown " + std::string(group.noun) + ' ' + quote(what));
        for (const CommandRow& row : kCommands) {
            if (firstWord(row.name) == name && namesSecondWord(secondWord(row.name), what))
                return row.parse(CommandWords(words, row));
        }
        CommandWords::fail("unknown " + std::string(group.noun) + ' ' + quote(what) +
                           "; usage: " + groupUsage(group.word));
    }
    // A two-word command beside a one-word one ("save trace", "save"): an
    // unquoted second word chooses it.
    if (words.size() > 1 && !words[1].quoted) {
        for (const CommandRow& row : kCommands) {
            if (firstWord(row.name) == name && !secondWord(row.name).empty() &&
                namesSecondWord(secondWord(row.name), words[1].text))
                return row.parse(CommandWords(words, row));
        }
    }
    for (const CommandRow& row : kCommands) {
        if (row.name == name)
            return row.parse(CommandWords(words, row));
    }
    CommandWords::fail("unknown command " + quote(name));
}

std::string commandListText() {
    std::string text;
    for (const CommandRow& row : kCommands) {
        std::string help(row.help);
        std::erase(help, '`');
        text += "  " + usageOf(row) + "\n      " + help + '\n';
    }
    return text;
}

std::string commandMarkdownTable() {
    std::string table = "| Command | Does |\n|---|---|\n";
    for (const CommandRow& row : kCommands) {
        std::string usage;
        for (const char c : usageOf(row)) {
            if (c == '|')
                usage += '\\';
            usage += c;
        }
        table += "| `" + usage + "` | " + std::string(row.help) + " |\n";
    }
    return table;
}

const char* trackErrorName(readers::TrackError error) {
    switch (error) {
    case readers::TrackError::None:
        return "none";
    case readers::TrackError::Start:
        return "start";
    case readers::TrackError::End:
        return "end";
    case readers::TrackError::Parity:
        return "parity";
    case readers::TrackError::Lrc:
        return "lrc";
    }
    return "?";
}

} // namespace korvane::script
