#pragma once
// The console's only top-level window: device commands, the eight property
// pages, the test report, the control's events, the property switches and
// the two timers.

#include "AnchoredLayout.h"
#include "COPOSMSR1.h"
#include "CallTrace.h"
#include "EventDeferral.h"
#include "MsrEventSink.h"
#include "PageHost.h"
#include "PageSet.h"
#include "ReportLog.h"
#include "Session.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTimer;

namespace korvane::console {

class CallsWindow;
class ReportView;

class MainDialog : public QDialog, public pages::PageHost {
    Q_OBJECT
public:
    // Widget identifiers, also each widget's object name in decimal.
    enum Id {
        ExitId = 2,
        OpenId = 1000,
        ClaimId = 1001,
        CheckHealthId = 1002,
        ClearInputId = 1003,
        ReleaseId = 1005,
        CloseId = 1006,
        TabsId = 1007,
        ClearInputPropertiesId = 1008,
        ReportId = 1009,
        ClearReportId = 1048,
        SaveReportId = 1049,
        WriteTracksId = 1184,
        DeviceListId = 1197,
        ControlId = 1223,
    };
    // Timer identifiers, also the timers' object names.
    static constexpr int kVersionWatchTimer = 3;
    static constexpr int kRefreshTimer = 10;
    static constexpr int kRefreshPeriodMs = 3000;
    static constexpr int kVersionWatchDelayMs = 50;
    static constexpr int32_t kRequiredControlVersion = 1013000;

    // The control object is not owned; it must outlive the dialog. The device
    // list is read from deviceListFile (relative names from the working folder).
    explicit MainDialog(control::ControlObject* controlObject, QWidget* parent = nullptr,
                        const QString& deviceListFile = QStringLiteral("Names.xml"));
    ~MainDialog() override;

    control::COPOSMSR1& control() override { return m_msr; }
    bool openedFlag() const override { return m_session.isOpen(); }
    bool claimedFlag() const { return m_session.isClaimed(); }

    // Device commands, as their buttons run them.
    void openCommand();
    void claimCommand();
    void checkHealthCommand();
    void clearInputPropertiesCommand();
    void clearInputCommand();
    void releaseCommand();
    void closeCommand();
    void exitCommand();
    void clearReportCommand();
    void saveReportCommand();
    void aboutCommand();
    // Shows the Calls window (made on first use), in front.
    void callsCommand();
    // Shows the open reader's own window again, in front (it may have been closed).
    void readerWindowCommand();
    // Who shows the open reader's window: set where the readers are assembled.
    void setReaderWindowShower(std::function<void()> show) { m_showReaderWindow = std::move(show); }

    // Problems found in the readers' configuration ("file:line: what"), shown
    // with the start-up messages. Set before the dialog is shown.
    void setStartupProblems(const QStringList& problems) { m_startupProblems = problems; }
    // The start-up messages (configuration problems, an empty device list),
    // once, modal to the console: called once the console is on the screen,
    // so that the boxes are centred on it (the first paint does it too).
    void showStartupMessages();
    CallsWindow* callsWindow() const { return m_callsWindow.get(); }

    // The report's exact bytes and its store.
    const std::string& reportText() const { return m_log.text(); }
    ReportLog& reportLog() { return m_log; }
    ReportView* reportView() const { return m_reportView; }

    // Every call through the binding and every event, while somebody holds it.
    control::CallTrace& callTrace() { return m_trace; }

    const std::string& deviceName() const { return m_deviceName; }
    QComboBox* deviceList() const { return m_deviceList; }
    QTabWidget* tabWidget() const { return m_tabs; }
    QPushButton* button(int id) const;
    QTimer* refreshTimer() const { return m_refreshTimer; }
    QTimer* versionWatchTimer() const { return m_versionTimer; }

    // The pages, in tab order, and the order they refresh in.
    const pages::PageSet& pages() const { return *m_pages; }

signals:
    // Around every full page refresh; onBehalfOfEvent for input and Release.
    void pageRefreshStarted(bool onBehalfOfEvent);
    void pageRefreshFinished(bool onBehalfOfEvent);

public slots:
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // PageHost, for the pages.
    QWidget* hostWidget() override { return this; }
    void reportLine(const std::string& name, const std::string& text) override;
    void resultLine(const std::string& name, int32_t resultCode, int32_t extendedCode) override;
    int32_t propertySwitch(pages::Switch which, int32_t value) override;

    // A full pass for reason, between the refresh signals.
    void refreshPages(pages::RefreshReason reason);

    void buildLayout();
    void buildPages();
    QPushButton* addButton(int id, const QString& text, int x, int y, int w, int h);
    void selectDevice(int index);
    bool requireOpened();

    // The reader behind the events, as the control calls them.
    void onDataEvent(int32_t status);
    void onErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                      int32_t& errorResponse);
    void onStatusUpdateEvent(int32_t status);
    void onDirectIOEvent(int32_t eventNumber, int32_t& ioData, std::string& text);

    void handleDataEvent(int32_t status);
    // askTester false: the control already has its answer (a deferred event).
    void handleErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                          int32_t& errorResponse, bool askTester);
    void handleStatusUpdateEvent(int32_t status);
    void handleDirectIOEvent(int32_t eventNumber);
    void handleWaitingEvent(EventDeferral::Event& event);

    void refreshTick();
    void versionWatchTick();

    control::CallTrace m_trace;
    control::COPOSMSR1 m_msr;
    AnchoredLayout m_anchors{QSize()};
    control::MsrEventSink m_sink;
    ReportLog m_log;

    ReportView* m_reportView = nullptr;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_deviceList = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_callsAction = nullptr;
    QAction* m_readerWindowAction = nullptr;
    std::function<void()> m_showReaderWindow;
    QStringList m_startupProblems;
    // The device list's start-up message: shown when the list stayed empty.
    int m_deviceCount = 0;
    std::string m_deviceListProblem;
    QString m_deviceListFile;
    bool m_startupMessagesShown = false;
    // A window of its own, not a child: no modal dialog of the console blocks it.
    std::unique_ptr<CallsWindow> m_callsWindow;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_versionTimer = nullptr;

    std::unique_ptr<pages::PageSet> m_pages;

    Session m_session;
    bool m_firstPaint = true;
    std::string m_deviceName;
    EventDeferral m_events;
};

// The start-up message about the readers' configuration: its first problems,
// and where to read the rest when there are many.
QString startupProblemsText(const QStringList& problems);

} // namespace korvane::console
