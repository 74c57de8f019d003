#include "VirtualReaderWindow.h"

#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace korvane::readers {

namespace {
const TrackError kErrorChoices[] = {TrackError::None, TrackError::Start, TrackError::End,
                                    TrackError::Parity, TrackError::Lrc};
const char* const kErrorNames[] = {"none", "start sentinel", "end sentinel", "parity", "LRC"};
const char* const kStatusNames[] = {"2001 power online", "2002 power off", "2003 power offline",
                                    "2004 power off/offline"};
} // namespace

VirtualReaderWindow::VirtualReaderWindow(SimulatedReaders& readers)
    : ReaderWindow(readers), m_readers(readers) {
    setWindowTitle(tr("Virtual card reader"));
    auto* layout = new QVBoxLayout(this);

    auto* info = new QFormLayout;
    m_reader = new QLabel(this);
    m_reader->setObjectName(QStringLiteral("reader"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->setWordWrap(true);
    m_ksn = new QLabel(this);
    m_ksn->setObjectName(QStringLiteral("ksn"));
    m_ksn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addRow(tr("Reader:"), m_reader);
    info->addRow(tr("State:"), m_state);
    info->addRow(tr("KSN:"), m_ksn);
    layout->addLayout(info);

    auto* cardRow = new QHBoxLayout;
    m_cards = new QComboBox(this);
    m_cards->setObjectName(QStringLiteral("cards"));
    m_swipe = new QPushButton(tr("&Swipe"), this);
    m_swipe->setObjectName(QStringLiteral("swipe"));
    auto* cardLabel = new QLabel(tr("&Card:"), this);
    cardLabel->setBuddy(m_cards);
    cardRow->addWidget(cardLabel);
    cardRow->addWidget(m_cards, 1);
    cardRow->addWidget(m_swipe);
    layout->addLayout(cardRow);

    auto* bad = new QGroupBox(tr("Bad swipe of the chosen card"), this);
    auto* badLayout = new QFormLayout(bad);
    for (size_t t = 0; t < m_trackErrors.size(); ++t) {
        auto* box = new QComboBox(bad);
        box->setObjectName(QStringLiteral("trackError%1").arg(t + 1));
        for (const char* name : kErrorNames)
            box->addItem(tr(name));
        m_trackErrors[t] = box;
        badLayout->addRow(tr("Track %1 error:").arg(t + 1), box);
    }
    m_badSwipe = new QPushButton(tr("&Bad swipe"), bad);
    m_badSwipe->setObjectName(QStringLiteral("badSwipe"));
    badLayout->addRow(m_badSwipe);
    layout->addWidget(bad);

    auto* events = new QGroupBox(tr("Events"), this);
    auto* eventLayout = new QFormLayout(events);
    m_status = new QComboBox(events);
    m_status->setObjectName(QStringLiteral("statusCode"));
    for (const char* name : kStatusNames)
        m_status->addItem(tr(name));
    m_raiseStatus = new QPushButton(tr("Raise s&tatus update"), events);
    m_raiseStatus->setObjectName(QStringLiteral("raiseStatus"));
    eventLayout->addRow(tr("Status:"), m_status);
    eventLayout->addRow(m_raiseStatus);
    m_ioNumber = new QSpinBox(events);
    m_ioNumber->setObjectName(QStringLiteral("directIoNumber"));
    m_ioData = new QSpinBox(events);
    m_ioData->setObjectName(QStringLiteral("directIoData"));
    for (QSpinBox* box : {m_ioNumber, m_ioData})
        box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    m_ioText = new QLineEdit(events);
    m_ioText->setObjectName(QStringLiteral("directIoText"));
    m_raiseIo = new QPushButton(tr("Raise &DirectIO"), events);
    m_raiseIo->setObjectName(QStringLiteral("raiseDirectIO"));
    eventLayout->addRow(tr("DirectIO event number:"), m_ioNumber);
    eventLayout->addRow(tr("DirectIO data:"), m_ioData);
    eventLayout->addRow(tr("DirectIO string:"), m_ioText);
    eventLayout->addRow(m_raiseIo);
    layout->addWidget(events);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    // Room for the longest reply kept free, so that a reply does not move the
    // rows above it while the tester reaches for them.
    m_message->setMinimumHeight(3 * m_message->fontMetrics().lineSpacing());
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_message);
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("configurationProblems"));
    m_problems->setWordWrap(true);
    QStringList problems;
    for (const auto& p : readers.catalog().messages)
        problems << QString::fromStdString(p);
    m_problems->setText(problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    layout->addWidget(m_problems);

    connect(m_swipe, &QPushButton::clicked, this, &VirtualReaderWindow::swipe);
    connect(m_badSwipe, &QPushButton::clicked, this, &VirtualReaderWindow::badSwipe);
    connect(m_raiseStatus, &QPushButton::clicked, this, &VirtualReaderWindow::raiseStatusUpdate);
    connect(m_raiseIo, &QPushButton::clicked, this, &VirtualReaderWindow::raiseDirectIO);
}

QString VirtualReaderWindow::lastMessage() const {
    return m_message->text();
}

void VirtualReaderWindow::readerOpened() {
    SimulatedSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    m_reader->setText(QString::fromStdString(reader->name()));
    m_cards->clear();
    for (const auto& name : reader->cardNames())
        m_cards->addItem(QString::fromStdString(name));
    m_message->clear();
    refresh();
    appear();
}

void VirtualReaderWindow::readerClosed() {
    m_cards->clear();
    hide();
}

void VirtualReaderWindow::refresh() {
    SimulatedSource* reader = m_readers.current();
    m_state->setText(QString::fromStdString(reader ? reader->stateText() : std::string("CLOSED")));
    const bool secure = reader && reader->isSecure();
    m_ksn->setText(secure ? QString::fromStdString(reader->currentKsn()) : tr("(plain reader)"));
}

void VirtualReaderWindow::say(const QString& text) {
    m_message->setText(text);
}

void VirtualReaderWindow::swipe() {
    if (SimulatedSource* reader = m_readers.current())
        say(QString::fromUtf8(swipeOutcomeText(reader->swipe(m_cards->currentIndex()))));
}

void VirtualReaderWindow::badSwipe() {
    SimulatedSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    TrackErrors errors;
    for (size_t t = 0; t < m_trackErrors.size(); ++t)
        errors.tracks[t] = kErrorChoices[std::max(0, m_trackErrors[t]->currentIndex())];
    say(QString::fromUtf8(swipeOutcomeText(reader->badSwipe(errors, m_cards->currentIndex()))));
}

void VirtualReaderWindow::raiseStatusUpdate() {
    SimulatedSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    const int32_t code = 2001 + std::max(0, m_status->currentIndex());
    const QString why = QString::fromStdString(reader->statusRefusal(code));
    say(reader->raiseStatusUpdate(code) ? tr("status update %1 raised").arg(code)
                                        : tr("not raised: %1").arg(why));
}

void VirtualReaderWindow::raiseDirectIO() {
    SimulatedSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    const bool ok = reader->raiseDirectIO(m_ioNumber->value(), m_ioData->value(),
                                          m_ioText->text().toStdString());
    say(ok ? tr("DirectIO event %1 raised").arg(m_ioNumber->value())
           : tr("not raised: the device is not enabled"));
}

VirtualReaderWindow* installVirtualReaderWindow(SimulatedReaders& readers) {
    return installReaderWindow<VirtualReaderWindow>(readers);
}

} // namespace korvane::readers
