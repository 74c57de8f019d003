#pragma once
// Reads an unattended test script: one command per line, blanks between
// arguments, double quotes around an argument with blanks (with \t \r \n \"
// and \\ inside), '#' starting a comment. Every malformed line is reported
// with its number and the reason, so nothing runs from a half-valid script.

#include <cstddef>
#include <istream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace korvane::script {

enum class CommandKind {
    Device,         // device NAME
    Tab,            // tab CAPTION
    Press,          // press CONTROL
    Check,          // check CONTROL on|off
    Choose,         // choose CONTROL ENTRY
    Type,           // type CONTROL TEXT
    AnswerMessage,  // answer message
    AnswerLevel,    // answer level internal|external|interactive|escape
    AnswerResponse, // answer response retry|clear|continue|ok|escape
    AnswerKey,      // answer key TEXT|escape
    AnswerSave,     // answer save PATH|cancel
    ReaderSwipe,    // reader swipe [CARD]
    ReaderBadSwipe, // reader bad-swipe [trackN=start|end|parity|lrc ...]
    ReaderStatus,   // reader status CODE
    ReaderDirectIO, // reader directio NUMBER
    Wait,           // wait MS
    ExpectFieldIs,
    ExpectFieldMatches,
    ExpectEnabled,
    ExpectDisabled,
    ExpectMessage,
    ExpectReportContains,
    ExpectReportLacks,
    ExpectReportMatches,
    Save,       // save PATH
    Screenshot, // screenshot PATH
};

enum class TrackError { Start, End, Parity, Lrc };

struct TrackFault {
    int track = 0; // 1 to 4
    TrackError error = TrackError::Start;
    bool operator==(const TrackFault&) const = default;
};

struct Command {
    CommandKind kind = CommandKind::Wait;
    int line = 0;
    // The command as written, without its comment: used in failure messages.
    std::string text;
    // Arguments after the command words, unquoted and unescaped. For an
    // answer or a check, the keyword chosen; for an expectation, its subject
    // (control name) and/or expected text.
    std::vector<std::string> args;
    // The answer of "answer key" or "answer save" was quoted: it is text to
    // type or a file name, never the keyword escape or cancel.
    bool literal = false;
    // Decimal argument of wait, reader status and reader directio.
    long long number = 0;
    std::vector<TrackFault> faults;
    // The compiled expression of the three "matches" expectations.
    std::shared_ptr<const std::regex> regex;
};

struct ParseError {
    int line = 0;
    std::string reason;
    bool operator==(const ParseError&) const = default;
};

// Only the first malformed lines are kept; a huge bad file costs no memory.
inline constexpr std::size_t kMaxListedErrors = 100;
// Bounds on what a script file can make the parser hold; far beyond any real script.
inline constexpr std::size_t kMaxScriptBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxLineLength = 64 * 1024;
inline constexpr std::size_t kMaxCommands = 100'000;
// Bounds on a regular expression (the compiler recurses on both).
inline constexpr std::size_t kMaxExpressionLength = 1000;
inline constexpr std::size_t kMaxExpressionDepth = 32;

struct Script {
    std::vector<Command> commands;
    std::vector<ParseError> errors; // the first kMaxListedErrors; empty when the script may run
    std::size_t errorCount = 0;     // all malformed lines
};

struct Word {
    std::string text;
    bool quoted = false; // a quoted word is never taken as a keyword
    bool operator==(const Word&) const = default;
};

// Splits one line into words. Returns false with a reason on bad quoting.
// A '#' at the start of the line, or starting a word not followed by a
// digit, begins a comment; "#1013" names a control by its identifier.
bool splitLine(const std::string& line, std::vector<Word>& words, std::string& reason);
// As above, also giving where the words begin and end (the comment excluded).
bool splitLine(const std::string& line, std::vector<Word>& words, std::string& reason,
               std::size_t& begin, std::size_t& end);

Script parseScript(std::istream& in);
Script parseScript(const std::string& text);

// "track1=parity" and the like; for messages and tests.
const char* trackErrorName(TrackError error);

} // namespace korvane::script
