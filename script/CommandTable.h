#pragma once
// The one table of script commands: their words, arguments, usage, help and
// how each line is read into its typed command. Parsing, the runner's checks,
// "--script --help" and the table in examples/README.md all follow it.

#include "ScriptCommands.h"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::script {

struct Word;
struct CommandRow;

// The words of one line as a command's parse function sees them, with checks
// that fail the line with the command's usage.
class CommandWords {
public:
    CommandWords(const std::vector<Word>& words, const CommandRow& row)
        : m_words(words), m_row(row) {}

    std::size_t size() const;
    const std::string& at(std::size_t i) const;
    bool quoted(std::size_t i) const;

    [[noreturn]] static void fail(const std::string& reason);
    std::string usage() const;

    // Exactly 'wanted' words, or from 'least' to 'most', command words included.
    void count(std::size_t wanted) const { countBetween(wanted, wanted); }
    void countBetween(std::size_t least, std::size_t most) const;
    // Word i names a control: not empty.
    const std::string& control(std::size_t i) const;
    // Word i is a file name: no NUL byte, which would end it early.
    const std::string& fileName(std::size_t i) const;
    // Word i is one of the unquoted keywords; gives its place among them.
    std::size_t keyword(std::size_t i, std::initializer_list<const char*> allowed) const;
    long long number(std::size_t i, long long least, long long most) const;
    // Word i as a regular expression, within the documented bounds.
    Pattern pattern(std::size_t i) const;

private:
    const std::vector<Word>& m_words;
    const CommandRow& m_row;
};

struct CommandRow {
    // The command words: "press", "answer level", "expect enabled|disabled".
    std::string_view name;
    // Its arguments as the usage shows them.
    std::string_view shape;
    // One line: what it does.
    std::string_view help;
    // Reads the line (all its words, the command words first) into the command.
    Action (*parse)(const CommandWords& words);
};

std::span<const CommandRow> commandTable();

// "press CONTROL": the command words and the argument shape.
std::string usageOf(const CommandRow& row);

// The typed command for one line's words, or a thrown reason (see CommandWords::fail).
Action parseCommand(const std::vector<Word>& words);

// The command list as "--script --help" prints it.
std::string commandListText();
// The command table as examples/README.md shows it.
std::string commandMarkdownTable();

// Thrown by a parse function; caught per line.
struct LineError {
    std::string reason;
};

// Bounds on a regular expression, documented: beyond them the line is malformed.
inline constexpr std::size_t kMaxExpressionLength = 1000;
inline constexpr std::size_t kMaxExpressionDepth = 32;
inline constexpr long kMaxRepeatCount = 1000;

} // namespace korvane::script
