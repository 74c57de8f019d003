// A person's journeys through the real TestKorvane window, under a virtual X
// display, driven only by X mouse and key events. Controls are reached where
// the dialog-unit layout puts them, scaled by each window's real size; what
// the program did is read back from the saved report, the clipboard and the
// windows that appear, never by calling into it.

#include "XSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace korvane::gui {
namespace {

// The main dialog's layout, in dialog units (centre points).
const QSize kMainUnits(428, 342);
const QPointF kDeviceList(335, 22);
const QPointF kOpen(56, 40);
const QPointF kClaim(56, 64);
const QPointF kCheckHealth(56, 89);
const QPointF kClose(56, 215);
const QPointF kClearReport(45, 324);
const QPointF kSaveReport(122, 324);
const QPointF kExit(334, 324);
const QPointF kFirstTab(130, 40);
// Where a page's own layout starts: the tab control's corner plus its frame
// and the row of captions.
const QPointF kPageOrigin(121, 47);

// Pages and their controls (page units).
enum Tab {
    DescriptionTab,
    ControlTab,
    TrackControlTab,
    TrackDataTab,
    ParsedDataTab,
    CardDataTab,
    EncryptionTab,
    AuthenticationTab
};
const QPointF kDeviceEnabledBox(14, 41);
const QPointF kDecrypt(29, 94);
const QPointF kTrack1Decrypted(203, 118);
const QPointF kTrack2Decrypted(203, 131);
const QPointF kRetrieveAuthData(69, 59);
const QPointF kAuthenticateResponse(64, 95);
const QPointF kAuthenticateDevice(64, 113);
const QPointF kDeauthenticateResponse(64, 135);
const QPointF kDeauthenticateDevice(64, 153);

// The small dialogs, in their own dialog units.
const QSize kErrorResponseUnits(236, 76);
const QPointF kErrorClear(92, 37);
const QPointF kErrorOk(118, 61);
const QSize kCheckHealthUnits(186, 96);
const QPointF kCheckHealthExternal(30, 43);
const QPointF kCheckHealthOk(93, 81);
const QPointF kCheckHealthInteractive(30, 57);
const QSize kKeyEntryUnits(190, 58);

const QString kMainTitle = QStringLiteral("Quillon6.11");
const QString kReaderTitle = QStringLiteral("Virtual card reader");
const QString kKey = QStringLiteral("7B21E94C05DA3F86C2907A1D4E6B5F38");

// Sorted as the device list shows them.
enum Device { SimSecureAES, SimSecureTDES, SimMSR };

// The report with every time stamp replaced by "T", so that it can be
// compared byte for byte.
QString withoutTimes(const QByteArray& report) {
    static const QRegularExpression time(QStringLiteral("(^|\n)\\d\\d:\\d\\d:\\d\\d\t"));
    return QString::fromLatin1(report).replace(time, QStringLiteral("\\1T\t"));
}

VirtualDisplay* g_display = nullptr;

class Journeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString missing = missingTools();
        if (!missing.isEmpty()) {
            s_setupError = QStringLiteral("the X-driven tests need %1 (scripts/install-deps "
                                          "installs them)")
                               .arg(missing);
            return;
        }
        g_display = new VirtualDisplay(QSize(1920, 1080));
        if (!g_display->running())
            s_setupError = g_display->error();
    }
    static void TearDownTestSuite() {
        delete g_display;
        g_display = nullptr;
    }

    void SetUp() override { startConsole({}, {}); }

    // Starts the console in the work folder with the shipped device list plus
    // these <Device> lines, and this services file (none: the built-in readers).
    void startConsole(const QByteArray& moreDevices, const QString& servicesFile) {
        // Never skipped: a machine that cannot run these fails with the reason.
        ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString();
        ASSERT_TRUE(m_work.isValid());
        QFile shipped(QStringLiteral(KORVANE_SOURCE_DIR "/data/Names.xml"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray names = shipped.readAll();
        names.replace("</Devices>", moreDevices + "</Devices>");
        QFile copy(m_work.filePath(QStringLiteral("Names.xml")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(names) == names.size());
        copy.close();
        m_x = std::make_unique<XInput>(g_display->name());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display->name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), m_work.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work.path());
        env.insert(QStringLiteral("KORVANE_SERVICES"), servicesFile);
        env.insert(QStringLiteral("KORVANE_LOCK_DIR"), m_work.filePath(QStringLiteral("locks")));
        env.insert(QStringLiteral("KORVANE_REGISTRY"), m_work.filePath(QStringLiteral("reg.reg")));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_console.setProcessEnvironment(env);
        m_console.setWorkingDirectory(m_work.path());
        m_console.setProcessChannelMode(QProcess::MergedChannels);
        m_console.start(QStringLiteral(KORVANE_CONSOLE_BINARY), {});
        ASSERT_TRUE(m_console.waitForStarted(10000)) << m_console.errorString().toStdString();
        auto main = m_x->waitForWindow(kMainTitle, kMainUnits, 20000);
        ASSERT_TRUE(main) << "the console window did not appear: "
                          << m_console.readAll().toStdString();
        m_main = *main;
    }

    void TearDown() override {
        if (HasFailure() && g_display && g_display->running() && m_x) {
            const QString shot = QDir::current().filePath(
                QStringLiteral("gui-failure-%1.png")
                    .arg(QString::fromLatin1(
                        ::testing::UnitTest::GetInstance()->current_test_info()->name())));
            if (m_x->screenshot(shot))
                std::printf("Screen at the failure: %s\n", qPrintable(shot));
        }
        if (m_console.state() != QProcess::NotRunning) {
            m_console.kill();
            m_console.waitForFinished(5000);
        }
        if (HasFailure())
            std::printf("The program said:\n%s\n", m_console.readAll().constData());
    }

    // Clicks in the main dialog at dialog units.
    void press(QPointF units) { m_x->clickAt(m_main, units.x(), units.y()); }
    void pressOnPage(QPointF units) { press(kPageOrigin + units); }

    void chooseDevice(Device device) {
        press(kDeviceList);
        m_x->key({QStringLiteral("Home")});
        for (int i = 0; i < device; ++i)
            m_x->key({QStringLiteral("Down")});
        m_x->key({QStringLiteral("Return")});
    }

    // A click on the first caption gives the tab row the keyboard; arrows walk.
    void showTab(Tab tab) {
        press(kFirstTab);
        for (int i = 0; i < tab; ++i)
            m_x->key({QStringLiteral("Right")});
    }

    // Open, Claim and DeviceEnabled, as the README's tour says; returns the
    // virtual reader window that appears on Open.
    XWindow openClaimEnable(Device device) {
        chooseDevice(device);
        press(kOpen);
        auto reader = m_x->waitForWindow(kReaderTitle, QSize(1, 1));
        EXPECT_TRUE(reader) << "the virtual reader window did not appear";
        press(kClaim);
        showTab(ControlTab);
        pressOnPage(kDeviceEnabledBox);
        return reader ? *reader : XWindow{};
    }

    // The virtual reader window is laid out by Qt's layouts (its rows follow
    // the font), so its controls are reached at their places with the test
    // display's font: the card row, the four track-error lists, Bad swipe.
    static QPoint swipeButton(const XWindow& reader) { return {reader.geometry.width() - 52, 81}; }
    static QPoint trackErrorList(const XWindow& reader, int track) {
        return {reader.geometry.width() - 140, 138 + 28 * (track - 1)};
    }
    static QPoint badSwipeButton(const XWindow& reader) {
        return {reader.geometry.width() / 2, 250};
    }

    void swipe(const XWindow& reader) { m_x->click(reader, swipeButton(reader)); }
    void badSwipeTrack2Parity(const XWindow& reader) {
        // The list pops up and takes the keyboard: "parity" is last but one.
        m_x->click(reader, trackErrorList(reader, 2));
        m_x->key({QStringLiteral("End"), QStringLiteral("Up"), QStringLiteral("Return")});
        m_x->click(reader, badSwipeButton(reader));
    }

    // Save Report... through the file dialog by keyboard; returns the bytes.
    QByteArray saveReport(const QString& path, bool expectOverwritePrompt) {
        press(kSaveReport);
        auto dialog = m_x->waitForWindow(QStringLiteral("Save As"), QSize(1, 1));
        EXPECT_TRUE(dialog) << "no save dialog";
        if (!dialog)
            return {};
        m_x->key({QStringLiteral("ctrl+a")});
        m_x->type(path);
        m_x->key({QStringLiteral("Return")});
        if (expectOverwritePrompt) {
            // The question comes in a second window of the same title.
            EXPECT_TRUE(waitFor([&] { return m_x->countWindows(QStringLiteral("Save As")) == 2; }))
                << "no overwrite question";
            screenshot(QStringLiteral("journey-overwrite.png"));
            m_x->key({QStringLiteral("alt+y")});
        }
        EXPECT_TRUE(m_x->waitUntilGone(QStringLiteral("Save As"))) << "the save dialog stayed";
        QByteArray bytes;
        waitFor([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            bytes = file.readAll();
            return !bytes.isEmpty();
        });
        return bytes;
    }

    // Selects a field's text and copies it, as a person would to paste it
    // elsewhere; waits until the clipboard holds something new.
    QString copiedFieldText(QPointF pageUnits) {
        pressOnPage(pageUnits);
        m_x->key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QString text;
        waitFor([&] {
            text = m_x->clipboard();
            return !text.isEmpty() && text != m_lastCopied;
        });
        m_lastCopied = text;
        return text;
    }

    void screenshot(const QString& name) {
        const QByteArray dir = qgetenv("KORVANE_GUI_SHOTS");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(m_x->screenshot(QDir(QString::fromLocal8Bit(dir)).filePath(name)))
                << m_x->lastError().toStdString();
        }
    }

    static inline QString s_setupError;
    QTemporaryDir m_work;
    std::unique_ptr<XInput> m_x;
    QProcess m_console;
    XWindow m_main;
    QString m_lastCopied;
};

const char* const kPlainSessionReport = "T\tSetTracksToRead:\tSucceeded!\r\n"
                                        "T\tOpen:\tSucceeded!\r\n"
                                        "T\tClaim:\tSucceeded!\r\n"
                                        "T\tSetDeviceEnabled:\tSucceeded!\r\n"
                                        "T\tOnMsrDataEvent:\t---------have data.\r\n"
                                        "T\tOnMsrDataEvent:\tDataEvent is received.\r\n"
                                        "T\t\tStatus :\t0x00001C2F\r\n"
                                        "T\t\tTrack1Data Length:\t0x2F\r\n"
                                        "T\t\tTrack2Data Length:\t0x1C\r\n"
                                        "T\t\tTrack3Data Length:\t0x00\r\n"
                                        "T\t\tTrack4Data Length:\t0x00\r\n";

TEST_F(Journeys, SwipeOnTheVirtualReaderReachesTheReportAndSaveAsOverwrites) {
    const XWindow reader = openClaimEnable(SimMSR);
    // The device window sits beside the console, not on it.
    EXPECT_FALSE(reader.geometry.intersects(m_main.geometry))
        << "reader at " << reader.geometry.x() << "," << reader.geometry.y();
    swipe(reader);
    screenshot(QStringLiteral("journey-swipe.png"));

    const QString path = m_work.filePath(QStringLiteral("session.txt"));
    EXPECT_EQ(withoutTimes(saveReport(path, false)), QString::fromLatin1(kPlainSessionReport));

    // A second swipe, saved over the same file: the overwrite question is answered Yes.
    swipe(reader);
    const QString twice = withoutTimes(saveReport(path, true));
    EXPECT_TRUE(twice.startsWith(QString::fromLatin1(kPlainSessionReport)));
    EXPECT_EQ(twice.count(QStringLiteral("DataEvent is received.")), 2) << twice.toStdString();

    // Exit closes the device and ends the program.
    press(kExit);
    EXPECT_TRUE(m_console.waitForFinished(10000));
    EXPECT_EQ(m_console.exitCode(), 0);
}

TEST_F(Journeys, CtrlTOpensTheCallsWindowWhichListsTheSwipeAndSavesIt) {
    const XWindow reader = openClaimEnable(SimMSR);
    m_x->key({QStringLiteral("ctrl+t")});
    auto calls = m_x->waitForWindow(QStringLiteral("Calls"), QSize(1, 1));
    ASSERT_TRUE(calls) << "Ctrl+T showed no Calls window";
    swipe(reader);
    // The window lists while it is open; give it a turn to show the swipe.
    sleepMs(500);
    screenshot(QStringLiteral("journey-calls.png"));

    // Its Save button by its mnemonic, the file dialog by keyboard: saved as it
    // comes, the card data is masked; with "Keep full card data" ticked, in clear.
    auto save = [&](const QString& name, bool keepCardData) {
        m_x->click(*calls, QPoint(calls->geometry.width() / 2, calls->geometry.height() / 2));
        m_x->key({QStringLiteral("alt+s")});
        EXPECT_TRUE(m_x->waitForWindow(QStringLiteral("Save As"), QSize(1, 1)))
            << "no save dialog";
        const QString path = m_work.filePath(name);
        m_x->key({QStringLiteral("ctrl+a")});
        m_x->type(path);
        if (keepCardData) {
            m_x->key({QStringLiteral("alt+k")});
            sleepMs(300);
            screenshot(QStringLiteral("journey-calls-keep.png"));
        }
        m_x->key({QStringLiteral("Return")});
        EXPECT_TRUE(m_x->waitUntilGone(QStringLiteral("Save As"))) << "the save dialog stayed";
        QByteArray saved;
        waitFor([&] {
            QFile file(path);
            saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !saved.isEmpty();
        });
        return saved;
    };
    const QByteArray masked = save(QStringLiteral("calls.txt"), false);
    EXPECT_TRUE(masked.contains(" event DataEvent(7215)\n")) << masked.toStdString();
    EXPECT_TRUE(masked.contains(" get AccountNumber() = \"4111110000001111\"\n"))
        << masked.toStdString();
    EXPECT_FALSE(masked.contains("4111111111111111")) << masked.toStdString();
    EXPECT_FALSE(masked.contains(" method Claim(")) << "listed only while open";

    const QByteArray clear = save(QStringLiteral("calls-clear.txt"), true);
    EXPECT_TRUE(clear.startsWith("# Full card data")) << clear.toStdString();
    EXPECT_TRUE(clear.contains(" get AccountNumber() = \"4111111111111111\"\n"))
        << clear.toStdString();
}

TEST_F(Journeys, BadSwipeAnsweredInTheErrorResponseDialogByMouseAndByEscape) {
    const XWindow reader = openClaimEnable(SimMSR);
    press(kClearReport);

    badSwipeTrack2Parity(reader);
    auto dialog = m_x->waitForWindow(QStringLiteral("Error Response"), kErrorResponseUnits);
    ASSERT_TRUE(dialog) << "no Error Response dialog";
    screenshot(QStringLiteral("journey-error-response.png"));
    m_x->clickAt(*dialog, kErrorClear.x(), kErrorClear.y());
    m_x->clickAt(*dialog, kErrorOk.x(), kErrorOk.y());
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Error Response")));

    badSwipeTrack2Parity(reader);
    ASSERT_TRUE(m_x->waitForWindow(QStringLiteral("Error Response"), kErrorResponseUnits));
    m_x->key({QStringLiteral("Escape")});
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Error Response")));

    const QString error = QStringLiteral("T\tOnMsrErrorEvent:\tErrorEvent is received.\r\n"
                                         "\t\tResultCode = OPOS_E_EXTENDED\r\n"
                                         "\t\tResultCodeExtended = OPOS_EMSR_PARITY\r\n"
                                         "\t\tErrorLocus = OPOS_EL_INPUT\r\n"
                                         "\t\tErrorResponse = OPOS_ER_CLEAR\r\n"
                                         "T\tOnMsrErrorEvent return:\t\r\n"
                                         "\t\tReturn ErrorResponse = OPOS_ER_CLEAR\r\n");
    const QString report =
        withoutTimes(saveReport(m_work.filePath(QStringLiteral("e.txt")), false));
    EXPECT_EQ(report, error + error);
}

TEST_F(Journeys, CheckHealthLevelChosenByMouse) {
    openClaimEnable(SimMSR);
    press(kClearReport);
    press(kCheckHealth);
    auto dialog = m_x->waitForWindow(QStringLiteral("Check Health Level"), kCheckHealthUnits);
    ASSERT_TRUE(dialog) << "no Check Health Level dialog";
    screenshot(QStringLiteral("journey-check-health.png"));
    // The console is blocked while its dialog is open: a click on Close does nothing.
    press(kClose);
    m_x->clickAt(*dialog, kCheckHealthExternal.x(), kCheckHealthExternal.y());
    m_x->clickAt(*dialog, kCheckHealthOk.x(), kCheckHealthOk.y());
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Check Health Level")));
    const QString report =
        withoutTimes(saveReport(m_work.filePath(QStringLiteral("h.txt")), false));
    // Nothing of Close: the console was blocked while its dialog was open.
    EXPECT_EQ(report, QStringLiteral("T\tCheckHealth:\tLevel = EXTERNAL\tSucceeded!\r\n"
                                     "T\tCheckHealth:\tSucceeded!\r\n"
                                     "T\tResultCode:\t OPOS_SUCCESS\r\n"));
}

TEST_F(Journeys, SecureReaderDecryptAndHandshakeByKeyboardAndMouse) {
    const XWindow reader = openClaimEnable(SimSecureTDES);
    swipe(reader);
    showTab(EncryptionTab);

    pressOnPage(kDecrypt);
    auto key = m_x->waitForWindow(QStringLiteral("Input Key"), kKeyEntryUnits);
    ASSERT_TRUE(key) << "no key entry dialog";
    m_x->key({QStringLiteral("ctrl+a")});
    m_x->type(kKey);
    m_x->key({QStringLiteral("Return")});
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Input Key")));
    EXPECT_EQ(copiedFieldText(kTrack1Decrypted),
              QStringLiteral("%B4111111111111111^TEST/CARD^3012101123400000000?"));
    EXPECT_EQ(copiedFieldText(kTrack2Decrypted), QStringLiteral(";4111111111111111=30121011234?"));
    screenshot(QStringLiteral("journey-decrypted.png"));

    showTab(AuthenticationTab);
    press(kClearReport);
    pressOnPage(kRetrieveAuthData);
    pressOnPage(kAuthenticateResponse);
    ASSERT_TRUE(m_x->waitForWindow(QStringLiteral("Input Key"), kKeyEntryUnits));
    m_x->key({QStringLiteral("Return")}); // the last key is offered again
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Input Key")));
    pressOnPage(kAuthenticateDevice);
    pressOnPage(kDeauthenticateResponse);
    ASSERT_TRUE(m_x->waitForWindow(QStringLiteral("Input Key"), kKeyEntryUnits));
    m_x->key({QStringLiteral("Return")});
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Input Key")));
    pressOnPage(kDeauthenticateDevice);
    screenshot(QStringLiteral("journey-handshake.png"));

    const QString report =
        withoutTimes(saveReport(m_work.filePath(QStringLiteral("s.txt")), false));
    EXPECT_TRUE(
        report.contains(QStringLiteral("T\tretrieveDeviceAuthenticationData:\tSucceeded!\r\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("T\tauthenticateDevice:\tSucceeded!\r\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("T\tdeauthenticateDevice:\tSucceeded!\r\n")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Failed!"))) << report.toStdString();
}

// The README's tour: every page after a swipe on a secure reader, as the
// screen shows it with the virtual reader beside the console.
TEST_F(Journeys, EveryPageCanBeReachedAfterASwipe) {
    screenshot(QStringLiteral("tour-01-start.png"));
    const XWindow reader = openClaimEnable(SimSecureTDES);
    swipe(reader);
    const char* const names[] = {"description", "control",   "track-control", "track-data",
                                 "parsed-data", "card-data", "encryption",    "authentication"};
    for (int tab = DescriptionTab; tab <= AuthenticationTab; ++tab) {
        showTab(static_cast<Tab>(tab));
        screenshot(QStringLiteral("tour-%1-%2.png")
                       .arg(tab + 2, 2, 10, QLatin1Char('0'))
                       .arg(QString::fromLatin1(names[tab])));
    }
    // The Authentication page is the last: from it, Right goes nowhere, and
    // Left walks back to Encryption, whose Decrypt answers.
    m_x->key({QStringLiteral("Left")});
    pressOnPage(kDecrypt);
    ASSERT_TRUE(m_x->waitForWindow(QStringLiteral("Input Key"), kKeyEntryUnits))
        << "the arrows did not reach the Encryption page";
    m_x->key({QStringLiteral("Escape")});
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Input Key")));
}

TEST_F(Journeys, AWiderWindowShowsEveryTabAndATallerOneGrowsTheReport) {
    // The default size is the layout's, exactly.
    EXPECT_EQ(QPoint(m_main.geometry.width(), m_main.geometry.height()),
              m_main.at(kMainUnits.width(), kMainUnits.height()));
    m_x->resize(m_main, QSize(m_main.geometry.width() + 300, m_main.geometry.height() + 150));
    const XWindow grown = m_x->refreshed(m_main);
    EXPECT_EQ(grown.geometry.size(),
              QSize(m_main.geometry.width() + 300, m_main.geometry.height() + 150));
    // The buttons under the report moved down with the window's bottom edge:
    // Exit is still where the bottom row is, and answers.
    screenshot(QStringLiteral("journey-wider.png"));
    m_x->click(grown, QPoint(m_main.at(kExit.x(), kExit.y()).x() + 300,
                             m_main.at(kExit.x(), kExit.y()).y() + 150));
    EXPECT_TRUE(m_console.waitForFinished(10000)) << "Exit was not where the bottom row is";
}

// A real reader needs no hardware when it is fed by recordings: a German
// keyboard-wedge reader named in a services file of the test's own.
class RealReaderJourneys : public Journeys {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        const QString services = m_work.filePath(QStringLiteral("services.xml"));
        QFile file(services);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<Services><Reader name="DeskWedge" kind="wedge" device="replay" )"
                   R"(layout="de" description="German keyboard-wedge reader"/></Services>)");
        file.close();
        startConsole(R"(  <Device name="DeskWedge" desc="German keyboard-wedge reader"/>)"
                     "\n",
                     services);
    }

    // First in the device list, which shows the file's entries last first.
    static constexpr int kDeskWedge = 0;

    // A recording of the German wedge in the work folder, for Play recording...
    QString copyWedgeRecording() {
        const QString recording = m_work.filePath(QStringLiteral("de_enter.evemu"));
        EXPECT_TRUE(QFile::copy(
            QStringLiteral(KORVANE_SOURCE_DIR "/tests/readers/wedge/recordings/de_enter.evemu"),
            recording));
        return recording;
    }

    // Chooses the desk wedge and opens it; its Card reader window, once it shows.
    std::optional<XWindow> openDeskWedge() {
        chooseDevice(static_cast<Device>(kDeskWedge));
        press(kOpen);
        return m_x->waitForWindow(kCardReaderTitle, QSize(1, 1));
    }

    // The Card reader window is laid out by Qt's layouts with the test
    // display's font: the buttons sit in a row at the bottom, left-aligned,
    // above the message line.
    static QPoint playButton(const XWindow& reader) {
        return {60, reader.geometry.height() - kButtonsFromBottom};
    }
    static QPoint recordButton(const XWindow& reader) {
        return {160, reader.geometry.height() - kButtonsFromBottom};
    }
    // Unplug / Plug in, shown for a reader fed by recordings, after Record.
    static QPoint cableButton(const XWindow& reader) {
        return {245, reader.geometry.height() - kButtonsFromBottom};
    }
    static QPoint lastSwipeBox(const XWindow& reader) {
        return {reader.geometry.width() / 2, reader.geometry.height() / 2 + 20};
    }
    static constexpr int kButtonsFromBottom = 57;

    // Runs CheckHealth at a level by mouse; the report's line says how it went.
    void checkHealth(QPointF level) {
        press(kCheckHealth);
        auto dialog = m_x->waitForWindow(QStringLiteral("Check Health Level"), kCheckHealthUnits);
        ASSERT_TRUE(dialog) << "no Check Health Level dialog";
        m_x->clickAt(*dialog, level.x(), level.y());
        m_x->clickAt(*dialog, kCheckHealthOk.x(), kCheckHealthOk.y());
        ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Check Health Level")));
    }

    // Play recording... answered with this file in the open-file dialog.
    void play(const XWindow& reader, const QString& path) {
        play(reader, playButton(reader), path);
    }
    void play(const XWindow& window, QPoint button, const QString& path) {
        m_x->click(window, button);
        ASSERT_TRUE(m_x->waitForWindow(kOpenTitle, QSize(1, 1))) << "no open-file dialog";
        m_x->key({QStringLiteral("ctrl+a")});
        m_x->type(path);
        m_x->key({QStringLiteral("Return")});
        ASSERT_TRUE(m_x->waitUntilGone(kOpenTitle)) << "the open-file dialog stayed";
    }

    // Selects and copies the text of a field in another window than the console.
    QString copiedText(const XWindow& window, QPoint inside) {
        m_x->click(window, inside);
        m_x->key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QString text;
        waitFor([&] {
            text = m_x->clipboard();
            return !text.isEmpty() && text != m_lastCopied;
        });
        m_lastCopied = text;
        return text;
    }

    static inline const QString kCardReaderTitle = QStringLiteral("Card reader");
    static inline const QString kOpenTitle = QStringLiteral("Open");
};

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(RealReaderJourneys, RealWedgeReaderPlaysARecordingAndRecordsWhatItSends) {
    const QString recording = copyWedgeRecording();
    ASSERT_FALSE(::testing::Test::HasFailure());

    auto found = openDeskWedge();
    ASSERT_TRUE(found) << "the Card reader window did not appear";
    const XWindow reader = *found;
    EXPECT_FALSE(reader.geometry.intersects(m_main.geometry))
        << "reader at " << reader.geometry.x() << "," << reader.geometry.y();
    press(kClaim);
    showTab(ControlTab);
    pressOnPage(kDeviceEnabledBox);

    play(reader, recording);
    const QString path = m_work.filePath(QStringLiteral("session.txt"));
    const QString report = withoutTimes(saveReport(path, false));
    // The card the virtual reader swipes, typed by a German wedge reader and
    // decoded: the same data event.
    EXPECT_EQ(report, QString::fromLatin1(kPlainSessionReport));
    screenshot(QStringLiteral("journey-real-reader.png"));
    // As typed: the reader sends both tracks on one line, then Enter.
    EXPECT_EQ(copiedText(reader, lastSwipeBox(reader)),
              QStringLiteral("%B4111111111111111^TEST/CARD^3012101123400000000?"
                             ";4111111111111111=30121011234?"));

    // Record, the same recording played again, Record once more to stop.
    const QString recorded = m_work.filePath(QStringLiteral("recorded.evemu"));
    m_x->click(reader, recordButton(reader));
    ASSERT_TRUE(m_x->waitForWindow(QStringLiteral("Save As"), QSize(1, 1))) << "no save dialog";
    m_x->key({QStringLiteral("ctrl+a")});
    m_x->type(recorded);
    m_x->key({QStringLiteral("Return")});
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Save As"))) << "the save dialog stayed";
    play(reader, recording);
    // The file is written whole when Record stops, its card data masked (the
    // check box left unticked): played back, it types the masked card.
    QThread::msleep(2500); // the recording lasts 0.8 s; Record stops after it has played
    m_x->click(reader, recordButton(reader));
    const auto events = [](const QByteArray& text) { return text.count("\nE: "); };
    EXPECT_TRUE(waitFor([&] { return events(fileBytes(recorded)) > 0; }))
        << fileBytes(recorded).toStdString();
    const QByteArray bytes = fileBytes(recorded);
    EXPECT_TRUE(bytes.startsWith("# EVEMU 1.3\n")) << bytes.left(200).toStdString();
    EXPECT_FALSE(bytes.contains("# Full card data")) << bytes.left(200).toStdString();
    play(reader, recorded);
    EXPECT_EQ(copiedText(reader, lastSwipeBox(reader)),
              QStringLiteral("%B4111110000001111^000000000^0000000000000000000?"
                             ";4111110000001111=00000000000?"));
}

TEST_F(RealReaderJourneys, UnpluggedReaderFailsCheckHealthAndTheInteractiveCheckTakesASwipe) {
    const QString recording = copyWedgeRecording();
    ASSERT_FALSE(::testing::Test::HasFailure());
    auto found = openDeskWedge();
    ASSERT_TRUE(found) << "the Card reader window did not appear";
    const XWindow reader = *found;
    press(kClaim);
    showTab(ControlTab);
    pressOnPage(kDeviceEnabledBox);
    press(kClearReport);

    // Unplugged from its window, the reader fails the check; plugged in, it passes.
    m_x->click(reader, cableButton(reader));
    screenshot(QStringLiteral("journey-real-reader-unplugged.png"));
    checkHealth(QPointF(30, 29)); // Internal
    m_x->click(reader, cableButton(reader));
    checkHealth(QPointF(30, 29));
    QString report = withoutTimes(saveReport(m_work.filePath(QStringLiteral("a.txt")), false));
    EXPECT_TRUE(report.contains(QStringLiteral("Level = INTERNAL\tFailed!\r\n")))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("Level = INTERNAL\tSucceeded!\r\n"
                                               "T\tCheckHealth:\tSucceeded!\r\n"
                                               "T\tResultCode:\t OPOS_SUCCESS\r\n")))
        << report.toStdString();

    // Interactive: the stand-in asks for a swipe; its own button plays one.
    press(kClearReport);
    press(kCheckHealth);
    auto level = m_x->waitForWindow(QStringLiteral("Check Health Level"), kCheckHealthUnits);
    ASSERT_TRUE(level) << "no Check Health Level dialog";
    m_x->clickAt(*level, kCheckHealthInteractive.x(), kCheckHealthInteractive.y());
    m_x->clickAt(*level, kCheckHealthOk.x(), kCheckHealthOk.y());
    auto ask = m_x->waitForWindow(QStringLiteral("Interactive Check Health"), QSize(1, 1));
    ASSERT_TRUE(ask) << "no Interactive Check Health dialog";
    screenshot(QStringLiteral("journey-interactive-check-health.png"));
    play(*ask, QPoint(70, ask->geometry.height() - 26), recording);
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("Interactive Check Health")))
        << "the swipe did not end the check";
    report = withoutTimes(saveReport(m_work.filePath(QStringLiteral("b.txt")), false));
    EXPECT_EQ(report, QStringLiteral("T\tCheckHealth:\tLevel = INTERACTIVE\tSucceeded!\r\n"
                                     "T\tCheckHealth:\tSucceeded!\r\n"
                                     "T\tResultCode:\t OPOS_SUCCESS\r\n"))
        << "the check's swipe is not the application's";
}

// A small desktop with a window manager, as on a laptop: 1280 x 720, windows
// with frames, placed and raised by openbox.
WindowManager* g_windowManager = nullptr;

class DesktopJourneys : public Journeys {
protected:
    static void SetUpTestSuite() {
        const QString missing = missingTools();
        if (!missing.isEmpty()) {
            s_setupError = QStringLiteral("the X-driven tests need %1 (scripts/install-deps "
                                          "installs them)")
                               .arg(missing);
            return;
        }
        g_display = new VirtualDisplay(kScreen.size());
        if (!g_display->running()) {
            s_setupError = g_display->error();
            return;
        }
        g_windowManager = new WindowManager(g_display->name());
        if (!g_windowManager->running())
            s_setupError = g_windowManager->error();
    }
    static void TearDownTestSuite() {
        delete g_windowManager;
        g_windowManager = nullptr;
        Journeys::TearDownTestSuite();
    }

    // The console's command buttons on the screen: the column and the bottom row.
    std::vector<QRect> commandButtons() const {
        const QPoint origin = m_x->screenRect(m_main).topLeft();
        auto du = [&](int x, int y, int w, int h) {
            return QRect(m_main.at(x, y), m_main.at(x + w, y + h)).translated(origin);
        };
        return {du(14, 33, 84, 189), du(13, 317, 141, 14), du(309, 317, 50, 14)};
    }

    void expectWhollyOnTheScreen(const XWindow& window, const char* what) {
        const QRect frame = m_x->frameOf(window);
        EXPECT_FALSE(m_x->frameExtents(window).isNull()) << what << ": no frame, no window manager";
        EXPECT_TRUE(kScreen.contains(frame))
            << what << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height();
    }

    void expectButtonsFree(const XWindow& window, const char* what) {
        const QRect frame = m_x->frameOf(window);
        for (const QRect& buttons : commandButtons())
            EXPECT_FALSE(frame.intersects(buttons))
                << what << " covers the console's buttons at " << buttons.x() << ","
                << buttons.y();
    }

    // The centre of a box lies in the middle of the console.
    void expectCentredOnTheConsole(const XWindow& window) {
        const QRect console = m_x->screenRect(m_main);
        const QRect middle(console.topLeft() + QPoint(console.width() / 3, console.height() / 3),
                           console.size() / 3);
        EXPECT_TRUE(middle.contains(m_x->screenRect(window).center()))
            << "box at " << window.geometry.x() << "," << window.geometry.y() << ", console at "
            << m_main.geometry.x() << "," << m_main.geometry.y();
    }

    static inline const QRect kScreen{0, 0, 1280, 720};
};

TEST_F(DesktopJourneys, WindowsFitBesideTheConsoleAndCtrlRBringsTheReaderBack) {
    expectWhollyOnTheScreen(m_main, "the console");
    chooseDevice(SimMSR);
    press(kOpen);
    auto found = m_x->waitForWindow(kReaderTitle, QSize(1, 1));
    ASSERT_TRUE(found) << "the virtual reader window did not appear";
    const XWindow reader = *found;
    expectWhollyOnTheScreen(reader, "the reader window");
    expectButtonsFree(reader, "the reader window");
    // A click in the console raises it: the reader's actions stay in view.
    press(kClaim);
    const QRect console = m_x->frameOf(m_main);
    const QPoint readerOrigin = m_x->screenRect(reader).topLeft();
    for (const QPoint inside : {swipeButton(reader), badSwipeButton(reader)})
        EXPECT_FALSE(console.contains(readerOrigin + inside))
            << "the console hides the reader's buttons";

    m_x->key({QStringLiteral("ctrl+t")});
    auto calls = m_x->waitForWindow(QStringLiteral("Calls"), QSize(1, 1));
    ASSERT_TRUE(calls) << "Ctrl+T showed no Calls window";
    screenshot(QStringLiteral("desktop-1280-calls.png"));
    expectWhollyOnTheScreen(*calls, "the Calls window");
    expectButtonsFree(*calls, "the Calls window");
    const QRect callsFrame = m_x->frameOf(*calls);
    for (const QPoint inside : {swipeButton(reader), badSwipeButton(reader)})
        EXPECT_FALSE(callsFrame.contains(readerOrigin + inside))
            << "the Calls window hides the reader's buttons";

    // The reader window closed with its frame's close key; Ctrl+R in the console brings it back.
    m_x->activate(reader);
    m_x->key({QStringLiteral("alt+F4")});
    ASSERT_TRUE(m_x->waitUntilGone(kReaderTitle)) << "the reader window did not close";
    m_x->activate(m_main);
    m_x->key({QStringLiteral("ctrl+r")});
    auto back = m_x->waitForWindow(kReaderTitle, QSize(1, 1));
    ASSERT_TRUE(back) << "Ctrl+R did not bring the reader window back";
    // Where it was, and it still swipes.
    EXPECT_EQ(m_x->screenRect(*back).topLeft(), readerOrigin);
    press(kClearReport);
    showTab(ControlTab);
    pressOnPage(kDeviceEnabledBox);
    swipe(*back);
    const QString report =
        withoutTimes(saveReport(m_work.filePath(QStringLiteral("r.txt")), false));
    EXPECT_TRUE(report.contains(QStringLiteral("DataEvent is received."))) << report.toStdString();
}

TEST_F(DesktopJourneys, TheOpenFailedBoxShowsItsWholeTitle) {
    press(kOpen); // no device chosen
    auto box = m_x->waitForWindow(QStringLiteral("TestKorvane"), QSize(1, 1));
    ASSERT_TRUE(box) << "no message box";
    expectCentredOnTheConsole(*box);
    // Room for the caption and the title bar's buttons beside it.
    EXPECT_GE(box->geometry.width(), 180);
    m_x->key({QStringLiteral("Return")});
    EXPECT_TRUE(m_x->waitUntilGone(QStringLiteral("TestKorvane")));
}

// Start-up problems come as boxes over the console before it is used.
class DesktopStartJourneys : public DesktopJourneys {
protected:
    void SetUp() override {}
};

TEST_F(DesktopStartJourneys, ABrokenServicesFileAndAMissingDeviceListAreToldOnTheConsole) {
    const QString services = m_work.filePath(QStringLiteral("services.xml"));
    QFile file(services);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Services>\n  <Reader name=\"DeskWedge\" kind=\"wedge\" device=\"replay\" "
               "layout=\"xx\"/>\n</Services>\n");
    file.close();
    startConsole({}, services);
    auto box = m_x->waitForWindow(QStringLiteral("TestKorvane"), QSize(1, 1));
    ASSERT_TRUE(box) << "no message about the services file";
    screenshot(QStringLiteral("desktop-1280-services-problems.png"));
    expectCentredOnTheConsole(*box);
    // Modal to the console: a click on Open does nothing while it is open.
    press(kOpen);
    EXPECT_EQ(m_x->countWindows(QStringLiteral("TestKorvane")), 1);
    m_x->activate(*box);
    m_x->key({QStringLiteral("Return")});
    ASSERT_TRUE(m_x->waitUntilGone(QStringLiteral("TestKorvane")));
    m_console.kill();
    m_console.waitForFinished(5000);

    // Without Names.xml (and with a good services file): the message names the
    // folder searched and the sample to copy.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Services/>\n");
    file.close();
    QFile::remove(m_work.filePath(QStringLiteral("Names.xml")));
    m_console.start(QStringLiteral(KORVANE_CONSOLE_BINARY), {});
    ASSERT_TRUE(m_console.waitForStarted(10000));
    auto main = m_x->waitForWindow(kMainTitle, kMainUnits, 20000);
    ASSERT_TRUE(main);
    m_main = *main;
    box = m_x->waitForWindow(QStringLiteral("TestKorvane"), QSize(1, 1));
    ASSERT_TRUE(box) << "no message about Names.xml";
    screenshot(QStringLiteral("desktop-1280-no-names.png"));
    expectCentredOnTheConsole(*box);
    m_x->activate(*box);
    m_x->key({QStringLiteral("Return")});
    EXPECT_TRUE(m_x->waitUntilGone(QStringLiteral("TestKorvane")));
}

} // namespace
} // namespace korvane::gui

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
