#pragma once
// The console's only top-level window: device commands, the eight property
// pages, the test report, the control's events, the property switches and
// the two timers.

#include "AnchoredLayout.h"
#include "COPOSMSR1.h"
#include "MsrEventSink.h"
#include "PageHost.h"
#include "ReportLog.h"

#include <QDialog>

#include <cstdint>
#include <deque>
#include <string>

class QAction;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTimer;

namespace korvane::pages {
class AuthenticationPage;
class CardDataPage;
class ControlPage;
class DescriptionPage;
class EncryptionPage;
class ParsedDataPage;
class TrackControlPage;
class TrackDataPage;
} // namespace korvane::pages

namespace korvane::console {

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

    // PageHost
    control::COPOSMSR1& control() override { return m_msr; }
    QWidget* hostWidget() override { return this; }
    void reportLine(const std::string& name, const std::string& text) override;
    void resultLine(const std::string& name, int32_t resultCode, int32_t extendedCode) override;
    int32_t propertySwitch(pages::Switch which, int32_t value) override;
    bool openedFlag() const override { return m_opened; }
    bool claimedFlag() const override { return m_claimed; }
    bool eventRefreshFlag() const override { return m_eventRefresh; }
    bool releasedFlag() const override { return m_released; }
    void clearReleasedFlag() override { m_released = false; }

    // Brings every page up to date, in the fixed order; onBehalfOfEvent raises
    // the event-refresh flag for its duration.
    void refreshPages(bool onBehalfOfEvent);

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

    // The report's exact bytes and its store.
    const std::string& reportText() const { return m_log.text(); }
    ReportLog& reportLog() { return m_log; }
    ReportView* reportView() const { return m_reportView; }

    const std::string& deviceName() const { return m_deviceName; }
    QComboBox* deviceList() const { return m_deviceList; }
    QTabWidget* tabWidget() const { return m_tabs; }
    QPushButton* button(int id) const;
    QTimer* refreshTimer() const { return m_refreshTimer; }
    QTimer* versionWatchTimer() const { return m_versionTimer; }

    pages::DescriptionPage* descriptionPage() const { return m_description; }
    pages::ControlPage* controlPage() const { return m_controlPage; }
    pages::TrackControlPage* trackControlPage() const { return m_trackControl; }
    pages::TrackDataPage* trackDataPage() const { return m_trackData; }
    pages::ParsedDataPage* parsedDataPage() const { return m_parsedData; }
    pages::CardDataPage* cardDataPage() const { return m_cardData; }
    pages::EncryptionPage* encryptionPage() const { return m_encryption; }
    pages::AuthenticationPage* authenticationPage() const { return m_authentication; }

    // The reader behind the events, as the control calls them.
    void onDataEvent(int32_t status);
    void onErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                      int32_t& errorResponse);
    void onStatusUpdateEvent(int32_t status);
    void onDirectIOEvent(int32_t eventNumber, int32_t& ioData, std::string& text);

signals:
    void pageRefreshStarted(bool onBehalfOfEvent);
    void pageRefreshFinished(bool onBehalfOfEvent);

public slots:
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // An event that arrived while it could not be handled at once.
    struct PendingEvent {
        control::DispId id = 0;
        int32_t a = 0, b = 0, c = 0, d = 0;
        std::string text;
    };

    void buildLayout();
    void buildPages();
    QPushButton* addButton(int id, const QString& text, int x, int y, int w, int h);
    void selectDevice(int index);
    bool requireOpened();

    void handleDataEvent(int32_t status);
    // askTester false: the control already has its answer (a deferred event).
    void handleErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                          int32_t& errorResponse, bool askTester);
    void handleStatusUpdateEvent(int32_t status);
    void handleDirectIOEvent(int32_t eventNumber);
    bool deferEvent(const PendingEvent& event);
    void dispatchPending(PendingEvent& event);
    void drainPendingEvents();

    void refreshTick();
    void versionWatchTick();

    control::COPOSMSR1 m_msr;
    AnchoredLayout m_anchors{QSize()};
    control::MsrEventSink m_sink;
    ReportLog m_log;

    ReportView* m_reportView = nullptr;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_deviceList = nullptr;
    QAction* m_aboutAction = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_versionTimer = nullptr;

    pages::DescriptionPage* m_description = nullptr;
    pages::ControlPage* m_controlPage = nullptr;
    pages::TrackControlPage* m_trackControl = nullptr;
    pages::TrackDataPage* m_trackData = nullptr;
    pages::ParsedDataPage* m_parsedData = nullptr;
    pages::CardDataPage* m_cardData = nullptr;
    pages::EncryptionPage* m_encryption = nullptr;
    pages::AuthenticationPage* m_authentication = nullptr;

    bool m_claimed = false;
    bool m_opened = false;
    bool m_firstPaint = true;
    bool m_eventRefresh = false;
    bool m_released = false;
    std::string m_deviceName;

    std::deque<PendingEvent> m_pending;
    bool m_errorDialogOpen = false;
    bool m_draining = false;
    bool m_drainScheduled = false;
};

} // namespace korvane::console
