#pragma once
// The interactive CheckHealth of a real reader: the stand-in's own dialog,
// modal while the check runs, asks the tester to swipe a card within a time
// and ends with what was read, at the time limit, or with Cancel. The swipe
// goes to the check, not to the application. A reader fed by recordings is
// fed from here (Play recording...) or from its reader window.

#include "ReaderSource.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace korvane::readers {

class DeviceReaders;
class DeviceSource;

inline constexpr const char* kHealthCheckDialogTitle = "Interactive Check Health";

// What a swipe came to, for CheckHealthText: "card read: track 1 47
// characters, track 2 28 characters" or why not (resultCode not 0).
HealthReport describeCheckSwipe(const CardRead& read, const std::string& problem);

class HealthCheckDialog : public QDialog {
    Q_OBJECT
public:
    HealthCheckDialog(DeviceSource& reader, int seconds, QWidget* parent = nullptr);
    ~HealthCheckDialog() override;

    // The outcome; cancelled until the dialog ends otherwise.
    const HealthReport& report() const { return m_report; }

private:
    void tick();
    void swiped(const CardRead& read);
    void play();
    void finish(HealthReport report, int result);

    DeviceSource& m_reader;
    int m_secondsLeft;
    int m_seconds;
    QLabel* m_countdown;
    QLabel* m_status;
    QPushButton* m_play;
    QTimer m_timer;
    HealthReport m_report;
};

// Runs the dialog through the dialog seam (tests and scripts answer it).
HealthReport runInteractiveHealthCheck(DeviceSource& reader, int seconds);

// The readers opened from now on ask the tester through this dialog.
void installInteractiveHealthCheck(DeviceReaders& readers, int seconds = 15);

} // namespace korvane::readers
