#pragma once
// The reader window of a real reader, shown while one is open: which device
// node it uses and whether it holds it, what the reader sent for the last
// swipe as received, and the tester's tools for bug reports: play a recording
// into the reader, and record what the reader sends. A reader fed by
// recordings can be unplugged and plugged back.

#include "ReaderWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvane::readers {

class DeviceReaders;

class DeviceReaderWindow : public ReaderWindow {
    Q_OBJECT
public:
    explicit DeviceReaderWindow(DeviceReaders& readers);

    // The record dialog's check box: the recording keeps card data in clear.
    static constexpr const char* kKeepCardDataText = "Keep full card data";

    // The outcome of the tester's last action, as shown at the bottom.
    QString lastMessage() const;

private:
    void readerOpened() override;
    void readerClosed() override;
    void refresh() override;
    void playRecording();
    void toggleRecording(bool on);
    void toggleCable(bool unplugged);
    void say(const QString& text);

    DeviceReaders& m_readers;
    QLabel* m_reader;
    QLabel* m_device;
    QLabel* m_held;
    QLabel* m_state;
    QLabel* m_problem;
    QLabel* m_notice;
    QPlainTextEdit* m_raw;
    QPushButton* m_play;
    QPushButton* m_record;
    QPushButton* m_cable; // unplug and plug a reader fed by recordings
    QLabel* m_message;
};

// Called once at start-up: a reader window appears whenever a real reader is
// open. The window lives as long as the readers.
DeviceReaderWindow* installDeviceReaderWindow(DeviceReaders& readers);

} // namespace korvane::readers
