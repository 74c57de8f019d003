#pragma once
// A suite's results as JUnit XML, the form CI systems show in their test
// views: one testsuite, one testcase per script with its time, a failure
// naming the line, the command and what was found, a skipped element with
// why, and the script's report as its system-out.

#include "ScriptSuite.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane::script {

// timestamp: when the suite started, ISO 8601.
std::string junitXml(const std::vector<ScriptResult>& results, const std::string& timestamp);

// text as XML 1.0 character data, or as an attribute value (where line ends
// and tabs are kept as references, since a parser turns them into blanks).
// Markup characters are escaped; a carriage return is kept as a reference, so
// "\r\n" reads back as it was; characters XML 1.0 forbids (other control
// characters, U+FFFE, U+FFFF) and bytes that are not UTF-8 are shown as \xNN.
std::string xmlEscaped(std::string_view text, bool attribute);

} // namespace korvane::script
