#pragma once
// Reads an unattended test script: one command per line, blanks between
// arguments, double quotes around an argument with blanks (with \t \r \n \"
// and \\ inside), '#' starting a comment. Every malformed line is reported
// with its number and the reason, so nothing runs from a half-valid script.

#include "CommandTable.h"
#include "ScriptCommands.h"

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace korvane::script {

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

struct Script {
    std::vector<Command> commands;
    std::vector<ParseError> errors; // the first kMaxListedErrors; empty when the script may run
    std::size_t errorCount = 0;     // all malformed lines
    std::string folder;             // where the script is: relative recordings are taken from here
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

} // namespace korvane::script
