/*
 * Assembles the console window: widgets at fixed dialog-unit positions with anchors for resizing,
 * buttons wired to device commands on the control binding, property pages refreshed through
 * PageSet, and the report log with its view. Commands record the open and claimed state in the
 * session, which gates most commands and the periodic refresh. The control's events reach the
 * dialog through the sink, installed at the end of the constructor and detached at the start of
 * the destructor. Deferred events are drained through handleWaitingEvent from a zero-delay timer.
 * Start-up messages and the version check wait for the first paint.
 */
#include "MainDialog.h"

#include "AboutBox.h"
#include "AppIcon.h"
#include "CallsWindow.h"
#include "CheckHealthLevelDialog.h"
#include "DeviceList.h"
#include "PageLayout.h"
#include "DialogUnits.h"
#include "EnterEscapeFilter.h"
#include "Prompter.h"
#include "WindowPlacement.h"
#include "PropertySwitch.h"
#include "ReportNames.h"
#include "ReportView.h"
#include "TrackControlPage.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace korvane::console {

namespace oc = opos_codes;
using pages::RefreshReason;

namespace {
// Shown by requireOpened when a command needs an open device.
const char* const kNeedOpen = "You must open the device at first!";
} // namespace

// For 15 problems, the box shows the first 12 and a line saying 3 more; 12 or fewer are shown in
// full with no extra line.
QString startupProblemsText(const QStringList& problems) {
    // A box a person can read: the first ones, and where to see them all.
    constexpr int kShown = 12;
    QStringList lines = problems.mid(0, kShown);
    if (problems.size() > kShown)
        lines << QStringLiteral("... and %1 more; TestKorvane --check-services lists them all.")
                     .arg(problems.size() - kShown);
    return QStringLiteral("The readers' configuration has problems:\n\n") +
           lines.join(QLatin1Char('\n'));
}

// Each sink lambda forwards to a handler of this dialog, so the sink only becomes live at the end
// of the constructor, once the pages and the device list exist.
MainDialog::MainDialog(control::ControlObject* controlObject, QWidget* parent,
                       const QString& deviceListFile)
    : QDialog(parent), m_msr(controlObject),
      m_sink(control::MsrEventHandlers{
          [this](int32_t status) { onDataEvent(status); },
          [this](int32_t number, int32_t& ioData, std::string& text) {
              onDirectIOEvent(number, ioData, text);
          },
          [this](int32_t rc, int32_t rce, int32_t locus, int32_t& response) {
              onErrorEvent(rc, rce, locus, response);
          },
          [this](int32_t status) { onStatusUpdateEvent(status); }}),
      m_events([this](EventDeferral::Event& event) { handleWaitingEvent(event); },
               [this](std::function<void()> run) { QTimer::singleShot(0, this, std::move(run)); }) {
    // Calls through the binding and events from the sink go to the same trace, which the Calls
    // window is built on.
    m_msr.setCallTrace(&m_trace);
    m_sink.setCallTrace(&m_trace);
    setWindowTitle(QStringLiteral("Quillon6.11"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(applicationIcon());

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QString::number(kRefreshTimer));
    // The refresh timer runs only while a device is open: openCommand starts it, and a successful
    // closeCommand or the destructor stops it.
    m_refreshTimer->setInterval(kRefreshPeriodMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &MainDialog::refreshTick);
    m_versionTimer = new QTimer(this);
    m_versionTimer->setObjectName(QString::number(kVersionWatchTimer));
    // The version timer fires once: the first paint starts it and its own tick stops it.
    m_versionTimer->setInterval(kVersionWatchDelayMs);
    connect(m_versionTimer, &QTimer::timeout, this, &MainDialog::versionWatchTick);

    buildLayout();
    // The filter is owned by this dialog as its QObject parent, so no pointer to it is kept.
    new EnterEscapeFilter(*this);

    // The About box: the window menu cannot be extended here, so a context
    // menu and F1 offer it.
    m_aboutAction = new QAction(QStringLiteral("&About Brannock..."), this);
    m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
    // WindowShortcut limits the key to this window, so F1 pressed in the separate Calls window
    // does not open the box.
    m_aboutAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_aboutAction, &QAction::triggered, this, &MainDialog::aboutCommand);
    addAction(m_aboutAction);

    m_callsAction = new QAction(QStringLiteral("&Calls..."), this);
    m_callsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_callsAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_callsAction, &QAction::triggered, this, &MainDialog::callsCommand);
    addAction(m_callsAction);

    m_readerWindowAction = new QAction(QStringLiteral("&Reader window"), this);
    m_readerWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_readerWindowAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_readerWindowAction, &QAction::triggered, this, &MainDialog::readerWindowCommand);
    addAction(m_readerWindowAction);
    // ActionsContextMenu turns the actions added above into the dialog's right-click menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // The pages are built after the layout because they go into m_tabs and their growing fields
    // join m_anchors.
    buildPages();

    // The Startup pass fills the pages before any device is open.
    m_pages->refresh(RefreshReason::Startup);
    button(ClearReportId)->setFocus();

    // Told once the console is on the screen (showStartupMessages).
    m_deviceListFile = deviceListFile;
    // The list is filled before currentIndexChanged is connected, and fillDeviceList leaves
    // nothing selected, so m_deviceName stays empty until the tester picks an entry.
    m_deviceCount =
        fillDeviceList(deviceListFile.toStdString(), *m_deviceList, &m_deviceListProblem);
    connect(m_deviceList, &QComboBox::currentIndexChanged, this, &MainDialog::selectDevice);

    // Events only once everything they touch exists.
    if (m_msr.object())
        m_msr.object()->setEventSink(&m_sink);
}

// The Calls window, built on m_trace, is destroyed first. The sink is then detached so the control
// cannot call into a dialog being torn down.
MainDialog::~MainDialog() {
    m_callsWindow.reset();
    if (m_msr.object())
        m_msr.object()->setEventSink(nullptr);
    m_refreshTimer->stop();
    m_versionTimer->stop();
    // Pages know their host: they go while it is still whole.
    delete m_tabs;
    // From here on, tabWidget() returns null.
    m_tabs = nullptr;
}

// Positions come from dialog units through the current font, so they scale with it. With
// autoDefault off, focusing a button never makes it the dialog's default button.
QPushButton* MainDialog::addButton(int id, const QString& text, int x, int y, int w, int h) {
    const ui::DialogUnits du(font());
    auto* b = new QPushButton(text, this);
    // button(id) finds the button again by this name.
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    b->setGeometry(du.rect(x, y, w, h));
    return b;
}

// Every widget gets a fixed dialog-unit rectangle; only those registered with m_anchors at the end
// follow a resize.
void MainDialog::buildLayout() {
    const ui::DialogUnits du(font());
    // The layout's size is the default and the smallest; a larger window gives
    // the tab captions and the report the room.
    const QSize defaultSize = du.size(428, 342);
    setMinimumSize(defaultSize);
    resize(defaultSize);
    setSizeGripEnabled(true);
    m_anchors = AnchoredLayout(defaultSize);

    auto label = [this, &du](const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        l->setGeometry(du.rect(x, y, w, h));
        return l;
    };
    label(QStringLiteral("MSR Method:"), 17, 17, 50, 8);
    connect(addButton(OpenId, QStringLiteral("Open"), 14, 33, 84, 14), &QPushButton::clicked, this,
            &MainDialog::openCommand);
    connect(addButton(ClaimId, QStringLiteral("Claim"), 14, 57, 84, 14), &QPushButton::clicked,
            this, &MainDialog::claimCommand);
    connect(addButton(CheckHealthId, QStringLiteral("CheckHealth..."), 14, 82, 84, 14),
            &QPushButton::clicked, this, &MainDialog::checkHealthCommand);
    connect(
        addButton(ClearInputPropertiesId, QStringLiteral("ClearInputProperties"), 14, 107, 84, 14),
        &QPushButton::clicked, this, &MainDialog::clearInputPropertiesCommand);
    connect(addButton(ClearInputId, QStringLiteral("ClearInput"), 14, 133, 84, 14),
            &QPushButton::clicked, this, &MainDialog::clearInputCommand);
    addButton(WriteTracksId, QStringLiteral("WriteTracks"), 14, 159, 84, 14); // does nothing
    connect(addButton(ReleaseId, QStringLiteral("Release"), 14, 184, 84, 14), &QPushButton::clicked,
            this, &MainDialog::releaseCommand);
    connect(addButton(CloseId, QStringLiteral("Close"), 14, 208, 84, 14), &QPushButton::clicked,
            this, &MainDialog::closeCommand);

    QLabel* properties = label(QStringLiteral("MSR Properties:"), 119, 17, 74, 8);
    m_deviceList = new QComboBox(this);
    m_deviceList->setObjectName(QString::number(DeviceListId));
    m_deviceList->setEditable(false);
    m_deviceList->setMaxVisibleItems(12);
    // The rectangle's height is not applied: the closed combo box keeps its natural height and
    // shows up to 12 items when open.
    const QRect listRect = du.rect(249, 16, 173, 151);
    m_deviceList->setGeometry(listRect.x(), listRect.y(), listRect.width(),
                              m_deviceList->sizeHint().height());

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QString::number(TabsId));
    m_tabs->setGeometry(du.rect(119, 33, 303, 190));
    properties->setBuddy(m_tabs);

    QLabel* reportLabel = label(QStringLiteral("Test Report:"), 15, 227, 56, 8);
    m_reportView = new ReportView(this);
    m_reportView->setObjectName(QString::number(ReportId));
    m_reportView->setGeometry(du.rect(6, 239, 416, 71));
    // The view is tied to m_log, which every reportLine and resultLine writes into.
    m_reportView->follow(m_log);
    reportLabel->setBuddy(m_reportView);

    connect(addButton(ClearReportId, QStringLiteral("Clear Report"), 13, 317, 64, 14),
            &QPushButton::clicked, this, &MainDialog::clearReportCommand);
    connect(addButton(SaveReportId, QStringLiteral("Save Report..."), 90, 317, 64, 14),
            &QPushButton::clicked, this, &MainDialog::saveReportCommand);

    // Where the control object sits; it has no face of its own here.
    auto* controlSite = new QLabel(this);
    controlSite->setObjectName(QString::number(ControlId));
    controlSite->setGeometry(du.rect(165, 313, 36, 22));
    // The icon is scaled to the 36 by 22 unit site, but never larger than 32 by 32 pixels.
    controlSite->setPixmap(windowIcon().pixmap(du.size(36, 22).boundedTo(QSize(32, 32))));
    controlSite->setToolTip(QStringLiteral("OPOS MSR control"));

    connect(addButton(ExitId, QStringLiteral("Exit"), 309, 317, 50, 14), &QPushButton::clicked,
            this, &MainDialog::exitCommand);

    using A = AnchoredLayout;
    m_anchors.add(m_deviceList, A::GrowRight);
    m_anchors.add(m_tabs, A::GrowRight);
    m_anchors.add(m_reportView, A::GrowRight | A::GrowDown);
    for (int id : {ClearReportId, SaveReportId})
        m_anchors.add(button(id), A::MoveDown);
    m_anchors.add(controlSite, A::MoveDown);
    m_anchors.add(button(ExitId), A::MoveDown | A::MoveRight);
}

// The base class handles the event first; then each anchored widget is repositioned for the new
// size.
void MainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_anchors.apply(size());
}

void MainDialog::buildPages() {
    // PageSet builds the pages into m_tabs with this dialog as their host. Fields they mark with
    // kGrowsWithWindow are found afterwards and anchored to grow right.
    m_pages = std::make_unique<pages::PageSet>(*this, *m_tabs);
    // The pages widen with the tabs; their long fields with them.
    for (QWidget* field : m_tabs->findChildren<QWidget*>()) {
        if (field->property(pages::kGrowsWithWindow).toBool())
            m_anchors.add(field, AnchoredLayout::GrowRight);
    }
    m_tabs->setCurrentIndex(1);
    // A click on a caption gives the tab row the keyboard, so the arrow keys
    // then walk the pages, as a tab control does on the desktop.
    m_tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
}

// Only direct children are searched, so a widget inside the tabs with the same numeric object name
// is not matched. An unknown id gives null.
QPushButton* MainDialog::button(int id) const {
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void MainDialog::reportLine(const std::string& name, const std::string& text) {
    m_log.reportLine(name, text);
}

void MainDialog::resultLine(const std::string& name, int32_t resultCode, int32_t extendedCode) {
    m_log.resultLine(name, resultCode, extendedCode);
}

// The callback hands switchProperty a full Update pass of the pages, complete with the refresh
// signals.
int32_t MainDialog::propertySwitch(pages::Switch which, int32_t value) {
    return pages::switchProperty(*this, which, value,
                                 [this] { refreshPages(RefreshReason::Update); });
}

// The signals bracket the pass so listeners know whether it is on behalf of an event. The Startup
// pass in the constructor and the Closed pass in closeCommand call m_pages->refresh directly and
// emit neither signal.
void MainDialog::refreshPages(RefreshReason reason) {
    const bool onBehalfOfEvent = pages::forInput(reason);
    emit pageRefreshStarted(onBehalfOfEvent);
    m_pages->refresh(reason);
    emit pageRefreshFinished(onBehalfOfEvent);
}

// Guard for commands that need an open device: when none is open, it tells the tester in a modal
// message and returns false.
bool MainDialog::requireOpened() {
    if (m_session.isOpen())
        return true;
    ui::Prompter::message(this, QString::fromLatin1(kNeedOpen));
    return false;
}

// An index of -1 means no current item; it keeps the name chosen last.
void MainDialog::selectDevice(int index) {
    if (index < 0)
        return;
    const QByteArray entry = m_deviceList->itemData(index).toByteArray();
    // An entry "MSR1 - front reader" gives "MSR1"; an entry with no space gives "Invalid Name".
    m_deviceName = deviceNameFromEntry(entry.toStdString());
}

// On success, the session is marked open first, so openedFlag() is already true for the page code
// called next. Then the refresh timer starts, the tracks to read are synchronized, data events are
// enabled, and two buttons are enabled only when the reader can write tracks.
void MainDialog::openCommand() {
    const int32_t rc = m_msr.Open(m_deviceName);
    if (rc == oc::OPOS_SUCCESS) {
        m_session.opened();
        m_refreshTimer->start();
        m_pages->page<pages::TrackControlPage>()->synchronizeTracksToRead();
        m_msr.SetDataEventEnabled(true);
        reportLine("Open", "Succeeded!");
        const bool lacksTrackWriting = m_pages->lacksTrackWriting();
        button(ClearInputPropertiesId)->setEnabled(!lacksTrackWriting);
        button(WriteTracksId)->setEnabled(!lacksTrackWriting);
        return;
    }
    reportLine("Open", "Failed!");
    // The failure reason comes from ResultCode: OPOSERR and OPOSERREXT by name, larger codes
    // through resultCodeName. Any other code, or a larger one with no name, adds no line.
    const int32_t code = m_msr.GetResultCode();
    if (code == oc::OPOSERR) {
        reportLine("Open", "OPOSERR");
    } else if (code == oc::OPOSERREXT) {
        reportLine("Open", "OPOSERREXT");
    } else if (code > oc::OPOSERR) {
        if (auto name = resultCodeName(code))
            reportLine("Open", std::string(*name));
    }
    ui::Prompter::message(this, QStringLiteral("Open Failed!"));
}

void MainDialog::claimCommand() {
    // Claims with a 100 ms timeout; on failure the code goes to the report through resultLine and
    // the session stays unclaimed.
    const int32_t rc = m_msr.Claim(100);
    if (rc != oc::OPOS_SUCCESS) {
        resultLine("Claim", rc, 0);
        ui::Prompter::message(this, QStringLiteral("Claim Failed!"));
        return;
    }
    m_session.claimed();
    // The pages refresh after the session records the claim, so they see it.
    refreshPages(RefreshReason::Update);
    reportLine("Claim", "Succeeded!");
}

void MainDialog::checkHealthCommand() {
    if (!requireOpened())
        return;
    int32_t level = 0;
    {
        ui::CheckHealthLevelDialog dialog(this);
        if (ui::Prompter::run(dialog) != QDialog::Accepted)
            return;
        level = dialog.selectedLevel();
    }
    const int32_t rc = m_msr.CheckHealth(level);
    refreshPages(RefreshReason::Update);
    // A level with no name, say 7, is reported as "Level = 7".
    const auto levelName = checkHealthLevelName(level);
    reportLine("CheckHealth",
               "Level = " + (levelName ? std::string(*levelName) : std::to_string(level)) +
                   (rc != oc::OPOS_SUCCESS ? "\tFailed!" : "\tSucceeded!"));
    resultLine("CheckHealth", rc, 0);
    const int32_t code = m_msr.GetResultCode();
    // Success is shown as " OPOS_SUCCESS" with its leading space; any other code as a bare decimal
    // number.
    reportLine("ResultCode",
               code == oc::OPOS_SUCCESS ? std::string(" OPOS_SUCCESS") : std::to_string(code));
}

void MainDialog::clearInputPropertiesCommand() {
    if (!requireOpened())
        return;
    const int32_t rc = m_msr.ClearInputProperties();
    // The Input reason marks the refresh signals as being on behalf of an event.
    refreshPages(RefreshReason::Input);
    resultLine("ClearInputProperties", rc, 0);
}

void MainDialog::clearInputCommand() {
    if (!requireOpened())
        return;
    const int32_t rc = m_msr.ClearInput();
    refreshPages(RefreshReason::Input);
    resultLine("ClearInput", rc, 0);
}

// The pages refresh with the Release reason before the result is examined. Only success clears the
// claim in the session; NOTCLAIMED is only reported, and any other failure also prompts the
// tester.
void MainDialog::releaseCommand() {
    if (!requireOpened())
        return;
    reportLine("OnBtnMsrRelease", "----To release.");
    const int32_t rc = m_msr.Release();
    refreshPages(RefreshReason::Release);
    if (rc == oc::OPOS_SUCCESS) {
        m_session.released();
        reportLine("Release", "Succeeded!");
    } else if (rc == oc::OPOS_E_NOTCLAIMED) {
        resultLine("Release", rc, 0);
    } else {
        ui::Prompter::message(
            this, QStringLiteral(
                      "Could not Release the exclusive right of the device. Some error occurs! "));
        reportLine("Release", "Failed!");
    }
}

// The device is disabled and any claim released first, reusing releaseCommand with its own report
// lines and prompts. The Close result then decides whether the session closes and the refresh
// timer stops.
void MainDialog::closeCommand() {
    if (!requireOpened())
        return;
    reportLine("Close", "...");
    m_msr.SetDeviceEnabled(false);
    reportLine("Close", "Set DeviceEnabled to FALSE;");
    reportLine("Close", "Release...");
    // Release is attempted only when the session holds a claim, so closing an unclaimed device
    // adds nothing after "Release...".
    if (m_session.isClaimed())
        releaseCommand();
    const int32_t rc = m_msr.Close();
    // On failure, the session stays open and the refresh timer keeps running.
    if (rc != oc::OPOS_SUCCESS) {
        ui::Prompter::message(this,
                              QStringLiteral("Could not close the device. Some error occurs!"));
        refreshPages(RefreshReason::Input);
        reportLine("Close", "Failed!");
        return;
    }
    m_session.closed();
    m_pages->refresh(RefreshReason::Closed);
    m_refreshTimer->stop();
    reportLine("Close", "Succeeded!");
}

// An open device is closed first, so a claim is released. Then the dialog ends and the Calls
// window, a separate top-level window, is closed as well.
void MainDialog::exitCommand() {
    if (m_session.isOpen())
        closeCommand();
    QDialog::done(QDialog::Rejected);
    if (m_callsWindow)
        m_callsWindow->close();
}

// Escape is swallowed by the filter, so this is reached mainly through the title bar's close
// button. That path then runs exitCommand just like the Exit button.
void MainDialog::reject() {
    exitCommand();
}

void MainDialog::clearReportCommand() {
    m_log.clear();
}

// A cancelled save dialog gives no path and does nothing; a non-empty error from the log is shown
// together with the path.
void MainDialog::saveReportCommand() {
    const auto path = ui::Prompter::saveFileName(
        this, ui::SaveFileRequest::textFile(QStringLiteral("TestKorvane")));
    if (!path)
        return;
    const QString error = m_log.save(*path);
    if (!error.isEmpty()) {
        ui::Prompter::message(
            this, QStringLiteral("The report could not be saved to \"%1\".\n%2").arg(*path, error),
            ui::MessageIcon::Error);
    }
}

void MainDialog::callsCommand() {
    // The window is made once and kept until the destructor; later calls only show, raise and
    // activate it again.
    if (!m_callsWindow) {
        m_callsWindow = std::make_unique<CallsWindow>(m_trace);
        m_callsWindow->setWindowIcon(windowIcon());
        // It may shrink to half its size rather than hide the buttons of the
        // console or of a reader's window.
        ui::placeBeside(*m_callsWindow, this, m_callsWindow->size() / 2);
    }
    m_callsWindow->show();
    m_callsWindow->raise();
    m_callsWindow->activateWindow();
}

void MainDialog::readerWindowCommand() {
    // Does nothing until setReaderWindowShower has been called.
    if (m_showReaderWindow)
        m_showReaderWindow();
}

// Runs at most once, whether called directly or from the first paint. Configuration problems come
// first, then the device-list advice when no entry was read, which includes -1 for an unreadable
// file.
void MainDialog::showStartupMessages() {
    if (m_startupMessagesShown)
        return;
    m_startupMessagesShown = true;
    if (!m_startupProblems.isEmpty())
        ui::Prompter::message(this, startupProblemsText(m_startupProblems),
                              ui::MessageIcon::Exclamation);
    if (m_deviceCount < 1) {
        // The folder is the file's absolute location, so a relative name such as the default
        // Names.xml resolves against the working folder.
        const QString folder = QFileInfo(m_deviceListFile).absolutePath();
        ui::Prompter::message(
            this,
            QStringLiteral("Unable to get device names from file \"%1\".").arg(m_deviceListFile),
            ui::MessageIcon::Exclamation,
            deviceListAdvice(m_deviceCount, m_deviceListProblem, folder,
                             installedSampleDeviceList()));
    }
}

void MainDialog::aboutCommand() {
    ui::AboutBox about(this);
    ui::Prompter::run(about);
}

// A periodic Update pass every kRefreshPeriodMs (3 s), only while a device is open.
void MainDialog::refreshTick() {
    if (m_session.isOpen())
        refreshPages(RefreshReason::Update);
}

void MainDialog::versionWatchTick() {
    // The timer stops itself first, so the check runs once even though the message box below runs
    // a nested loop in which the 50 ms timer could fire again.
    m_versionTimer->stop();
    repaint(); // fully drawn before a message box covers it
    const int32_t version = m_msr.GetDeviceControlVersion();
    // A reported version of 1012000 is below 1013000 and brings up the warning; the text names the
    // required version literally.
    if (version < kRequiredControlVersion) {
        ui::Prompter::message(
            this,
            QStringLiteral("The old DeviceControl Version %1 was found.\nHowever, the version "
                           "1013000 or above is requested.\n\n(WARNING:)\nThe old version "
                           "will cause some functions error.")
                .arg(version));
    }
}

// Only the first paint schedules the start-up messages and starts the version timer; m_firstPaint
// keeps later paints from repeating either.
void MainDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_firstPaint) {
        m_firstPaint = false;
        // A turn later the console is on the screen: its start-up messages
        // are centred on it and come before it can be used.
        QTimer::singleShot(0, this, &MainDialog::showStartupMessages);
        m_versionTimer->start();
    }
}

} // namespace korvane::console
