#pragma once
// The commands of a test script, one type per kind, as the parser gives them
// and the runner runs them. Their words, usage and help are in CommandTable.

#include "ReaderSource.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvane::script {

// A regular expression of a "matches" expectation, compiled when parsed.
class Pattern {
public:
    Pattern() = default;
    explicit Pattern(QRegularExpression expression) : m_expression(std::move(expression)) {}
    // False also when the match runs out of the matcher's limits.
    bool foundIn(const QString& text) const { return m_expression.match(text).hasMatch(); }
    bool foundIn(const std::string& text) const { return foundIn(QString::fromStdString(text)); }

    bool operator==(const Pattern&) const = default;

private:
    QRegularExpression m_expression;
};

struct TrackFault {
    int track = 0; // 1 to 4
    readers::TrackError error = readers::TrackError::Start;
    bool operator==(const TrackFault&) const = default;
};

// Skips the rest of the script when the reader is not on this machine.
struct RequireReader {
    std::string name;
    bool operator==(const RequireReader&) const = default;
};
struct Device {
    std::string name;
    bool operator==(const Device&) const = default;
};
struct Tab {
    std::string caption;
    bool operator==(const Tab&) const = default;
};
struct Press {
    std::string control;
    bool operator==(const Press&) const = default;
};
struct Check {
    std::string control;
    bool on = false;
    bool operator==(const Check&) const = default;
};
struct Choose {
    std::string control;
    std::string entry;
    bool operator==(const Choose&) const = default;
};
struct Type {
    std::string control;
    std::string text;
    bool operator==(const Type&) const = default;
};

struct AnswerMessage {
    bool operator==(const AnswerMessage&) const = default;
};
struct AnswerLevel {
    enum Level { Internal, External, Interactive, Escape } level = Escape;
    bool operator==(const AnswerLevel&) const = default;
};
struct AnswerResponse {
    enum Response { Retry, Clear, Continue, Ok, Escape } response = Escape;
    bool operator==(const AnswerResponse&) const = default;
};
struct AnswerKey {
    std::string text;
    bool escape = false; // the unquoted keyword, not the typed word
    bool operator==(const AnswerKey&) const = default;
};
struct AnswerSave {
    std::string path;
    bool cancel = false; // the unquoted keyword, not a file name
    bool operator==(const AnswerSave&) const = default;
};

// The interactive CheckHealth dialog of a real reader: play a recording into
// the reader and wait for its swipe, wait for the time limit, or Cancel.
struct AnswerHealth {
    enum Mode { Play, Wait, Cancel } mode = Cancel;
    std::string path; // Play: relative to the script's folder
    bool operator==(const AnswerHealth&) const = default;
};

struct ReaderSwipe {
    std::string card; // empty: the first card of the deck
    bool operator==(const ReaderSwipe&) const = default;
};
struct ReaderBadSwipe {
    std::vector<TrackFault> faults; // none: no start sentinel on any track
    bool operator==(const ReaderBadSwipe&) const = default;
};
struct ReaderStatus {
    int32_t code = 0;
    bool operator==(const ReaderStatus&) const = default;
};
struct ReaderDirectIO {
    int32_t number = 0;
    bool operator==(const ReaderDirectIO&) const = default;
};
struct ReaderReplay {
    std::string path; // relative to the script's folder
    bool operator==(const ReaderReplay&) const = default;
};
struct ReaderUnplug {
    bool operator==(const ReaderUnplug&) const = default;
};
struct ReaderPlug {
    bool operator==(const ReaderPlug&) const = default;
};
struct Wait {
    int milliseconds = 0;
    bool operator==(const Wait&) const = default;
};

struct ExpectFieldIs {
    std::string control;
    std::string text;
    bool operator==(const ExpectFieldIs&) const = default;
};
struct ExpectFieldMatches {
    std::string control;
    Pattern pattern;
    bool operator==(const ExpectFieldMatches&) const = default;
};
struct ExpectEnabled {
    std::string control;
    bool enabled = true; // false: expect disabled
    bool operator==(const ExpectEnabled&) const = default;
};
struct ExpectMessage {
    std::string text;
    bool operator==(const ExpectMessage&) const = default;
};
// expect report|trace contains|lacks|matches: one look at a text the
// session keeps.
struct ExpectText {
    enum class Source { Report, Trace };
    enum class Test { Contains, Lacks, Matches };
    Source source = Source::Report;
    Test test = Test::Contains;
    std::string text; // contains, lacks
    Pattern pattern;  // matches
    bool operator==(const ExpectText&) const = default;
};
struct Save {
    std::string path;
    bool operator==(const Save&) const = default;
};
struct SaveTrace {
    std::string path;
    bool operator==(const SaveTrace&) const = default;
};
struct Screenshot {
    std::string path;
    bool operator==(const Screenshot&) const = default;
};

using Action =
    std::variant<RequireReader, Device, Tab, Press, Check, Choose, Type, AnswerMessage, AnswerLevel,
                 AnswerResponse, AnswerKey, AnswerSave, AnswerHealth, ReaderSwipe, ReaderBadSwipe,
                 ReaderStatus, ReaderDirectIO, ReaderReplay, ReaderUnplug, ReaderPlug, Wait,
                 ExpectFieldIs, ExpectFieldMatches, ExpectEnabled, ExpectMessage, ExpectText, Save,
                 SaveTrace, Screenshot>;

struct Command {
    int line = 0;
    // The command as written, without its comment: used in failure messages.
    std::string text;
    Action action;
};

// "start", "parity" and the like; for messages and tests.
const char* trackErrorName(readers::TrackError error);

} // namespace korvane::script
