#include "JUnitReport.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace korvane::script {

namespace {

void appendHexByte(std::string& out, unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point, or 0 when the first byte does not start one.
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool allowedInXml(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

std::string seconds(int64_t milliseconds) {
    // Not printf's %f: the locale may write a decimal comma.
    const std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string attribute(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + xmlEscaped(value, true) + "\"";
}

std::string lineAndMessage(const ScriptResult& result) {
    if (result.line <= 0)
        return result.message;
    return "line " + std::to_string(result.line) + ": " + result.message;
}

} // namespace

std::string xmlEscaped(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8Sequence(text, c);
        if (length == 0 || !allowedInXml(c)) {
            const std::size_t shown = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < shown; ++i)
                appendHexByte(out, static_cast<unsigned char>(text[i]));
            text.remove_prefix(shown);
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string junitXml(const std::vector<ScriptResult>& results, const std::string& timestamp) {
    int failures = 0;
    int skipped = 0;
    int64_t total = 0;
    for (const ScriptResult& result : results) {
        failures += result.verdict == ScriptResult::Verdict::Failed;
        skipped += result.verdict == ScriptResult::Verdict::Skipped;
        total += result.milliseconds;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite";
    xml += attribute("name", "TestKorvane scripts");
    xml += attribute("tests", std::to_string(results.size()));
    xml += attribute("failures", std::to_string(failures));
    xml += attribute("errors", "0");
    xml += attribute("skipped", std::to_string(skipped));
    xml += attribute("time", seconds(total));
    xml += attribute("timestamp", timestamp);
    xml += ">\n";
    for (const ScriptResult& result : results) {
        const std::filesystem::path path(result.path);
        const std::string folder = path.parent_path().string();
        xml += "  <testcase";
        xml += attribute("name", path.filename().string());
        xml += attribute("classname", folder.empty() ? std::string(".") : folder);
        xml += attribute("file", result.path);
        xml += attribute("time", seconds(result.milliseconds));
        xml += ">\n";
        if (result.verdict == ScriptResult::Verdict::Failed) {
            xml += "    <failure" + attribute("message", lineAndMessage(result)) +
                   attribute("type", "script failed") + ">";
            xml += xmlEscaped(verdictLine(result), false);
            xml += "</failure>\n";
        } else if (result.verdict == ScriptResult::Verdict::Skipped) {
            xml += "    <skipped" + attribute("message", lineAndMessage(result)) + "/>\n";
        }
        xml += "    <system-out>" + xmlEscaped(result.report, false) + "</system-out>\n";
        xml += "  </testcase>\n";
    }
    xml += "</testsuite>\n";
    return xml;
}

} // namespace korvane::script
