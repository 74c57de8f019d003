// The main dialog on a scriptable control: start-up, device commands, the
// report commands, keys and the About box.

#include "ConsoleFixture.h"

#include "AboutBox.h"
#include "AuthenticationPage.h"
#include "CheckHealthLevelDialog.h"
#include "DescriptionPage.h"
#include "TrackDataPage.h"
#include "PageLayout.h"
#include "ReportView.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>

namespace korvane::testing {
namespace {

using console::MainDialog;
using V = std::vector<std::string>;

// This is the message each command that needs an open device shows when none is open.
const QString kNeedOpen = QStringLiteral("You must open the device at first!");

// There is no SetUp here, so each test prepares files and calls make() itself.
class MainDialogTest : public ConsoleFixture {};

// Widgets and timers are found by numeric object names. The device list has two entries from
// Names.xml, and none is selected at the start. deviceName takes the item text up to its first
// space: "MSR1 - Reader" gives "MSR1", and "left reader - Desk" gives "left".
TEST_F(MainDialogTest, StartsWithTabsListAndIdentifiers) {
    MainDialog& d = make();
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_EQ(d.windowTitle(), "Quillon6.11");

    QTabWidget* tabs = d.tabWidget();
    ASSERT_EQ(tabs->count(), 8);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Description", "Control", "Track Control", "Track Data",
                                   "Parsed Data", "Card Data", "Encryption", "Authentication"}));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->widget(0), d.pages().page<pages::DescriptionPage>());
    EXPECT_EQ(tabs->widget(7), d.pages().page<pages::AuthenticationPage>());
    EXPECT_EQ(tabs->objectName(), "1007");

    for (int id : {2, 1000, 1001, 1002, 1003, 1005, 1006, 1008, 1048, 1049, 1184})
        EXPECT_NE(d.button(id), nullptr) << id;
    EXPECT_EQ(d.button(1002)->text(), "CheckHealth...");
    EXPECT_NE(d.findChild<QWidget*>("1009"), nullptr);
    EXPECT_EQ(d.findChild<QTimer*>("3"), d.versionWatchTimer());
    EXPECT_EQ(d.findChild<QTimer*>("10"), d.refreshTimer());

    QComboBox* list = d.deviceList();
    EXPECT_EQ(list->objectName(), "1197");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "left reader - Desk");
    EXPECT_EQ(list->itemText(1), "MSR1 - Reader");
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(d.deviceName(), "");

    list->setCurrentIndex(1);
    EXPECT_EQ(d.deviceName(), "MSR1");
    list->setCurrentIndex(0);
    EXPECT_EQ(d.deviceName(), "left");
    EXPECT_EQ(d.reportText(), "");
}

// Without Names.xml, one message with the prompter's caption is shown, and the list stays empty.
TEST_F(MainDialogTest, MissingDeviceFileIsReportedOnce) {
    QFile::remove(m_dir.filePath("Names.xml"));
    make();
    EXPECT_EQ(answerer.messages,
              QStringList{"Unable to get device names from file \"Names.xml\"."});
    EXPECT_EQ(answerer.captions, QStringList{ui::Prompter::caption()});
    EXPECT_EQ(dialog->deviceList()->count(), 0);
}

// A file with no entries also gives exactly one message.
TEST_F(MainDialogTest, EmptyDeviceFileIsReportedToo) {
    writeNames("<Names/>");
    make();
    EXPECT_EQ(answerer.messages.size(), 1);
}

struct OpenFailure {
    int32_t code;
    V lines;
};

class OpenFailureTest : public ConsoleFixture, public ::testing::WithParamInterface<OpenFailure> {};

// With nothing selected, Open is called with an empty name. After a failure the dialog stays
// closed and the refresh timer stays off.
TEST_P(OpenFailureTest, ReportsTheCodeAndShowsTheMessage) {
    make();
    fake.setMethodResult(dispid::Open, GetParam().code);
    dialog->button(MainDialog::OpenId)->click();
    EXPECT_EQ(calls(), V{"Call Open(\"\")"});
    EXPECT_EQ(entries(), GetParam().lines);
    EXPECT_EQ(answerer.messages, QStringList{"Open Failed!"});
    EXPECT_FALSE(dialog->openedFlag());
    EXPECT_FALSE(dialog->refreshTimer()->isActive());
}

// 109, 101 and 114 get their own names, and 100 and 200 get OPOSERR and OPOSERREXT. For 115 and -3
// only the "Failed!" line appears.
INSTANTIATE_TEST_SUITE_P(
    Codes, OpenFailureTest,
    ::testing::Values(OpenFailure{109, {"Open:\tFailed!", "Open:\tOPOS_E_NOEXIST"}},
                      OpenFailure{101, {"Open:\tFailed!", "Open:\tOPOS_E_CLOSED"}},
                      OpenFailure{114, {"Open:\tFailed!", "Open:\tOPOS_E_EXTENDED"}},
                      OpenFailure{100, {"Open:\tFailed!", "Open:\tOPOSERR"}},
                      OpenFailure{200, {"Open:\tFailed!", "Open:\tOPOSERREXT"}},
                      OpenFailure{115, {"Open:\tFailed!"}}, OpenFailure{-3, {"Open:\tFailed!"}}));

// Open is called first, and the last call it makes sets DataEventEnabled again. The refresh timer
// then runs every 3000 ms, and both track buttons are enabled.
TEST_F(MainDialogTest, OpenSucceedsWithTheChosenName) {
    make();
    dialog->deviceList()->setCurrentIndex(1);
    dialog->button(MainDialog::OpenId)->click();
    const V all = calls();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front(), "Call Open(\"MSR1\")");
    EXPECT_EQ(all.back(), "Put DataEventEnabled=TRUE(-1)");
    EXPECT_EQ(entriesNamed({"Open"}), V{"Open:\tSucceeded!"});
    EXPECT_EQ(entries().back(), "Open:\tSucceeded!");
    EXPECT_TRUE(dialog->openedFlag());
    EXPECT_TRUE(dialog->refreshTimer()->isActive());
    EXPECT_EQ(dialog->refreshTimer()->interval(), 3000);
    EXPECT_TRUE(dialog->button(MainDialog::ClearInputPropertiesId)->isEnabled());
    EXPECT_TRUE(dialog->button(MainDialog::WriteTracksId)->isEnabled());
    EXPECT_TRUE(answerer.messages.isEmpty());
}

// The version comes from the control: at start-up, or from the refresh Open
// makes when it writes TracksToRead.
TEST_F(MainDialogTest, OpenOnA19ControlDisablesTrackWriting) {
    // With either version at start-up, opening a 1009000 control disables both buttons and opening
    // a 1013000 control enables them again. The check therefore uses the version read during Open.
    for (const int32_t atStartup : {1009000, 1013000}) {
        SCOPED_TRACE(atStartup);
        fake.setLong(dispid::DeviceControlVersion, atStartup);
        make();
        fake.setLong(dispid::DeviceControlVersion, 1009000);
        dialog->button(MainDialog::OpenId)->click();
        EXPECT_FALSE(dialog->button(MainDialog::ClearInputPropertiesId)->isEnabled());
        EXPECT_FALSE(dialog->button(MainDialog::WriteTracksId)->isEnabled());
        dialog->closeCommand();
        fake.setLong(dispid::DeviceControlVersion, 1013000);
        dialog->button(MainDialog::OpenId)->click();
        EXPECT_TRUE(dialog->button(MainDialog::ClearInputPropertiesId)->isEnabled());
        EXPECT_TRUE(dialog->button(MainDialog::WriteTracksId)->isEnabled());
        dialog->closeCommand();
    }
}

// Claim needs no open device. A failure shows a message and skips the refresh, and a later success
// sets the claimed flag and refreshes with false.
TEST_F(MainDialogTest, ClaimWorksInAnyStateAndReportsTheControlsAnswer) {
    make();
    fake.setMethodResult(dispid::Claim, 101);
    dialog->claimCommand();
    EXPECT_EQ(calls(), V{"Call Claim(100)"});
    EXPECT_EQ(entries(), V{"Claim:\tFailed!\r\n\t\t ErrorCode = OPOS_E_CLOSED"});
    EXPECT_EQ(answerer.messages, QStringList{"Claim Failed!"});
    EXPECT_FALSE(dialog->claimedFlag());
    EXPECT_TRUE(refreshes.empty());

    clearRecords();
    fake.setMethodResult(dispid::Claim, 0);
    dialog->claimCommand();
    EXPECT_TRUE(dialog->claimedFlag());
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_EQ(entries().back(), "Claim:\tSucceeded!");
    EXPECT_TRUE(answerer.messages.isEmpty());
}

// Each of these commands shows only the message. It makes no control call and opens no dialog.
TEST_F(MainDialogTest, CommandsNeedingAnOpenDeviceSayItAndDoNothing) {
    make();
    for (int id : {MainDialog::CheckHealthId, MainDialog::ClearInputPropertiesId,
                   MainDialog::ClearInputId, MainDialog::ReleaseId, MainDialog::CloseId}) {
        clearRecords();
        dialog->button(id)->click();
        EXPECT_EQ(answerer.messages, QStringList{kNeedOpen}) << id;
        EXPECT_TRUE(trace.empty()) << id;
        EXPECT_TRUE(answerer.dialogTypes.isEmpty()) << id;
    }
    EXPECT_EQ(dialog->reportText(), "");
}

// Each test starts with an opened device and with an empty report and records.
class OpenedTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        make();
        dialog->openCommand();
        ASSERT_TRUE(dialog->openedFlag());
        dialog->reportLog().clear();
        clearRecords();
    }
};

// Both clear commands refresh with true, whatever their result; the 106 is reported as a failure.
TEST_F(OpenedTest, ClearInputCommandsRefreshForAnEventAndReport) {
    fake.setMethodResult(dispid::ClearInput, 0);
    fake.setMethodResult(dispid::ClearInputProperties, 106);
    dialog->clearInputCommand();
    dialog->clearInputPropertiesCommand();
    EXPECT_EQ(calls(), (V{"Call ClearInput()", "Call ClearInputProperties()"}));
    EXPECT_EQ(refreshes, (std::vector<bool>{true, true}));
    EXPECT_EQ(entries(), (V{"ClearInput:\tSucceeded!",
                            "ClearInputProperties:\tFailed!\r\n\t\t ErrorCode = OPOS_E_ILLEGAL"}));
}

// One Release outcome: the code the fake returns, whether the device stays claimed, and the report
// lines and messages expected.
struct ReleaseCase {
    int32_t code;
    bool claimedAfter;
    V lines;
    QStringList messages;
};

class ReleaseTest : public OpenedTest, public ::testing::WithParamInterface<ReleaseCase> {};

// A Release result of 0 unclaims the device. 103 keeps the claim and names the code. 111 keeps the
// claim and also shows a message. In every case one refresh with true follows.
TEST_P(ReleaseTest, ReportsEachOutcome) {
    dialog->claimCommand();
    clearRecords();
    dialog->reportLog().clear();
    fake.setMethodResult(dispid::Release, GetParam().code);
    // Whatever the outcome, the released device's handshake is forgotten.
    auto* authentication = dialog->pages().page<pages::AuthenticationPage>();
    // The helper reads the three handshake fields on the Authentication page by object name.
    const auto handshakeFields = [authentication] {
        QStringList texts;
        for (const char* id : {"1013", "1230", "1231"})
            texts << authentication->findChild<QLineEdit*>(id)->text();
        return texts;
    };
    for (const char* id : {"1013", "1230", "1231"})
        authentication->findChild<QLineEdit*>(id)->setText("kept");
    // ClearInput leaves the fields as they are, so only Release empties them.
    dialog->clearInputCommand();
    EXPECT_EQ(handshakeFields(), (QStringList{"kept", "kept", "kept"}));
    clearRecords();
    dialog->reportLog().clear();
    dialog->releaseCommand();
    EXPECT_EQ(calls(), V{"Call Release()"});
    EXPECT_EQ(entries(), GetParam().lines);
    EXPECT_EQ(answerer.messages, GetParam().messages);
    EXPECT_EQ(dialog->claimedFlag(), GetParam().claimedAfter);
    EXPECT_EQ(handshakeFields(), (QStringList{"", "", ""}));
    EXPECT_EQ(refreshes, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReleaseTest,
    ::testing::Values(
        ReleaseCase{0, false, {"OnBtnMsrRelease:\t----To release.", "Release:\tSucceeded!"}, {}},
        ReleaseCase{103,
                    true,
                    {"OnBtnMsrRelease:\t----To release.",
                     "Release:\tFailed!\r\n\t\t ErrorCode = OPOS_E_NOTCLAIMED"},
                    {}},
        ReleaseCase{111,
                    true,
                    {"OnBtnMsrRelease:\t----To release.", "Release:\tFailed!"},
                    {"Could not Release the exclusive right of the device. Some error occurs! "}}));

// Close first disables the device, then releases it because it is claimed, then closes it. The
// Release report lines sit inside Close's own lines.
TEST_F(OpenedTest, CloseReleasesAClaimedDeviceFirst) {
    dialog->claimCommand();
    dialog->reportLog().clear();
    clearRecords();
    dialog->closeCommand();
    EXPECT_EQ(calls(), (V{"Put DeviceEnabled=FALSE", "Call Release()", "Call Close()"}));
    EXPECT_EQ(entries(), (V{"Close:\t...", "Close:\tSet DeviceEnabled to FALSE;",
                            "Close:\tRelease...", "OnBtnMsrRelease:\t----To release.",
                            "Release:\tSucceeded!", "Close:\tSucceeded!"}));
    EXPECT_FALSE(dialog->openedFlag());
    EXPECT_FALSE(dialog->claimedFlag());
    EXPECT_FALSE(dialog->refreshTimer()->isActive());
    EXPECT_TRUE(answerer.messages.isEmpty());
}

// The claim a failed Release left outlives the Close, so the next Close tries
// to release it again.
TEST_F(OpenedTest, AClaimAFailedReleaseLeftIsReleasedAtTheNextClose) {
    // The Release inside Close fails with 111. The device still closes, but the claimed flag stays
    // set.
    dialog->claimCommand();
    fake.setMethodResult(dispid::Release, 111);
    dialog->closeCommand();
    EXPECT_FALSE(dialog->openedFlag());
    EXPECT_TRUE(dialog->claimedFlag());

    fake.setMethodResult(dispid::Release, 0);
    // After reopening with a working Release, Close releases again because the flag is still set,
    // and then clears it.
    dialog->openCommand();
    clearRecords();
    dialog->closeCommand();
    EXPECT_EQ(calls(), (V{"Put DeviceEnabled=FALSE", "Call Release()", "Call Close()"}));
    EXPECT_FALSE(dialog->claimedFlag());
}

// A failed Close shows a message and still refreshes. The device stays open and its refresh timer
// keeps running.
TEST_F(OpenedTest, AFailedCloseKeepsTheDeviceOpen) {
    fake.setMethodResult(dispid::Close, 111);
    dialog->closeCommand();
    EXPECT_EQ(calls(), (V{"Put DeviceEnabled=FALSE", "Call Close()"}));
    EXPECT_EQ(entries().back(), "Close:\tFailed!");
    EXPECT_EQ(answerer.messages, QStringList{"Could not close the device. Some error occurs!"});
    EXPECT_EQ(refreshes, std::vector<bool>{true});
    EXPECT_TRUE(dialog->openedFlag());
    EXPECT_TRUE(dialog->refreshTimer()->isActive());
}

// With the device closed, Exit hides the dialog as rejected and makes no control call.
TEST_F(MainDialogTest, ExitWithTheDeviceClosedCallsNothing) {
    make();
    dialog->show();
    dialog->button(MainDialog::ExitId)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(trace.empty());
}

// Closing the window closes the open device, and "Close:\tSucceeded!" is reported last.
TEST_F(OpenedTest, ClosingTheWindowClosesAnOpenDevice) {
    dialog->show();
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->openedFlag());
    EXPECT_EQ(entries().back(), "Close:\tSucceeded!");
}

TEST_F(MainDialogTest, EnterAndEscapeDoNothing) {
    make();
    dialog->show();
    QPushButton* open = dialog->button(MainDialog::OpenId);
    open->setFocus();
    // Return, Enter and Escape are sent to the focused button, the dialog and the current page.
    // None of them clicks or closes anything.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(open, key);
        QTest::keyClick(dialog.get(), key);
        QTest::keyClick(dialog->tabWidget()->currentWidget(), key);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(trace.empty());
    // Other keys still reach the widgets.
    QTest::keyClick(open, Qt::Key_Space);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "Call Open(\"\")");
}

// The dialog has three actions, with About first on F1. The context menu is built from these
// actions.
TEST_F(MainDialogTest, F1ShowsTheAboutBox) {
    make();
    dialog->show();
    answerer.answerNextDialog([](QDialog& d) { d.accept(); });
    const auto actions = dialog->actions();
    ASSERT_EQ(actions.size(), 3); // and the Calls and reader windows
    EXPECT_EQ(actions[0]->text(), "&About Brannock...");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    actions[0]->trigger();
    EXPECT_EQ(answerer.dialogTypes, QStringList{"korvane::ui::AboutBox"});
}

// The Ctrl+R action only calls the shower the test installs, once per trigger.
TEST_F(MainDialogTest, CtrlRAsksForTheOpenReadersWindow) {
    make();
    dialog->show();
    int asked = 0;
    dialog->setReaderWindowShower([&asked] { ++asked; });
    const auto actions = dialog->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[2]->text(), "&Reader window");
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    actions[2]->trigger(); // the key itself is the X-driven journeys' to press
    EXPECT_EQ(asked, 1);
}

// Constructing the dialog shows nothing. showStartupMessages shows the configuration problems
// first and then the device-file message, and a second call shows nothing more.
TEST_F(MainDialogTest, StartupMessagesComeOnceConfigurationFirst) {
    QFile::remove(m_dir.filePath("Names.xml"));
    dialog = std::make_unique<MainDialog>(&fake);
    // Nothing before the console is on the screen, so that the boxes centre on it.
    EXPECT_TRUE(answerer.messages.isEmpty());
    dialog->setStartupProblems({"services.xml:3: unknown layout \"xx\"",
                                "services.xml: the services file was not applied"});
    dialog->showStartupMessages();
    dialog->showStartupMessages();
    EXPECT_EQ(answerer.messages,
              (QStringList{"The readers' configuration has problems:\n\n"
                           "services.xml:3: unknown layout \"xx\"\n"
                           "services.xml: the services file was not applied",
                           "Unable to get device names from file \"Names.xml\"."}));
}

TEST(StartupProblemsText, ListsTheFirstProblemsAndWhereToSeeTheRest) {
    QStringList problems;
    for (int i = 1; i <= 40; ++i)
        problems << QStringLiteral("s.xml:%1: bad").arg(i);
    const QStringList lines = console::startupProblemsText(problems).split('\n');
    EXPECT_EQ(lines[2], "s.xml:1: bad");
    EXPECT_EQ(lines[13], "s.xml:12: bad");
    EXPECT_EQ(lines.last(), "... and 28 more; TestKorvane --check-services lists them all.");
    EXPECT_EQ(lines.size(), 15);
}

// Long values: their fields grow with a wider window (not at the default
// size), and a value cut short is shown whole on hover.
TEST_F(MainDialogTest, LongFieldsGrowWithTheWindowAndShowTheirTextOnHover) {
    make();
    dialog->show();
    const QWidget* description = dialog->pages().page<pages::DescriptionPage>();
    const QWidget* trackData = dialog->pages().page<pages::TrackDataPage>();
    auto* track1 =
        trackData->findChild<QLineEdit*>(pages::controlName(pages::TrackDataPage::Track1DataId));
    auto* physical = description->findChild<QLineEdit*>(
        pages::controlName(pages::DescriptionPage::PhysicalDeviceDescriptionId));
    auto* version = description->findChild<QLineEdit*>(
        pages::controlName(pages::DescriptionPage::DeviceControlVersionId));
    ASSERT_TRUE(track1 && physical && version);
    const int track1Width = track1->width();
    const int versionWidth = version->width();
    // The 150 extra pixels go entirely to the Track1 field, while the version field keeps its
    // width. Going back to the minimum size restores the first width.
    dialog->resize(dialog->width() + 150, dialog->height());
    EXPECT_EQ(track1->width(), track1Width + 150);
    EXPECT_EQ(version->width(), versionWidth) << "numbers keep their size";
    dialog->resize(dialog->minimumSize());
    EXPECT_EQ(track1->width(), track1Width);

    dialog->tabWidget()->setCurrentIndex(0);
    // A ToolTip help event is sent at a point inside the field, and the tooltip text is returned
    // only if one is visible.
    auto hover = [](QLineEdit* edit) {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    physical->setText(QStringLiteral("short"));
    // Text that fits the field gets no tooltip.
    EXPECT_EQ(hover(physical), "");
    const QString longText = QString(200, QLatin1Char('x')) + QStringLiteral(" <b>end</b>");
    physical->setText(longText);
    // 200 x's cannot fit. The full text is shown with its markup escaped inside <qt>, so "<b>"
    // appears literally and not as bold.
    EXPECT_EQ(hover(physical), QStringLiteral("<qt>%1</qt>").arg(longText.toHtmlEscaped()));
    // Hiding the tooltip keeps it from reaching later tests.
    QToolTip::hideText();
}

TEST_F(MainDialogTest, ReportBoxShowsTheReportWithoutCarriageReturns) {
    make();
    dialog->reportLog().reportLine("A", "one\r\n\ttwo");
    dialog->reportLog().reportLine("B", "three");
    // The view drops each "\r" but keeps the tabs. Each line starts with the time and a tab.
    EXPECT_EQ(dialog->reportView()->toPlainText().toStdString(),
              "12:00:00\tA:\tone\n\ttwo\n12:00:00\tB:\tthree\n");
    dialog->button(MainDialog::ClearReportId)->click();
    EXPECT_EQ(dialog->reportView()->toPlainText(), "");
    EXPECT_EQ(dialog->reportText(), "");
}

// The file must hold exactly the bytes entry() builds, "\r\n" included. The resultLine call with
// 114 and 0 becomes "Failed!" with an ErrorCodeExtended line. The save request must ask to confirm
// an overwrite.
TEST_F(MainDialogTest, SaveReportWritesTheExactBytes) {
    make();
    dialog->reportLog().reportLine("Open", "Failed!");
    dialog->reportLog().resultLine("Claim", 114, 0);
    const QString path = m_dir.filePath("report.txt");
    answerer.answerNextSave(path);
    dialog->button(MainDialog::SaveReportId)->click();
    ASSERT_EQ(answerer.saveRequests.size(), 1u);
    const auto& request = answerer.saveRequests[0];
    EXPECT_EQ(request.defaultName, "TestKorvane");
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(request.filter, "Text file(*.txt)");
    EXPECT_TRUE(request.confirmOverwrite);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              entry("Open", "Failed!") + entry("Claim", "Failed!\r\n\t\t ErrorCodeExtended = 0"));
    EXPECT_TRUE(answerer.messages.isEmpty());
}

TEST_F(MainDialogTest, SaveAfterClearWritesAnEmptyFileAndCancelWritesNothing) {
    make();
    dialog->reportLog().reportLine("Open", "Failed!");
    // A cancelled save writes no file, so Names.xml is the only file in the folder.
    answerer.answerNextSave(std::nullopt);
    dialog->saveReportCommand();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"Names.xml"});

    dialog->clearReportCommand();
    const QString path = m_dir.filePath("empty.txt");
    answerer.answerNextSave(path);
    // After the report is cleared, saving still creates the file, with zero bytes.
    dialog->saveReportCommand();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(MainDialogTest, AFailedSaveNamesTheFileAndKeepsTheReport) {
    make();
    dialog->reportLog().reportLine("Open", "Failed!");
    const std::string before = dialog->reportText();
    // The folder does not exist, so the write fails. The one message must name the path, and the
    // report is kept unchanged.
    const QString path = m_dir.filePath("missing/folder/report.txt");
    answerer.answerNextSave(path);
    dialog->saveReportCommand();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].contains(path));
    EXPECT_EQ(dialog->reportText(), before);
}

// Accepting the level dialog as it opens runs level 1, reported as INTERNAL. Clicking the button
// named 1047 gives level 3, reported as INTERACTIVE. On failure, 111 is named in the result line
// but shown as a plain number on the ResultCode line.
TEST_F(OpenedTest, CheckHealthRunsTheChosenLevel) {
    answerer.answerNextDialog([](QDialog& d) { d.accept(); });
    dialog->button(MainDialog::CheckHealthId)->click();
    EXPECT_EQ(answerer.dialogTypes, QStringList{"korvane::ui::CheckHealthLevelDialog"});
    EXPECT_EQ(calls(), V{"Call CheckHealth(1)"});
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_EQ(entries(), (V{"CheckHealth:\tLevel = INTERNAL\tSucceeded!",
                            "CheckHealth:\tSucceeded!", "ResultCode:\t OPOS_SUCCESS"}));

    dialog->reportLog().clear();
    clearRecords();
    fake.setMethodResult(dispid::CheckHealth, 111);
    answerer.answerNextDialog([](QDialog& d) {
        d.findChild<QAbstractButton*>(QStringLiteral("1047"))->click();
        d.accept();
    });
    dialog->checkHealthCommand();
    EXPECT_EQ(calls(), V{"Call CheckHealth(3)"});
    EXPECT_EQ(entries(),
              (V{"CheckHealth:\tLevel = INTERACTIVE\tFailed!",
                 "CheckHealth:\tFailed!\r\n\t\t ErrorCode = OPOS_E_FAILURE", "ResultCode:\t111"}));
}

// Choosing a level and then pressing Escape opens the dialog once but makes no call, no refresh
// and no report.
TEST_F(OpenedTest, CheckHealthCancelledRunsNothing) {
    answerer.answerNextDialog([](QDialog& d) {
        d.findChild<QAbstractButton*>(QStringLiteral("1047"))->click();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    dialog->checkHealthCommand();
    EXPECT_EQ(answerer.dialogTypes.size(), 1);
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(dialog->reportText(), "");
}

} // namespace
} // namespace korvane::testing
