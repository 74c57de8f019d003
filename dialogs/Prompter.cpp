/*
 * Routes every message box, modal dialog and file prompt either to a real Qt dialog or, when a
 * global Answerer is set, to that answerer. Under an answerer nothing is shown or exec'd; the
 * answer is returned, and any missing answer is reported through unanswered() and treated as a
 * cancel. Real dialogs are made modal to their owner window when they have one, and message boxes
 * get a spacer so their caption fits.
 */
#include "Prompter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QLabel>
#include <QMessageBox>

namespace korvane::ui {

namespace {
// Not owned; it is set only through setAnswerer and checked at the start of every prompt.
Answerer* g_answerer = nullptr;

QString dialogText(const QDialog& dialog) {
    // Label texts joined by single spaces, in child order, used to report an unanswered dialog.
    QString text;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!text.isEmpty())
            text += ' ';
        text += label->text();
    }
    return text;
}
// Modal to the console's window only: the stand-in's device windows beside it
// stay usable while a message box or dialog of the console waits.
void makeModalToOwner(QWidget& dialog) {
    // Without a parent there is no owner window to be modal to, so the whole application blocks.
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
}
// A box as narrow as a short text ("Open Failed!") leaves the window manager
// too little title bar for the caption, which it then cuts short.
void keepCaptionWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const QFontMetrics metrics(box.font());
    // The caption, and the title bar's icon and buttons beside it.
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    // The spacer spans every column in a new bottom row, so it raises only the box's minimum
    // width.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

void Prompter::setAnswerer(Answerer* answerer) {
    g_answerer = answerer;
}
Answerer* Prompter::answerer() {
    return g_answerer;
}

QString Prompter::caption() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = QFileInfo(path).completeBaseName();
    // completeBaseName drops only the last suffix, and an empty name falls back to a fixed
    // caption.
    return base.isEmpty() ? QStringLiteral("TestKorvane") : base;
}

void Prompter::message(QWidget* owner, const QString& text, MessageIcon icon,
                       const QString& detail) {
    if (g_answerer) {
        // A message the answerer rejects is reported, but the call still returns normally, as if
        // OK was pressed.
        if (!g_answerer->acknowledgeMessage(caption(), text))
            g_answerer->unanswered(caption(), text);
        return;
    }
    QMessageBox box(owner);
    box.setWindowTitle(caption());
    box.setText(text);
    box.setInformativeText(detail);
    box.setIcon(icon == MessageIcon::Exclamation ? QMessageBox::Warning
                : icon == MessageIcon::Error     ? QMessageBox::Critical
                                                 : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    keepCaptionWhole(box);
    makeModalToOwner(box);
    box.exec();
}

int Prompter::run(QDialog& dialog) {
    if (!g_answerer) {
        makeModalToOwner(dialog);
        return dialog.exec();
    }

    bool finished = false;
    auto connection =
        QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
    // The result starts as Rejected, whatever an earlier run left.
    dialog.setResult(QDialog::Rejected);
    const bool answered = g_answerer->answerDialog(dialog);
    QObject::disconnect(connection);
    if (!answered || !finished) {
        g_answerer->unanswered(dialog.windowTitle(), dialogText(dialog));
        // A dialog still open is closed with done(), which emits finished only after the flag's
        // connection is gone.
        if (!finished)
            dialog.done(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return dialog.result();
}

std::optional<QString> Prompter::saveFileName(QWidget* owner, const SaveFileRequest& request,
                                               bool* checkBoxTicked) {
    // Cleared first so that every return, including cancel and a request without a check box,
    // leaves a defined answer.
    if (checkBoxTicked)
        *checkBoxTicked = false;
    if (g_answerer) {
        bool answered = false;
        auto path = g_answerer->answerSaveFile(request, answered);
        if (!answered) {
            g_answerer->unanswered(QStringLiteral("Save As"), request.defaultName);
            return std::nullopt;
        }
        // The check box is asked about only when a path was chosen and the request has one.
        if (path && checkBoxTicked && !request.checkBoxText.isEmpty())
            *checkBoxTicked = g_answerer->answerSaveFileCheckBox(request);
        return path;
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultExtension);
    dialog.setNameFilter(request.filter);
    dialog.selectFile(request.defaultName);
    // The overwrite question comes from Qt and is shown unless the request turns it off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    QCheckBox* checkBox = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        // Only Qt's own dialog takes a widget of ours, under its file name rows.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Without a grid layout the check box is skipped and the tick stays false.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            // Its first letter is its mnemonic (none of the dialog's own uses K).
            checkBox = new QCheckBox(QLatin1Char('&') + request.checkBoxText, &dialog);
            checkBox->setObjectName(QStringLiteral("saveCheckBox"));
            grid->addWidget(checkBox, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    makeModalToOwner(dialog);
    // Cancel and an empty selection both give nullopt, leaving the tick unread.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (checkBoxTicked && checkBox)
        *checkBoxTicked = checkBox->isChecked();
    return dialog.selectedFiles().first();
}

std::optional<QString> Prompter::openFileName(QWidget* owner, const QString& filter) {
    if (g_answerer) {
        bool answered = false;
        auto path = g_answerer->answerOpenFile(filter, answered);
        if (!answered) {
            g_answerer->unanswered(QStringLiteral("Open"), filter);
            return std::nullopt;
        }
        return path;
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    makeModalToOwner(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace korvane::ui
