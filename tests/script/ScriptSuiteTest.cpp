// Suites without the console: the --script command line, which files a
// suite runs in which order, the closing line, and the JUnit XML read back
// as a CI system reads it.
#include "ScriptSuite.h"
#include "JUnitReport.h"
#include "ScriptOptions.h"

#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

using namespace korvane::script;
namespace fs = std::filesystem;

namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> scripts; // empty: refused
    const char* problem;              // the start of why, when refused
};

class ScriptOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ScriptOptionsTest, ReadsOrRefusesTheLine) {
    const OptionsReading reading = readScriptOptions(GetParam().args);
    if (GetParam().scripts.empty()) {
        EXPECT_FALSE(reading.options);
        EXPECT_EQ(reading.problem.rfind(GetParam().problem, 0), 0u) << reading.problem;
        return;
    }
    ASSERT_TRUE(reading.options) << reading.problem;
    EXPECT_EQ(reading.options->scripts, GetParam().scripts);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ScriptOptionsTest,
    ::testing::Values(
        OptionsCase{"One", {"--script", "a.tks"}, {"a.tks"}, ""},
        OptionsCase{"Several",
                    {"--script", "a.tks", "suite", "b.tks", "--junit", "j.xml"},
                    {"a.tks", "suite", "b.tks"},
                    ""},
        OptionsCase{"OptionsFirst",
                    {"--report-dir", "out", "--keep-card-data", "--script", "suite"},
                    {"suite"},
                    ""},
        // The first word after --script is a script whatever it looks like.
        OptionsCase{"DashedFirstScript", {"--script", "-odd.tks"}, {"-odd.tks"}, ""},
        OptionsCase{"NoScript", {"--script"}, {}, "--script needs a script file or folder"},
        OptionsCase{"EmptyScript", {"--script", ""}, {}, "--script needs"},
        OptionsCase{"ScriptsOnlyAfterScript",
                    {"--script", "a.tks", "--junit", "j.xml", "b.tks"},
                    {},
                    "unexpected argument \"b.tks\""},
        OptionsCase{"JunitWithoutFile", {"--script", "a.tks", "--junit"}, {}, "--junit needs"},
        OptionsCase{"ReportDirWithoutFolder",
                    {"--script", "a.tks", "--report-dir", ""},
                    {},
                    "--report-dir needs a folder"},
        OptionsCase{"JunitTwice",
                    {"--script", "a.tks", "--junit", "a.xml", "--junit", "b.xml"},
                    {},
                    "unexpected argument \"--junit\""},
        OptionsCase{"ScriptTwice",
                    {"--script", "a.tks", "--script", "b.tks"},
                    {},
                    "unexpected argument \"--script\""},
        OptionsCase{"Unknown", {"--script", "a.tks", "--fast"}, {}, "unexpected argument"},
        OptionsCase{"Missing", {"--junit", "j.xml"}, {}, ""}),
    [](const ::testing::TestParamInfo<OptionsCase>& row) { return std::string(row.param.name); });

class ScriptSuiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("korvane-suite-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& text) const {
        const fs::path path = m_dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path m_dir;
};

// A folder stands for its *.tks in byte order of their names: not hidden
// ones, not other files, not subfolders.
TEST_F(ScriptSuiteTest, AFolderRunsItsScriptsInNameOrder) {
    for (const char* name :
         {"b.tks", "B.tks", "a10.tks", "a2.tks", ".hidden.tks", "notes.txt", "sub/c.tks", "tks"})
        write(std::string("suite/") + name, "wait 0\n");
    fs::create_directories(m_dir / "suite" / "folder.tks");
    const std::string lone = write("lone.tks", "wait 0\n");

    const std::string suite = (m_dir / "suite").string();
    const LoadedScripts loaded = loadScripts({lone, suite});
    ASSERT_TRUE(loaded.ok()) << loaded.problems.front();
    std::vector<std::string> order;
    for (const ScriptFile& file : loaded.files)
        order.push_back(file.path);
    EXPECT_EQ(order, (std::vector<std::string>{lone, suite + "/B.tks", suite + "/a10.tks",
                                               suite + "/a2.tks", suite + "/b.tks"}));
    EXPECT_EQ(loaded.files[1].script.folder, suite) << "recordings are found beside the script";
}

// Every problem of every script is told, and none runs when there is any.
TEST_F(ScriptSuiteTest, EveryUnreadableOrMalformedScriptIsListed) {
    const std::string good = write("good.tks", "wait 0\n");
    const std::string bad = write("bad.tks", "wait 0\nprss Open\n");
    fs::create_directories(m_dir / "empty");
    const LoadedScripts loaded =
        loadScripts({good, bad, (m_dir / "missing.tks").string(), (m_dir / "empty").string()});
    EXPECT_FALSE(loaded.ok());
    ASSERT_EQ(loaded.problems.size(), 3u);
    EXPECT_EQ(loaded.problems[0], bad + ":2: unknown command \"prss\"");
    EXPECT_EQ(loaded.problems[1], "TestKorvane: cannot read the script " +
                                      (m_dir / "missing.tks").string() +
                                      ": No such file or directory");
    EXPECT_EQ(loaded.problems[2],
              "TestKorvane: no scripts (*.tks) in the folder " + (m_dir / "empty").string());
}

ScriptResult result(std::string path, ScriptResult::Verdict verdict, int line = 0,
                    std::string message = {}, std::string report = {}, int64_t ms = 0) {
    return {std::move(path), verdict, line, std::move(message), std::move(report), ms};
}

TEST(SuiteLines, VerdictAndClosingLines) {
    using V = ScriptResult::Verdict;
    const std::vector<ScriptResult> results{
        result("s/a.tks", V::Passed),
        result("s/b.tks", V::Failed, 3, "press Claim: it is disabled"),
        result("s/c.tks", V::Skipped, 1, "require reader Front: absent"),
        result("s/d.tks", V::Failed, 0, "the main dialog could not be created")};
    EXPECT_EQ(verdictLine(results[0]), "s/a.tks: passed");
    EXPECT_EQ(verdictLine(results[1]), "s/b.tks:3: failed: press Claim: it is disabled");
    EXPECT_EQ(verdictLine(results[2]), "s/c.tks:1: skipped: require reader Front: absent");
    EXPECT_EQ(verdictLine(results[3]), "s/d.tks: failed: the main dialog could not be created");
    EXPECT_EQ(closingLine(results), "1 passed, 2 failed, 1 skipped");
    EXPECT_EQ(closingLine({results[0], results[0]}), "2 passed, 0 failed");
    EXPECT_EQ(closingLine({}), "0 passed, 0 failed");
}

// What a CI system reads back from the file: the suite's counts, each case
// with its name, folder and time, the failure and skip messages, and the
// report as it was, whatever characters it holds.
TEST(JUnitXml, ReadsBackAsWritten) {
    using V = ScriptResult::Verdict;
    // Markup, a quote, CR LF, a tab, controls XML forbids, a byte that is not
    // UTF-8, U+FFFF, and a character beyond the basic plane.
    const std::string awkward = "a<b>&\"c\"\r\n\tx\x01y\x1b[2Jz\xff!\xef\xbf\xbf.\xf0\x9f\x92\xb3";
    const std::vector<ScriptResult> results{
        result("suite/a.tks", V::Passed, 0, {}, "12:00:00\tOpen:\tSucceeded!\r\n", 1234),
        result("suite/b.tks", V::Failed, 3, "expect report contains \"" + awkward + "\"", awkward,
               5),
        result("c.tks", V::Skipped, 1, "require reader Front: absent\nhere", "", 10)};
    const std::string xml = junitXml(results, "2026-01-02T03:04:05Z");
    // Nothing XML 1.0 forbids reaches the file.
    for (const char c : xml)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
            << "byte " << int(c);

    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::map<QString, int> elements;
    struct Case {
        QXmlStreamAttributes attributes;
        QString failure, failureMessage, skipped, out;
    };
    std::vector<Case> cases;
    QXmlStreamAttributes suite;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        ++elements[name];
        if (name == QLatin1String("testsuite")) {
            suite = reader.attributes();
        } else if (name == QLatin1String("testcase")) {
            cases.push_back({reader.attributes(), {}, {}, {}, {}});
        } else if (name == QLatin1String("failure")) {
            cases.back().failureMessage = reader.attributes().value("message").toString();
            cases.back().failure = reader.readElementText();
        } else if (name == QLatin1String("skipped")) {
            cases.back().skipped = reader.attributes().value("message").toString();
        } else if (name == QLatin1String("system-out")) {
            cases.back().out = reader.readElementText();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(elements["testsuite"], 1);
    EXPECT_EQ(suite.value("tests"), QLatin1String("3"));
    EXPECT_EQ(suite.value("failures"), QLatin1String("1"));
    EXPECT_EQ(suite.value("errors"), QLatin1String("0"));
    EXPECT_EQ(suite.value("skipped"), QLatin1String("1"));
    EXPECT_EQ(suite.value("time"), QLatin1String("1.249"));
    EXPECT_EQ(suite.value("timestamp"), QLatin1String("2026-01-02T03:04:05Z"));
    ASSERT_EQ(cases.size(), 3u);

    EXPECT_EQ(cases[0].attributes.value("name"), QLatin1String("a.tks"));
    EXPECT_EQ(cases[0].attributes.value("classname"), QLatin1String("suite"));
    EXPECT_EQ(cases[0].attributes.value("file"), QLatin1String("suite/a.tks"));
    EXPECT_EQ(cases[0].attributes.value("time"), QLatin1String("1.234"));
    EXPECT_EQ(cases[0].out, QStringLiteral("12:00:00\tOpen:\tSucceeded!\r\n"));
    EXPECT_TRUE(cases[0].failure.isEmpty());

    // The shown forms of what XML cannot hold; everything else as it was.
    const QString shown = QString::fromUtf8("a<b>&\"c\"\r\n\tx\\x01y\\x1B[2Jz\\xFF!\\xEF\\xBF\\xBF."
                                            "\xf0\x9f\x92\xb3");
    EXPECT_EQ(cases[1].attributes.value("time"), QLatin1String("0.005"));
    EXPECT_EQ(cases[1].failureMessage, "line 3: expect report contains \"" + shown + "\"");
    EXPECT_EQ(cases[1].failure, "suite/b.tks:3: failed: expect report contains \"" + shown + "\"");
    EXPECT_EQ(cases[1].out, shown);

    EXPECT_EQ(cases[2].attributes.value("classname"), QLatin1String("."));
    EXPECT_EQ(cases[2].skipped, QStringLiteral("line 1: require reader Front: absent\nhere"));
    EXPECT_TRUE(cases[2].failure.isEmpty());
}

} // namespace
