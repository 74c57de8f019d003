// Unattended test scripts: any bytes as a script.
#include "FuzzSupport.h"
#include "ScriptParser.h"

using namespace korvane::script;

namespace {

const std::string kReport = "12:00:00\tOpen:\tSucceeded!\r\n"
                            "12:00:01\tOnMsrDataEvent:\tDataEvent is received.\r\n"
                            "12:00:01\t\tStatus :\t0x00102030\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Script script = parseScript(text);
    for (const ParseError& error : script.errors)
        FUZZ_CHECK(error.line >= 1 && !error.reason.empty());
    int last = 0;
    for (const Command& command : script.commands) {
        FUZZ_CHECK(command.line > last);
        last = command.line;
        // The runner matches expressions against the report and the fields.
        if (const auto* expect = std::get_if<ExpectText>(&command.action))
            (void)expect->pattern.foundIn(kReport);
        if (const auto* field = std::get_if<ExpectFieldMatches>(&command.action))
            (void)field->pattern.foundIn(kReport);
    }

    // Each line alone, as the runner's messages quote it.
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::vector<Word> words;
        std::string reason;
        size_t wordsBegin = 0, wordsEnd = 0;
        if (splitLine(text.substr(begin, end - begin), words, reason, wordsBegin, wordsEnd))
            FUZZ_CHECK(wordsBegin <= wordsEnd && wordsEnd <= end - begin);
        else
            FUZZ_CHECK(!reason.empty());
        begin = end + 1;
    }
    return 0;
}
