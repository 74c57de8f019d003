// Start-up: the switch scan, the registry script and store, registration.

#include "Application.h"
#include "CommandLine.h"
#include "RegistryScript.h"
#include "RegistryStore.h"
#include "ServerModule.h"
#include "SmallTmpfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(again.keys(), std::vector<std::string>{"HKEY_CLASSES_ROOT\\A\\B"});
    EXPECT_TRUE(again.hasKey("hkey_classes_root\\a")) << "a parent exists with its child";
    EXPECT_FALSE(again.hasKey("HKEY_CLASSES_ROOT\\A\\C"));
    EXPECT_FALSE(again.hasKey("HKEY_CLASSES_ROOT\\A\\B\\C"));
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

// Another program's part of the store comes back exactly as it was written.
TEST_F(RegistrationTest, LinesTheStoreDoesNotInterpretAreKeptInPlace) {
    const std::string foreign = "REGEDIT4\n"
                                "; written by another tool\n"
                                "\n"
                                "[HKEY_CLASSES_ROOT\\Other]\n"
                                "; keep me\n"
                                "\"Size\"=dword:00000010\n"
                                "\"Blob\"=hex:01,02,\\\n"
                                "  03,04\n"
                                "@=\"x\"\n"
                                "not a value line\n"
                                "\n"
                                "[HKEY_CLASSES_ROOT\\Zeta]\n"
                                "\"a\"=\"1\"\n";
    QDir().mkpath(m_dir.filePath("config"));
    QFile file(m_store);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(foreign.data(), static_cast<qint64>(foreign.size()));
    file.close();

    EXPECT_EQ(runWith("/RegServer"), 0);
    EXPECT_EQ(runWith("/UnregServer"), 0);
    QFile after(m_store);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll().toStdString(), foreign + "\n[HKEY_CLASSES_ROOT\\AppID]\n");
}

// Parents are not written out level by level: a key 100,000 levels deep in a
// 200 KB store grows the store by the program's own keys only.
TEST_F(RegistrationTest, ADeepKeyCostsOnlyItsOwnLine) {
    std::string deep = "HKEY_CLASSES_ROOT";
    for (int i = 0; i < 100'000; ++i)
        deep += "\\k";
    const std::string text = "REGEDIT4\n\n[" + deep + "]\n@=\"deep\"\n";
    QDir().mkpath(m_dir.filePath("config"));
    QFile file(m_store);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();

    EXPECT_EQ(runWith("/RegServer"), 0);
    EXPECT_LT(QFileInfo(m_store).size(), static_cast<qint64>(text.size()) + 1024);
    RegistryStore store = stored();
    EXPECT_EQ(store.string(deep, ""), "deep");
    EXPECT_TRUE(store.hasKey(deep.substr(0, deep.rfind('\\', deep.size() / 2))));
    EXPECT_EQ(store.string(kGuidKey, ""), "TestKorvane");
}

TEST_F(RegistrationTest, AFullDiskFailsTheRunAndKeepsTheStore) {
    test::SmallTmpfs fs;
    KORVANE_REQUIRE_TMPFS(fs);
    const QString store = QString::fromStdString(fs.file("registry.reg"));
    qputenv("KORVANE_REGISTRY", store.toLocal8Bit());
    RegistryStore other;
    other.setString("HKEY_CLASSES_ROOT\\AppID\\{other}", "", "Someone else");
    ASSERT_TRUE(other.save(store).isEmpty());
    fs.fill();

    testing::internal::CaptureStderr();
    EXPECT_EQ(runWith("/RegServer"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write " + store.toStdString() + ": No space left on device"),
              std::string::npos)
        << err;
    QFile check(store);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll().toStdString(), other.toText());
}

// A store that is not a small regular file is refused at once and left alone.
struct UnreadableStore {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
};

class UnreadableStoreTest : public RegistrationTest,
                            public ::testing::WithParamInterface<UnreadableStore> {};

TEST_P(UnreadableStoreTest, IsRefusedWithAReason) {
    QDir().mkpath(m_dir.filePath("config"));
    const std::string path = m_store.toStdString();
    GetParam().make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(runWith("/RegServer"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot read " + path + ": " + GetParam().reason), std::string::npos) << err;
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, UnreadableStoreTest,
    ::testing::Values(
        UnreadableStore{"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
                        "not a file"},
        UnreadableStore{"link_to_dev_zero",
                        [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); },
                        "not a file"},
        UnreadableStore{"oversized",
                        [](const std::string& p) {
                            QFile file(QString::fromStdString(p));
                            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                            file.write("REGEDIT4\n");
                            ASSERT_TRUE(file.resize(RegistryStore::kMaxStoreBytes + 1));
                        },
                        "the file is too large"}),
    [](const auto& param) { return std::string(param.param.name); });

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

// --help, --version and --list-readers answer on the terminal of the real program: no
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
                      // What it lists depends on the machine; it needs no display either.
                      InformationCase{{"--list-readers"}, "", false},
                      InformationCase{{"--help", "/RegServer"}, "", true}));

// What the command line asks for: each word either understood or refused.
struct RequestCase {
    std::vector<const char*> args;
    StartMode mode;
    const char* detail; // the services file, or the start of the problem
};

class StartRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(StartRequestTest, EveryWordIsUnderstoodOrRefused) {
    std::vector<const char*> argv{"/usr/bin/TestKorvane"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const StartRequest request = readStartRequest(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(request.mode, GetParam().mode);
    const std::string detail =
        request.mode == StartMode::Misuse ? request.problem : request.servicesFile;
    EXPECT_EQ(detail.rfind(GetParam().detail, 0), 0u) << detail;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, StartRequestTest,
    ::testing::Values(
        RequestCase{{}, StartMode::Console, ""},
        RequestCase{{"/RegServer"}, StartMode::Registration, ""},
        RequestCase{{"--bogus", "-unregserver"}, StartMode::Registration, ""},
        RequestCase{{"--help"}, StartMode::Help, ""},
        RequestCase{{"--bogus", "-h"}, StartMode::Help, ""},
        RequestCase{{"--script", "a.tks", "--bogus"}, StartMode::Script, ""},
        RequestCase{{"--version"}, StartMode::Version, ""},
        RequestCase{{"--list-readers"}, StartMode::ListReaders, ""},
        RequestCase{{"--check-services"}, StartMode::CheckServices, ""},
        RequestCase{{"--check-services", "lab.xml"}, StartMode::CheckServices, "lab.xml"},
        RequestCase{{"--bogus"}, StartMode::Misuse, "unknown option \"--bogus\""},
        RequestCase{{"-v"}, StartMode::Misuse, "unknown option \"-v\""},
        RequestCase{{"names.xml"}, StartMode::Misuse, "unexpected argument \"names.xml\""},
        RequestCase{{"--report", "x"}, StartMode::Misuse, "--report belongs to --script"},
        RequestCase{{"--visible"}, StartMode::Misuse, "--visible belongs to --script"},
        RequestCase{{"--junit", "r.xml"}, StartMode::Misuse, "--junit belongs to --script"},
        RequestCase{{"--report-dir", "out"}, StartMode::Misuse, "--report-dir belongs to --script"},
        RequestCase{{"a.tks", "--script", "b.tks", "suite"}, StartMode::Script, ""},
        RequestCase{{"--version", "--list-readers"}, StartMode::Misuse, "--version is used alone"},
        RequestCase{{"x", "--version"}, StartMode::Misuse, "--version is used alone"},
        RequestCase{{"--check-services", "a", "b"}, StartMode::Misuse, "--check-services is"},
        RequestCase{{"--check-services", "--bogus"}, StartMode::Misuse, "--check-services takes"},
        // A switch followed by a further word is not one, and the console opens.
        RequestCase{{"/RegServer", "later"}, StartMode::Console, ""},
        RequestCase{{"-unregserver", "--bogus"}, StartMode::Console, ""}));

// The real program, without a display: what a refused line and a services
// check print, and the exit status.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProgramRun runProgram(const QStringList& args, const QString& configHome) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KORVANE_SERVICES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("KORVANE_REGISTRY"), configHome + QStringLiteral("/reg.reg"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KORVANE_CONSOLE_BINARY), args);
    EXPECT_TRUE(program.waitForFinished(20000));
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError()};
}

TEST(CommandLineProgram, AWrongLinePrintsTheUsageOnStandardErrorAndEndsWith2) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"--report", "x"}}) {
        const ProgramRun run = runProgram(args, dir.path());
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("TestKorvane: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("\nUsage: TestKorvane [OPTION]\n")) << run.err.toStdString();
    }
    // Nothing was started: no registry store, no window.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("reg.reg"))));

    // --help lists every option it understands.
    const QByteArray help = runProgram({QStringLiteral("--help")}, dir.path()).out;
    for (const char* option : {"--script", "--report", "--visible", "/RegServer", "/UnregServer",
                               "--list-readers", "--check-services", "--help", "--version"})
        EXPECT_TRUE(help.contains(option)) << option;
}

// A list that cannot be written whole (a full disk, a closed pipe) fails.
TEST(CommandLineProgram, ListReadersFailsWhenItsOutputCannotBeWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess program;
    program.setStandardOutputFile(QStringLiteral("/dev/full"));
    program.start(QStringLiteral(KORVANE_CONSOLE_BINARY), {QStringLiteral("--list-readers")});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("could not be written"));
}

TEST(CommandLineProgram, WithoutADisplayTheConsoleSaysWhatWorks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProgramRun run = runProgram({}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no display")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(" --script FILE\n")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("xvfb-run")) << "under a virtual display nobody sees it";
}

TEST(CommandLineProgram, CheckServicesPrintsEachProblemAndFailsOnAny) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString broken =
        write("broken.xml", "<Services>\n"
                            "  <Reader name=\"Front\" kind=\"wedge\" device=\"replay\" "
                            "layout=\"xx\"/>\n"
                            "  <Reader name=\"Lab\" base=\"NoSuch\"/>\n"
                            "</Services>\n");
    ProgramRun run = runProgram({QStringLiteral("--check-services"), broken}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(broken + ":2: reader \"Front\": unknown layout \"xx\""))
        << out.toStdString();
    EXPECT_TRUE(out.contains(broken + ":3: reader \"Lab\": unknown base reader \"NoSuch\""))
        << out.toStdString();

    run = runProgram({QStringLiteral("--check-services"), dir.filePath(QStringLiteral("none.xml"))},
                     dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("none.xml:0: the services file does not exist"));

    const QString good =
        write("good.xml", "<Services><Reader name=\"Lab\" base=\"SimMSR\"/></Services>\n");
    run = runProgram({QStringLiteral("--check-services"), good}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("no problems found"));

    // Without a file named: the one the console reads, here none at all.
    run = runProgram({QStringLiteral("--check-services")}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("No services file at ")) << run.out.toStdString();
}

} // namespace
} // namespace korvane::app
