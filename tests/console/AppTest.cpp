// Start-up: the switch scan, the registry script and store, registration.

#include "Application.h"
#include "CommandLine.h"
#include "RegistryScript.h"
#include "RegistryStore.h"
#include "ServerModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane::app {
namespace {

const std::string kAppIdKey = "HKEY_CLASSES_ROOT\\AppID";
const std::string kGuid = "{D40D235F-2772-4E77-8E18-A03FA8BFF9D8}";
const std::string kGuidKey = kAppIdKey + "\\" + kGuid;
const std::string kExeKey = kAppIdKey + "\\TestKorvane.EXE";

struct ScanCase {
    const char* line;
    RegistrationSwitch expected;
};

class SwitchScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SwitchScanTest, FindsOnlyATrailingSwitch) {
    EXPECT_EQ(scanRegistrationSwitch(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SwitchScanTest,
    ::testing::Values(
        ScanCase{"/usr/bin/TestKorvane /RegServer", RegistrationSwitch::RegServer},
        ScanCase{"/usr/bin/TestKorvane -regserver", RegistrationSwitch::RegServer},
        ScanCase{"/usr/bin/TestKorvane -REGSERVER", RegistrationSwitch::RegServer},
        ScanCase{"/usr/bin/TestKorvane /UnregServer", RegistrationSwitch::UnregServer},
        ScanCase{"/usr/bin/TestKorvane -unREGserver", RegistrationSwitch::UnregServer},
        ScanCase{"/opt/my-tools/TestKorvane /RegServer", RegistrationSwitch::RegServer},
        ScanCase{"/usr/bin/TestKorvane /RegServer now", RegistrationSwitch::None},
        ScanCase{"/usr/bin/TestKorvane /RegServer ", RegistrationSwitch::None},
        ScanCase{"/usr/bin/TestKorvane RegServer", RegistrationSwitch::None},
        ScanCase{"/usr/bin/TestKorvane", RegistrationSwitch::None},
        ScanCase{"/usr/bin/TestKorvane -", RegistrationSwitch::None},
        ScanCase{"/opt/x/RegServer", RegistrationSwitch::RegServer},
        ScanCase{"", RegistrationSwitch::None}));

TEST(CommandLine, JoinsPathAndArgumentsWithSpaces) {
    const char* argv[] = {"/bin/TestKorvane", "-x", "/RegServer"};
    EXPECT_EQ(rawCommandLine(3, argv), "/bin/TestKorvane -x /RegServer");
}

TEST(TypeLibrary, PathReplacesFromTheLastDotOfTheWholePath) {
    EXPECT_EQ(ServerModule::typeLibraryPath("/usr/bin/TestKorvane"), "/usr/bin/TestKorvane.tlb");
    EXPECT_EQ(ServerModule::typeLibraryPath("/opt/app.d/TestKorvane"), "/opt/app.tlb");
    EXPECT_EQ(ServerModule::typeLibraryPath("C:\\x\\TestKorvane.exe"), "C:\\x\\TestKorvane.tlb");
}

TEST(RegistryStore, ReadsWhatItWrites) {
    RegistryStore store;
    store.setString("HKEY_CLASSES_ROOT\\A\\B", "", "say \"hi\" \\ there");
    store.setString("HKEY_CLASSES_ROOT\\A\\B", "Name", "v");
    RegistryStore again;
    ASSERT_TRUE(again.parse(store.toText()));
    EXPECT_EQ(again.keys(),
              (std::vector<std::string>{"HKEY_CLASSES_ROOT\\A", "HKEY_CLASSES_ROOT\\A\\B"}));
    EXPECT_EQ(again.string("hkey_classes_root\\a\\b", ""), "say \"hi\" \\ there");
    EXPECT_EQ(again.string("HKEY_CLASSES_ROOT\\A\\B", "NAME"), "v");
    EXPECT_FALSE(again.parse("not a registry file"));
}

TEST(RegistryScript, RejectsWhatItCannotRead) {
    EXPECT_FALSE(RegistryScript::parse("HKCR { 'a' = d '1' }", {}));
    EXPECT_FALSE(RegistryScript::parse("HKCR { 'a' ", {}));
    EXPECT_FALSE(RegistryScript::parse("HKCR { '%Nope%' }", {}));
    EXPECT_TRUE(RegistryScript::parse("HKCR { '%Module%' }", {{"Module", "/x"}}));
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_store = m_dir.filePath("config/registry.reg");
        qputenv("KORVANE_REGISTRY", m_store.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("KORVANE_REGISTRY"); }

    int runWith(const char* lastArgument) {
        std::string program = QCoreApplication::applicationFilePath().toStdString();
        std::vector<char*> argv{program.data(), const_cast<char*>(lastArgument), nullptr};
        int argc = 2;
        bool dialogWanted = false;
        Application::Composition composition;
        composition.createControl = [&dialogWanted] {
            dialogWanted = true;
            return std::unique_ptr<control::ControlObject>();
        };
        Application application(argc, argv.data(), composition);
        const int code = application.run();
        EXPECT_FALSE(dialogWanted) << "a registration switch must not open a window";
        EXPECT_FALSE(application.comInitialized());
        return code;
    }

    RegistryStore stored() {
        RegistryStore store;
        EXPECT_TRUE(store.load(m_store).isEmpty());
        return store;
    }

    QTemporaryDir m_dir;
    QString m_store;
};

TEST_F(RegistrationTest, RegServerWritesTheKeysAndUnregServerRemovesThem) {
    {
        RegistryStore other;
        other.setString("HKEY_CLASSES_ROOT\\AppID\\{other}", "", "Someone else");
        ASSERT_TRUE(other.save(m_store).isEmpty());
    }
    EXPECT_EQ(runWith("/RegServer"), 0);
    RegistryStore store = stored();
    EXPECT_EQ(store.string(kGuidKey, ""), "TestKorvane");
    EXPECT_EQ(store.string(kExeKey, "AppID"), kGuid);
    EXPECT_TRUE(store.hasKey(kAppIdKey));

    EXPECT_EQ(runWith("-unregserver"), 0);
    store = stored();
    EXPECT_TRUE(store.hasKey(kAppIdKey));
    EXPECT_FALSE(store.hasKey(kGuidKey));
    EXPECT_FALSE(store.hasKey(kExeKey));
    EXPECT_EQ(store.string("HKEY_CLASSES_ROOT\\AppID\\{other}", ""), "Someone else");
}

TEST_F(RegistrationTest, AStoreThatCannotBeWrittenIsLeftAsItWas) {
    // The store's folder is a file: nothing can be written there.
    QFile blocker(m_dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(runWith("/RegServer"), 1);
    EXPECT_FALSE(QFile::exists(m_store));

    // A damaged store is not replaced.
    QFile::remove(m_dir.filePath("config"));
    QDir(m_dir.path()).mkpath("config");
    QFile damaged(m_store);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("garbage");
    damaged.close();
    EXPECT_EQ(runWith("/RegServer"), 1);
    QFile check(m_store);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("garbage"));
}

TEST_F(RegistrationTest, WithoutASwitchTheDialogIsWanted) {
    std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::string arg = "/RegServer";
    std::string more = "later";
    std::vector<char*> argv{program.data(), arg.data(), more.data(), nullptr};
    int argc = 3;
    bool dialogWanted = false;
    Application::Composition composition;
    composition.createControl = [&dialogWanted] {
        dialogWanted = true;
        return std::unique_ptr<control::ControlObject>(); // no control: start-up stops there
    };
    Application application(argc, argv.data(), composition);
    EXPECT_EQ(application.run(), 1);
    EXPECT_TRUE(dialogWanted);
    EXPECT_FALSE(QFile::exists(m_store));
}

// --help and --version answer on the terminal of the real program: no
// display, no registry store; a trailing registration switch still wins.
struct InformationCase {
    std::vector<const char*> args;
    const char* firstLine; // what standard output starts with
    bool storeWritten;
};

class InformationTest : public ::testing::TestWithParam<InformationCase> {};

TEST_P(InformationTest, AnswersWithoutADisplayOrTheStore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("registry.reg"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("KORVANE_REGISTRY"), store);
    program.setProcessEnvironment(env);
    QStringList args;
    for (const char* arg : GetParam().args)
        args << QString::fromLatin1(arg);
    program.start(QStringLiteral(KORVANE_CONSOLE_BINARY), args);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(GetParam().firstLine));
    EXPECT_EQ(QFile::exists(store), GetParam().storeWritten);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, InformationTest,
    ::testing::Values(InformationCase{{"--help"}, "Usage: TestKorvane [OPTION]\n", false},
                      InformationCase{{"-h"}, "Usage: TestKorvane [OPTION]\n", false},
                      InformationCase{{"--version"}, "TestKorvane " KORVANE_VERSION "\n", false},
                      InformationCase{{"--help", "/RegServer"}, "", true}));

} // namespace
} // namespace korvane::app
