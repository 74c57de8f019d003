// The report store: entry format, result texts, clearing and saving.

#include "ReportLog.h"
#include "ReportNames.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace korvane::console {
namespace {

struct ResultCase {
    int32_t code;
    int32_t extended;
    const char* text;
};

class ResultTextTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultTextTest, NamesTheOutcome) {
    EXPECT_EQ(resultText(GetParam().code, GetParam().extended), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResultTextTest,
    ::testing::Values(ResultCase{0, 7, "Succeeded!"},
                      ResultCase{101, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_CLOSED"},
                      ResultCase{102, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_CLAIMED"},
                      ResultCase{103, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_NOTCLAIMED"},
                      ResultCase{104, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_NOSERVICE"},
                      ResultCase{105, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_DISABLED"},
                      ResultCase{106, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_ILLEGAL"},
                      ResultCase{107, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_NOHARDWARE"},
                      ResultCase{108, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_OFFLINE"},
                      ResultCase{109, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_NOEXIST"},
                      ResultCase{110, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_EXISTS"},
                      ResultCase{111, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_FAILURE"},
                      ResultCase{112, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_TIMEOUT"},
                      ResultCase{113, 0, "Failed!\r\n\t\t ErrorCode = OPOS_E_BUSY"},
                      ResultCase{114, 0, "Failed!\r\n\t\t ErrorCodeExtended = 0"},
                      ResultCase{114, 203, "Failed!\r\n\t\t ErrorCodeExtended = 203"},
                      ResultCase{100, 0, "Failed!"}, ResultCase{200, 0, "Failed!"},
                      ResultCase{115, 0, "Failed!"}, ResultCase{-1, 0, "Failed!"}));

TEST(ReportNames, LookUpEveryGroup) {
    EXPECT_EQ(extendedName(0), "OPOS_SUCCESS");
    EXPECT_EQ(extendedName(204), "OPOS_EMSR_LRC");
    EXPECT_FALSE(extendedName(205));
    EXPECT_EQ(statusUpdateName(2004), "OPOS_SUE_POWER_OFF_OFFLINE");
    EXPECT_FALSE(statusUpdateName(2005));
    EXPECT_EQ(checkHealthLevelName(3), "INTERACTIVE");
    EXPECT_EQ(errorResponseName(13), "OPOS_ER_CONTINUEINPUT");
    EXPECT_EQ(errorResponseName(14), "OPOS_ER_RETRY");
    EXPECT_EQ(errorLocusText(1), "\r\n\t\tErrorLocus = OPOS_EL_INPUT_OUTPUT");
    EXPECT_EQ(errorLocusText(3), "\r\n\t\tErrorLocus = OPOS_EL_INPUT_DATA");
}

TEST(ReportLog, EntriesCarryTheWallClockTimeAndExactText) {
    ReportLog log;
    log.reportLine("Open", "Succeeded!");
    log.resultLine("SetDataEventEnabled", 105, 0);
    const QRegularExpression entries(QRegularExpression::anchoredPattern(
        "\\d\\d:\\d\\d:\\d\\d\tOpen:\tSucceeded!\r\n"
        "\\d\\d:\\d\\d:\\d\\d\tSetDataEventEnabled:\tFailed!\r\n"
        "\t\t ErrorCode = OPOS_E_DISABLED\r\n"));
    EXPECT_TRUE(entries.match(QString::fromStdString(log.text())).hasMatch()) << log.text();
}

TEST(ReportLog, ViewsSeeEachEntryAndTheClear) {
    ReportLog log;
    log.setClock([] { return QTime(7, 5, 3); });
    std::vector<std::string> seen;
    int clears = 0;
    QObject::connect(&log, &ReportLog::appended, [&](const std::string& e) { seen.push_back(e); });
    QObject::connect(&log, &ReportLog::cleared, [&] { ++clears; });
    log.reportLine("\tStatus ", "0x0000030F");
    EXPECT_EQ(seen, std::vector<std::string>{"07:05:03\t\tStatus :\t0x0000030F\r\n"});
    log.clear();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(log.text(), "");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ReportLog, SaveWritesTheStoredBytes) {
    QTemporaryDir dir;
    ReportLog log;
    const QString empty = dir.filePath("empty.txt");
    EXPECT_TRUE(log.save(empty).isEmpty());
    EXPECT_EQ(readAll(empty), QByteArray());

    log.reportLine("Name", "caf\xC3\xA9\r\n\tsecond");
    const QString full = dir.filePath("full.txt");
    ASSERT_TRUE(log.save(full).isEmpty());
    EXPECT_EQ(readAll(full).toStdString(), log.text());
}

TEST(ReportLog, FailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report\r\n");
    }
    ReportLog log;
    for (int i = 0; i < 200; ++i)
        log.reportLine("Line", std::string(100, 'x'));

    // A file-size limit makes the write fail part way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = log.save(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old report\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.txt"});

    EXPECT_FALSE(log.save(dir.filePath("no/such/folder/x.txt")).isEmpty());
}

} // namespace
} // namespace korvane::console
