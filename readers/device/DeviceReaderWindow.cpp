#include "DeviceReaderWindow.h"

#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "HealthCheckDialog.h"
#include "Prompter.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::readers {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// What the reader holds the device as: a keyboard is grabbed, a port locked.
QString heldText(const DeviceSource& reader) {
    if (reader.isReplayOnly())
        return reader.isUnplugged()
                   ? DeviceReaderWindow::tr("unplugged: nothing it sends arrives")
                   : DeviceReaderWindow::tr("no hardware: fed by recordings only");
    if (reader.isHeld())
        return qs(reader.kind().heldText());
    return DeviceReaderWindow::tr("not held (held from Claim to Release)");
}

} // namespace

DeviceReaderWindow::DeviceReaderWindow(DeviceReaders& readers)
    : ReaderWindow(readers), m_readers(readers) {
    setWindowTitle(tr("Card reader"));
    auto* layout = new QVBoxLayout(this);

    auto* info = new QFormLayout;
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_reader = label("reader");
    m_device = label("device");
    m_held = label("held");
    m_state = label("state");
    m_state->setWordWrap(true);
    m_problem = label("problem");
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    info->addRow(tr("Reader:"), m_reader);
    info->addRow(tr("Device:"), m_device);
    info->addRow(tr("Held:"), m_held);
    info->addRow(tr("State:"), m_state);
    info->addRow(QString(), m_problem);
    m_notice = label("notice");
    m_notice->setWordWrap(true);
    m_notice->setVisible(false);
    info->addRow(QString(), m_notice);
    layout->addLayout(info);

    auto* rawLabel = new QLabel(tr("&Last swipe as received:"), this);
    m_raw = new QPlainTextEdit(this);
    m_raw->setObjectName(QStringLiteral("raw"));
    m_raw->setReadOnly(true);
    m_raw->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Card data has no words: lines are filled to the edge, not broken at a '/'.
    m_raw->setWordWrapMode(QTextOption::WrapAnywhere);
    m_raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_raw->setMinimumHeight(90);
    // Wide enough for a whole track 2 and most of a track 1 on a line; the
    // window is sized to its contents when it is placed.
    m_raw->setMinimumWidth(
        QFontMetrics(m_raw->font()).horizontalAdvance(QString(64, QLatin1Char('0'))));
    rawLabel->setBuddy(m_raw);
    layout->addWidget(rawLabel);
    layout->addWidget(m_raw, 1);

    auto* buttons = new QHBoxLayout;
    m_play = new QPushButton(tr("&Play recording..."), this);
    m_play->setObjectName(QStringLiteral("play"));
    m_record = new QPushButton(tr("&Record"), this);
    m_record->setObjectName(QStringLiteral("record"));
    m_record->setCheckable(true);
    m_cable = new QPushButton(tr("&Unplug"), this);
    m_cable->setObjectName(QStringLiteral("cable"));
    m_cable->setCheckable(true);
    buttons->addWidget(m_play);
    buttons->addWidget(m_record);
    buttons->addWidget(m_cable);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    // Two lines kept free, so that a message with a long path does not move
    // the buttons above it while the tester reaches for them.
    m_message->setMinimumHeight(2 * m_message->fontMetrics().lineSpacing());
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_message);

    connect(m_play, &QPushButton::clicked, this, &DeviceReaderWindow::playRecording);
    connect(m_record, &QPushButton::toggled, this, &DeviceReaderWindow::toggleRecording);
    connect(m_cable, &QPushButton::toggled, this, &DeviceReaderWindow::toggleCable);
}

QString DeviceReaderWindow::lastMessage() const {
    return m_message->text();
}

void DeviceReaderWindow::readerOpened() {
    const DeviceSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    m_reader->setText(
        tr("%1 (%2, %3)")
            .arg(qs(reader->name()), qs(reader->kind().name()), qs(reader->entry().device)));
    m_raw->clear();
    m_message->clear();
    refresh();
    appear();
}

void DeviceReaderWindow::readerClosed() {
    const QSignalBlocker blocker(m_record);
    m_record->setChecked(false);
    hide();
}

void DeviceReaderWindow::refresh() {
    const DeviceSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    if (reader->isReplayOnly())
        m_device->setText(tr("replay"));
    else if (reader->deviceNode().empty())
        m_device->setText(tr("not found yet"));
    else
        m_device->setText(qs(reader->deviceNode()));
    m_held->setText(heldText(*reader));
    m_state->setText(qs(reader->stateText()));
    m_problem->setText(qs(reader->deviceProblem()));
    m_problem->setVisible(!reader->deviceProblem().empty());
    m_notice->setText(qs(reader->notice()));
    m_notice->setVisible(!reader->notice().empty());
    QString raw = qs(reader->lastRawText());
    if (!reader->lastReadProblem().empty())
        raw += (raw.isEmpty() ? QString() : QStringLiteral("\n")) +
               tr("(%1)").arg(qs(reader->lastReadProblem()));
    if (m_raw->toPlainText() != raw)
        m_raw->setPlainText(raw);
    m_play->setEnabled(!reader->isReplaying());
    const QSignalBlocker blocker(m_record);
    m_record->setChecked(reader->isRecording());
    m_cable->setVisible(reader->isReplayOnly());
    const QSignalBlocker cableBlocker(m_cable);
    m_cable->setChecked(reader->isUnplugged());
    m_cable->setText(reader->isUnplugged() ? tr("&Plug in") : tr("&Unplug"));
}

void DeviceReaderWindow::toggleCable(bool unplugged) {
    DeviceSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    if (unplugged ? reader->unplug() : reader->plug())
        say(unplugged ? tr("Unplugged: the reader is gone until it is plugged in.")
                      : tr("Plugged in."));
    refresh();
}

void DeviceReaderWindow::say(const QString& text) {
    m_message->setText(text);
}

void DeviceReaderWindow::playRecording() {
    DeviceSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    const QString suffix = qs(reader->kind().recordingFormat().suffix());
    const std::optional<QString> path =
        ui::Prompter::openFileName(this, tr("Recordings (*%1);;All files (*)").arg(suffix));
    if (!path)
        return;
    std::string error;
    const QString name = *path;
    QPointer<DeviceReaderWindow> self(this);
    if (!reader->replay(QFile::encodeName(name).toStdString(), error, [self, name] {
            if (self)
                self->say(tr("Played %1.").arg(name));
        })) {
        say(qs(error));
        return;
    }
    if (reader->isReplaying())
        say(tr("Playing %1...").arg(name));
}

void DeviceReaderWindow::toggleRecording(bool on) {
    DeviceSource* reader = m_readers.current();
    if (reader == nullptr)
        return;
    if (!on) {
        const std::string failed = reader->stopRecording();
        say(failed.empty() ? tr("Recording stopped.") : qs(failed));
        return;
    }
    const QString suffix = qs(reader->kind().recordingFormat().suffix()).mid(1);
    ui::SaveFileRequest request{qs(reader->name()), suffix, tr("Recordings (*.%1)").arg(suffix),
                                true, QString::fromLatin1(kKeepCardDataText)};
    bool keepCardData = false;
    const std::optional<QString> path = ui::Prompter::saveFileName(this, request, &keepCardData);
    std::string error;
    if (!path ||
        !reader->startRecording(QFile::encodeName(*path).toStdString(), error, keepCardData)) {
        if (path)
            say(qs(error));
        const QSignalBlocker blocker(m_record);
        m_record->setChecked(false);
        return;
    }
    say(tr("Recording what the reader sends to %1 (%2).")
            .arg(*path, keepCardData || reader->keepsCardData() ? tr("full card data kept")
                                                                : tr("card data masked")));
}

DeviceReaderWindow* installDeviceReaderWindow(DeviceReaders& readers) {
    installInteractiveHealthCheck(readers);
    return installReaderWindow<DeviceReaderWindow>(readers);
}

} // namespace korvane::readers
