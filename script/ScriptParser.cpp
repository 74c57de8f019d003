#include "ScriptParser.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>

namespace korvane::script {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string quote(const std::string& s) {
    return '"' + s + '"';
}

// Thrown inside one line's parse; caught per line.
struct LineError {
    std::string reason;
};

class LineParser {
public:
    LineParser(const std::vector<Word>& words, Command& command)
        : m_words(words), m_command(command) {}

    void parse() {
        const std::string& name = word(0);
        if (m_words[0].quoted)
            fail("a command name cannot be quoted");
        if (name == "device") {
            simple(CommandKind::Device, "device NAME", 1);
        } else if (name == "tab") {
            simple(CommandKind::Tab, "tab CAPTION", 1);
        } else if (name == "press") {
            control(CommandKind::Press, "press CONTROL", 0);
        } else if (name == "check") {
            control(CommandKind::Check, "check CONTROL on|off", 1);
            keyword(2, {"on", "off"}, "check CONTROL on|off");
        } else if (name == "choose") {
            control(CommandKind::Choose, "choose CONTROL \"ENTRY\"", 1);
        } else if (name == "type") {
            control(CommandKind::Type, "type CONTROL \"TEXT\"", 1);
        } else if (name == "answer") {
            answer();
        } else if (name == "reader") {
            reader();
        } else if (name == "wait") {
            simple(CommandKind::Wait, "wait MS", 1);
            m_command.number = number(1, 0, 3'600'000, "wait MS");
        } else if (name == "expect") {
            expect();
        } else if (name == "save") {
            simple(CommandKind::Save, "save PATH", 1);
            if (word(1).empty())
                fail("save needs a file name");
            checkFileName(1);
        } else if (name == "screenshot") {
            simple(CommandKind::Screenshot, "screenshot PATH", 1);
            if (word(1).empty())
                fail("screenshot needs a file name");
            checkFileName(1);
        } else {
            fail("unknown command " + quote(name));
        }
    }

private:
    const std::string& word(std::size_t i) const { return m_words[i].text; }
    [[noreturn]] static void fail(const std::string& reason) { throw LineError{reason}; }

    void count(std::size_t wanted, const char* usage) const {
        if (m_words.size() != wanted)
            fail(std::string(m_words.size() < wanted ? "missing argument" : "too many arguments") +
                 "; usage: " + usage);
    }
    void countBetween(std::size_t least, std::size_t most, const char* usage) const {
        if (m_words.size() < least || m_words.size() > most)
            fail(std::string(m_words.size() < least ? "missing argument" : "too many arguments") +
                 "; usage: " + usage);
    }

    // Takes words from 'first' on as the arguments.
    void take(std::size_t first) {
        for (std::size_t i = first; i < m_words.size(); ++i)
            m_command.args.push_back(word(i));
    }

    void simple(CommandKind kind, const char* usage, std::size_t arguments) {
        m_command.kind = kind;
        count(arguments + 1, usage);
        take(1);
    }

    // The system ends a file name at a NUL byte: "a\0b" would write to "a".
    void checkFileName(std::size_t i) const {
        if (word(i).find('\0') != std::string::npos)
            fail("a file name cannot contain a NUL byte");
    }

    void checkControlName(std::size_t i) const {
        if (word(i).empty())
            fail("empty control name");
    }

    // CONTROL followed by 'more' further arguments.
    void control(CommandKind kind, const char* usage, std::size_t more) {
        simple(kind, usage, 1 + more);
        checkControlName(1);
    }

    void keyword(std::size_t i, std::initializer_list<const char*> allowed, const char* usage) {
        if (!m_words[i].quoted) {
            for (const char* k : allowed)
                if (word(i) == k)
                    return;
        }
        fail(quote(word(i)) + " is not allowed here; usage: " + usage);
    }

    long long number(std::size_t i, long long least, long long most, const char* usage) const {
        const std::string& s = word(i);
        long long value = 0;
        const char* begin = s.data();
        const char* end = s.data() + s.size();
        if (begin != end && *begin == '+')
            ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (s.empty() || ec != std::errc() || ptr != end || value < least || value > most) {
            fail(quote(s) + " is not a whole number from " + std::to_string(least) + " to " +
                 std::to_string(most) + "; usage: " + usage);
        }
        return value;
    }

    void answer() {
        if (m_words.size() < 2)
            fail("missing argument; usage: answer message|level|response|key|save ...");
        const std::string& what = word(1);
        if (m_words[1].quoted)
            fail("unknown answer " + quote(what));
        if (what == "message") {
            m_command.kind = CommandKind::AnswerMessage;
            count(2, "answer message");
        } else if (what == "level") {
            m_command.kind = CommandKind::AnswerLevel;
            const char* usage = "answer level internal|external|interactive|escape";
            count(3, usage);
            keyword(2, {"internal", "external", "interactive", "escape"}, usage);
            take(2);
        } else if (what == "response") {
            m_command.kind = CommandKind::AnswerResponse;
            const char* usage = "answer response retry|clear|continue|ok|escape";
            count(3, usage);
            keyword(2, {"retry", "clear", "continue", "ok", "escape"}, usage);
            take(2);
        } else if (what == "key") {
            m_command.kind = CommandKind::AnswerKey;
            count(3, "answer key TEXT|escape");
            take(2);
            m_command.literal = m_words[2].quoted;
        } else if (what == "save") {
            m_command.kind = CommandKind::AnswerSave;
            count(3, "answer save PATH|cancel");
            if (word(2).empty())
                fail("answer save needs a file name or cancel");
            checkFileName(2);
            take(2);
            m_command.literal = m_words[2].quoted;
        } else {
            fail("unknown answer " + quote(what) +
                 "; usage: answer message|level|response|key|save ...");
        }
    }

    void reader() {
        if (m_words.size() < 2)
            fail("missing argument; usage: reader swipe|bad-swipe|status|directio ...");
        const std::string& what = word(1);
        if (m_words[1].quoted)
            fail("unknown reader action " + quote(what));
        if (what == "swipe") {
            m_command.kind = CommandKind::ReaderSwipe;
            countBetween(2, 3, "reader swipe [CARD]");
            take(2);
            if (!m_command.args.empty() && m_command.args[0].empty())
                fail("empty card name");
        } else if (what == "bad-swipe") {
            m_command.kind = CommandKind::ReaderBadSwipe;
            std::set<int> seen;
            for (std::size_t i = 2; i < m_words.size(); ++i) {
                TrackFault fault = trackFault(i);
                if (!seen.insert(fault.track).second)
                    fail("track" + std::to_string(fault.track) + " is given twice");
                m_command.faults.push_back(fault);
            }
        } else if (what == "status") {
            m_command.kind = CommandKind::ReaderStatus;
            count(3, "reader status CODE");
            m_command.number = number(2, INT32_MIN, INT32_MAX, "reader status CODE");
        } else if (what == "directio") {
            m_command.kind = CommandKind::ReaderDirectIO;
            count(3, "reader directio NUMBER");
            m_command.number = number(2, INT32_MIN, INT32_MAX, "reader directio NUMBER");
        } else {
            fail("unknown reader action " + quote(what) +
                 "; usage: reader swipe|bad-swipe|status|directio ...");
        }
    }

    TrackFault trackFault(std::size_t i) const {
        const std::string& s = word(i);
        const char* usage = "reader bad-swipe [trackN=start|end|parity|lrc ...] with N from 1 to 4";
        if (s.size() < 8 || s.compare(0, 5, "track") != 0 || s[5] < '1' || s[5] > '4' ||
            s[6] != '=')
            fail(quote(s) + " is not a track error; usage: " + usage);
        const std::string error = s.substr(7);
        TrackFault fault;
        fault.track = s[5] - '0';
        if (error == "start")
            fault.error = TrackError::Start;
        else if (error == "end")
            fault.error = TrackError::End;
        else if (error == "parity")
            fault.error = TrackError::Parity;
        else if (error == "lrc")
            fault.error = TrackError::Lrc;
        else
            fail(quote(s) + " is not a track error; usage: " + usage);
        return fault;
    }

    // The standard library's regex compiler reads a repeat count such as {N}
    // into a long without checking for overflow, and a huge count is a huge
    // automaton anyway: refuse counts above a sane bound first.
    static void checkRepeatCounts(const std::string& expression) {
        constexpr long kMaxRepeat = 1000;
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
                    if (value > kMaxRepeat)
                        fail("bad regular expression " + quote(expression) +
                             ": a repeat count above " + std::to_string(kMaxRepeat));
                } else if (c == ',') {
                    value = 0;
                } else {
                    break;
                }
            }
        }
    }

    // The compiler recurses once per term and once per group: a very long or
    // deeply nested expression overflows the stack. No test needs either.
    static void checkSize(const std::string& expression) {
        if (expression.size() > kMaxExpressionLength)
            fail("bad regular expression: longer than " + std::to_string(kMaxExpressionLength) +
                 " characters");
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
                    fail("bad regular expression " + quote(expression.substr(0, 40) + "...") +
                         ": groups nested deeper than " + std::to_string(kMaxExpressionDepth));
            } else if (c == ')' && depth > 0) {
                --depth;
            }
        }
    }

    void compile(const std::string& expression) {
        checkSize(expression);
        checkRepeatCounts(expression);
        // The default matcher recurses once per character and overflows the
        // stack on a long report; the polynomial one does not (no back-references).
        auto flags = std::regex::ECMAScript;
#if defined(__GLIBCXX__)
        flags |= std::regex_constants::__polynomial;
#endif
        try {
            m_command.regex = std::make_shared<const std::regex>(expression, flags);
        } catch (const std::regex_error& e) {
            fail("bad regular expression " + quote(expression) + ": " + e.what());
        }
    }

    void expect() {
        const char* general = "expect field|enabled|disabled|message|report ...";
        if (m_words.size() < 2)
            fail(std::string("missing argument; usage: ") + general);
        const std::string& what = word(1);
        if (m_words[1].quoted)
            fail("unknown expectation " + quote(what));
        if (what == "field") {
            const char* usage = "expect field CONTROL is|matches \"TEXT\"";
            count(5, usage);
            checkControlName(2);
            keyword(3, {"is", "matches"}, usage);
            m_command.kind =
                word(3) == "is" ? CommandKind::ExpectFieldIs : CommandKind::ExpectFieldMatches;
            m_command.args = {word(2), word(4)};
            if (m_command.kind == CommandKind::ExpectFieldMatches)
                compile(word(4));
        } else if (what == "enabled" || what == "disabled") {
            m_command.kind =
                what == "enabled" ? CommandKind::ExpectEnabled : CommandKind::ExpectDisabled;
            count(3, "expect enabled|disabled CONTROL");
            checkControlName(2);
            take(2);
        } else if (what == "message") {
            m_command.kind = CommandKind::ExpectMessage;
            count(3, "expect message \"TEXT\"");
            take(2);
        } else if (what == "report") {
            const char* usage = "expect report contains|lacks|matches \"TEXT\"";
            count(4, usage);
            keyword(2, {"contains", "lacks", "matches"}, usage);
            const std::string& how = word(2);
            m_command.kind = how == "contains" ? CommandKind::ExpectReportContains
                             : how == "lacks"  ? CommandKind::ExpectReportLacks
                                               : CommandKind::ExpectReportMatches;
            take(3);
            if (m_command.kind == CommandKind::ExpectReportMatches)
                compile(word(3));
        } else {
            fail("unknown expectation " + quote(what) + "; usage: " + general);
        }
    }

    const std::vector<Word>& m_words;
    Command& m_command;
};

// Reads lines of at most kMaxLineLength characters from at most kMaxScriptBytes
// bytes: a huge line or an endless stream (a device, a runaway pipe) costs
// neither memory nor an endless wait.
class LineReader {
public:
    enum class Result { Line, LineTooLong, End, ScriptTooLarge };

    explicit LineReader(std::istream& in) : m_in(in) {}

    Result next(std::string& line) {
        line.clear();
        bool any = false;
        bool tooLong = false;
        std::streambuf* buffer = m_in.rdbuf();
        for (;;) {
            if (m_read == kMaxScriptBytes) {
                m_in.setstate(std::ios::eofbit);
                return Result::ScriptTooLarge;
            }
            const int c = buffer == nullptr ? EOF : buffer->sbumpc();
            if (c == EOF) {
                m_in.setstate(std::ios::eofbit);
                if (!any)
                    return Result::End;
                break;
            }
            ++m_read;
            any = true;
            if (c == '\n')
                break;
            if (line.size() < kMaxLineLength)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        return tooLong ? Result::LineTooLong : Result::Line;
    }

private:
    std::istream& m_in;
    std::size_t m_read = 0;
};

} // namespace

bool splitLine(const std::string& line, std::vector<Word>& words, std::string& reason) {
    std::size_t begin = 0;
    std::size_t end = 0;
    return splitLine(line, words, reason, begin, end);
}

bool splitLine(const std::string& line, std::vector<Word>& words, std::string& reason,
               std::size_t& begin, std::size_t& end) {
    words.clear();
    begin = end = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            return true;
        const char c = line[i];
        if (c == '#' && (words.empty() || i + 1 >= n || !isDigit(line[i + 1])))
            return true;
        if (words.empty())
            begin = i;
        Word word;
        if (c == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q != '\\') {
                    word.text += q;
                    continue;
                }
                if (i >= n)
                    break;
                const char e = line[i++];
                switch (e) {
                case 't':
                    word.text += '\t';
                    break;
                case 'r':
                    word.text += '\r';
                    break;
                case 'n':
                    word.text += '\n';
                    break;
                case '"':
                    word.text += '"';
                    break;
                case '\\':
                    word.text += '\\';
                    break;
                default:
                    reason = std::string("unknown escape \\") + e + " in a quoted argument";
                    return false;
                }
            }
            if (!closed) {
                reason = "unterminated quoted argument";
                return false;
            }
            if (i < n && !isBlank(line[i])) {
                reason = "a closing quote must be followed by a blank or the end of the line";
                return false;
            }
        } else {
            while (i < n && !isBlank(line[i])) {
                if (line[i] == '"') {
                    reason = "a double quote inside an unquoted argument";
                    return false;
                }
                word.text += line[i++];
            }
        }
        words.push_back(std::move(word));
        end = i;
    }
}

Script parseScript(std::istream& in) {
    Script script;
    auto addError = [&script](int line, std::string reason) {
        if (script.errors.size() < kMaxListedErrors)
            script.errors.push_back({line, std::move(reason)});
        ++script.errorCount;
    };
    std::string line;
    int number = 0;
    std::vector<Word> words;
    LineReader reader(in);
    for (LineReader::Result read; (read = reader.next(line)) != LineReader::Result::End;) {
        if (read == LineReader::Result::ScriptTooLarge) {
            addError(number + 1,
                     "the script is larger than " + std::to_string(kMaxScriptBytes) + " bytes");
            break;
        }
        ++number;
        if (read == LineReader::Result::LineTooLong) {
            addError(number,
                     "a line longer than " + std::to_string(kMaxLineLength) + " characters");
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string reason;
        std::size_t begin = 0;
        std::size_t end = 0;
        if (!splitLine(line, words, reason, begin, end)) {
            addError(number, std::move(reason));
            continue;
        }
        if (words.empty())
            continue;
        Command command;
        command.line = number;
        command.text = line.substr(begin, end - begin);
        try {
            LineParser(words, command).parse();
        } catch (const LineError& e) {
            addError(number, e.reason);
            continue;
        }
        if (script.commands.size() == kMaxCommands) {
            addError(number,
                     "a script holds at most " + std::to_string(kMaxCommands) + " commands");
            continue;
        }
        script.commands.push_back(std::move(command));
    }
    return script;
}

Script parseScript(const std::string& text) {
    std::istringstream in(text);
    return parseScript(in);
}

const char* trackErrorName(TrackError error) {
    switch (error) {
    case TrackError::Start:
        return "start";
    case TrackError::End:
        return "end";
    case TrackError::Parity:
        return "parity";
    case TrackError::Lrc:
        return "lrc";
    }
    return "?";
}

} // namespace korvane::script
