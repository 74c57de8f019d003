#include "ScriptParser.h"

#include "CommandTable.h"

#include <cstdio>
#include <sstream>

namespace korvane::script {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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
            command.action = parseCommand(words);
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

} // namespace korvane::script
