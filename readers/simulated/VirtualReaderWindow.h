#pragma once
// The virtual reader: a top-level window of its own (not part of the main
// dialog), shown while a simulated reader is open. The tester swipes cards of
// the deck, makes bad swipes and raises status-update and DirectIO events.

#include "ReaderWindow.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korvane::readers {

class SimulatedReaders;

class VirtualReaderWindow : public ReaderWindow {
    Q_OBJECT
public:
    explicit VirtualReaderWindow(SimulatedReaders& readers);

    // The outcome of the tester's last action, as shown at the bottom.
    QString lastMessage() const;

private:
    void readerOpened() override;
    void readerClosed() override;
    void refresh() override;
    void swipe();
    void badSwipe();
    void raiseStatusUpdate();
    void raiseDirectIO();
    void say(const QString& text);

    SimulatedReaders& m_readers;
    QLabel* m_reader;
    QLabel* m_state;
    QLabel* m_ksn;
    QLabel* m_problems;
    QComboBox* m_cards;
    QPushButton* m_swipe;
    std::array<QComboBox*, 4> m_trackErrors{};
    QPushButton* m_badSwipe;
    QComboBox* m_status;
    QPushButton* m_raiseStatus;
    QSpinBox* m_ioNumber;
    QSpinBox* m_ioData;
    QLineEdit* m_ioText;
    QPushButton* m_raiseIo;
    QLabel* m_message;
};

// Called once at start-up: a virtual reader window appears whenever a
// simulated reader is open. The window lives as long as the readers.
VirtualReaderWindow* installVirtualReaderWindow(SimulatedReaders& readers);

} // namespace korvane::readers
