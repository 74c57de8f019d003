#include "HealthCheckDialog.h"

#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "OposCodes.h"
#include "Prompter.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::readers {

using namespace opos_codes;

HealthReport describeCheckSwipe(const CardRead& read, const std::string& problem) {
    if (read.failed)
        return {OPOS_E_FAILURE, "the card could not be read" +
                                    (problem.empty() ? std::string() : " (" + problem + ")")};
    std::string text;
    bool anyGood = false;
    for (int t = 0; t < kTrackCount; ++t) {
        const auto i = static_cast<std::size_t>(t);
        // A track with nothing encoded on it is not worth a word.
        if ((read.tracksRead & (1u << t)) == 0 ||
            (read.errors[i] == TrackError::None && read.tracks[i].empty()))
            continue;
        text += (text.empty() ? "" : ", ") + std::string("track ") + std::to_string(t + 1) + " ";
        if (read.errors[i] != TrackError::None) {
            text += "error " + std::to_string(extendedCodeOf(read.errors[i]));
        } else {
            anyGood = true;
            text += std::to_string(read.tracks[i].size()) + " characters";
        }
    }
    if (!anyGood)
        return {OPOS_E_FAILURE, "the swipe read nothing" + (text.empty() ? "" : ": " + text)};
    return {OPOS_SUCCESS, "card read: " + text};
}

HealthCheckDialog::HealthCheckDialog(DeviceSource& reader, int seconds, QWidget* parent)
    : QDialog(parent), m_reader(reader), m_secondsLeft(seconds), m_seconds(seconds),
      m_report{OPOS_E_FAILURE, "cancelled by the tester"} {
    setWindowTitle(QString::fromLatin1(kHealthCheckDialogTitle));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(tr("Swipe a card through %1 within %2 seconds.")
                                  .arg(QString::fromStdString(reader.name()))
                                  .arg(seconds),
                              this);
    prompt->setObjectName(QStringLiteral("prompt"));
    layout->addWidget(prompt);
    m_countdown = new QLabel(this);
    m_countdown->setObjectName(QStringLiteral("countdown"));
    layout->addWidget(m_countdown);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    m_play = new QPushButton(tr("&Play recording..."), this);
    m_play->setObjectName(QStringLiteral("play"));
    m_play->setAutoDefault(false);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(m_play);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_play, &QPushButton::clicked, this, &HealthCheckDialog::play);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &HealthCheckDialog::tick);
    m_timer.start();
    m_countdown->setText(tr("%1 s left").arg(m_secondsLeft));
    m_reader.captureSwipes([this](const CardRead& read) { swiped(read); });
}

HealthCheckDialog::~HealthCheckDialog() {
    m_reader.captureSwipes({});
}

void HealthCheckDialog::tick() {
    if (--m_secondsLeft > 0) {
        m_countdown->setText(tr("%1 s left").arg(m_secondsLeft));
        return;
    }
    finish({OPOS_E_TIMEOUT, "no card was swiped within " + std::to_string(m_seconds) + " s"},
           QDialog::Rejected);
}

void HealthCheckDialog::swiped(const CardRead& read) {
    finish(describeCheckSwipe(read, m_reader.lastReadProblem()),
           QDialog::Accepted);
}

void HealthCheckDialog::finish(HealthReport report, int result) {
    m_timer.stop();
    m_reader.captureSwipes({}); // one swipe is the check's; the next is the host's
    m_report = std::move(report);
    done(result);
}

void HealthCheckDialog::play() {
    const QString suffix = QString::fromStdString(m_reader.kind().recordingFormat().suffix());
    const std::optional<QString> path =
        ui::Prompter::openFileName(this, tr("Recordings (*%1);;All files (*)").arg(suffix));
    if (!path)
        return;
    std::string error;
    if (!m_reader.replay(QFile::encodeName(*path).toStdString(), error, [] {}))
        m_status->setText(QString::fromStdString(error));
    else
        m_status->setText(tr("Playing %1...").arg(*path));
}

HealthReport runInteractiveHealthCheck(DeviceSource& reader, int seconds) {
    HealthCheckDialog dialog(reader, seconds, QApplication::activeWindow());
    ui::Prompter::run(dialog);
    return dialog.report();
}

void installInteractiveHealthCheck(DeviceReaders& readers, int seconds) {
    readers.setInteractiveCheck(
        [seconds](DeviceSource& reader) { return runInteractiveHealthCheck(reader, seconds); });
}

} // namespace korvane::readers
