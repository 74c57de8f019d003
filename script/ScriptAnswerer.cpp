#include "ScriptAnswerer.h"

#include "ControlFinder.h"
#include "Quoting.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

namespace korvane::script {

namespace {

// The place of a command type in Action, to compare queued answers by kind.
template <class Kind> std::size_t kindOf() {
    return Action(std::in_place_type<Kind>).index();
}

std::optional<std::size_t> answerKindFor(const QString& title) {
    if (title == QLatin1String(kLevelDialogTitle))
        return kindOf<AnswerLevel>();
    if (title == QLatin1String(kResponseDialogTitle))
        return kindOf<AnswerResponse>();
    if (title == QLatin1String(kKeyDialogTitle))
        return kindOf<AnswerKey>();
    if (title == QLatin1String(kHealthDialogTitle))
        return kindOf<AnswerHealth>();
    return std::nullopt;
}

QString lineOf(const Command& command) {
    return QStringLiteral("\"%1\" (line %2)")
        .arg(QString::fromStdString(command.text))
        .arg(command.line);
}

} // namespace

QString describeDialog(const QDialog& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    QString out = QStringLiteral("\"%1\"").arg(dialog.windowTitle());
    if (!texts.isEmpty())
        out += ' ' + quoted(texts.join(' '));
    return out;
}

void ScriptAnswerer::queue(const Command& answer) {
    m_queue.push_back(answer);
}

void ScriptAnswerer::fail(const QString& why) {
    if (!m_failure.isEmpty())
        return;
    m_failure = why;
    if (m_onFailure)
        m_onFailure();
}

std::optional<Command> ScriptAnswerer::take(std::size_t kind, const QString& what) {
    if (m_queue.empty()) {
        fail(what + QStringLiteral(" opened with no queued answer"));
        return std::nullopt;
    }
    if (m_queue.front().action.index() != kind) {
        fail(what + QStringLiteral(" opened, but the next queued answer is ") +
             lineOf(m_queue.front()));
        return std::nullopt;
    }
    Command answer = m_queue.front();
    m_queue.pop_front();
    return answer;
}

bool ScriptAnswerer::acknowledgeMessage(const QString& title, const QString& text) {
    m_lastMessage = text;
    if (quiet())
        return true;
    return take(kindOf<AnswerMessage>(),
                QStringLiteral("a message box \"%1\" %2").arg(title, quoted(text)))
        .has_value();
}

bool ScriptAnswerer::answerDialog(QDialog& dialog) {
    if (quiet())
        return false;
    const QString what = QStringLiteral("the dialog ") + describeDialog(dialog);
    const std::optional<std::size_t> kind = answerKindFor(dialog.windowTitle());
    if (!kind) {
        fail(what + QStringLiteral(" opened, which a script cannot answer"));
        return false;
    }
    bool finished = false;
    const auto connection =
        QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
    bool ok = true;
    std::optional<Command> answer = take(*kind, what);
    while (ok && answer) {
        ok = apply(dialog, *answer);
        if (!ok || finished)
            break;
        // Still open, as after a refused key: the next answer of the same kind
        // goes on with it (a message shown meanwhile took its own answer).
        if (!m_queue.empty() && m_queue.front().action.index() == *kind) {
            answer = m_queue.front();
            m_queue.pop_front();
        } else {
            fail(QStringLiteral("the dialog \"%1\" stayed open after the answer of line %2")
                     .arg(dialog.windowTitle())
                     .arg(answer->line));
            ok = false;
        }
    }
    QObject::disconnect(connection);
    return ok && answer && finished;
}

bool ScriptAnswerer::click(QDialog& dialog, int id, const QString& caption) {
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->objectName() == QString::number(id) ||
            withoutAccelerators(button->text()) == caption) {
            target = button;
            break;
        }
    }
    if (target == nullptr) {
        fail(QStringLiteral("the dialog \"%1\" has no button \"%2\"")
                 .arg(dialog.windowTitle(), caption));
        return false;
    }
    if (!target->isEnabled()) {
        fail(QStringLiteral("cannot click \"%1\" in the dialog \"%2\": it is disabled")
                 .arg(caption, dialog.windowTitle()));
        return false;
    }
    target->click();
    return true;
}

bool ScriptAnswerer::applyHealth(QDialog& dialog, const AnswerHealth& answer) {
    bool finished = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    bool ok = true;
    if (answer.mode == AnswerHealth::Cancel) {
        ok = click(dialog, 0, QStringLiteral("Cancel"));
    } else if (answer.mode == AnswerHealth::Play) {
        m_openFile = QString::fromStdString(answer.path);
        ok = click(dialog, 0, QStringLiteral("Play recording..."));
        m_openFile.reset();
    }
    // The dialog ends by itself: with the swipe, or at its time limit.
    if (ok && !finished)
        loop.exec();
    QObject::disconnect(connection);
    return ok;
}

std::optional<QString> ScriptAnswerer::answerOpenFile(const QString& filter, bool& answered) {
    (void)filter;
    answered = m_openFile.has_value();
    return m_openFile;
}

bool ScriptAnswerer::apply(QDialog& dialog, const Command& answer) {
    if (const auto* health = std::get_if<AnswerHealth>(&answer.action))
        return applyHealth(dialog, *health);
    bool chosen = true;
    if (const auto* level = std::get_if<AnswerLevel>(&answer.action)) {
        switch (level->level) {
        case AnswerLevel::Escape:
            dialog.reject();
            return true;
        case AnswerLevel::Internal:
            chosen = click(dialog, 1045, QStringLiteral("Internal"));
            break;
        case AnswerLevel::External:
            chosen = click(dialog, 1046, QStringLiteral("External"));
            break;
        case AnswerLevel::Interactive:
            chosen = click(dialog, 1047, QStringLiteral("InterActive"));
            break;
        }
    } else if (const auto* response = std::get_if<AnswerResponse>(&answer.action)) {
        switch (response->response) {
        case AnswerResponse::Escape:
            dialog.reject();
            return true;
        case AnswerResponse::Retry:
            chosen = click(dialog, 1041, QStringLiteral("Retry"));
            break;
        case AnswerResponse::Clear:
            chosen = click(dialog, 1042, QStringLiteral("Clear"));
            break;
        case AnswerResponse::Continue:
            chosen = click(dialog, 1043, QStringLiteral("Continue Input"));
            break;
        case AnswerResponse::Ok:
            break;
        }
    } else if (const auto* key = std::get_if<AnswerKey>(&answer.action)) {
        if (key->escape) {
            dialog.reject();
            return true;
        }
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1237"));
        if (edit == nullptr)
            edit = dialog.findChild<QLineEdit*>();
        if (edit == nullptr || !edit->isEnabled()) {
            fail(QStringLiteral("the dialog \"%1\" has no field to type the key into")
                     .arg(dialog.windowTitle()));
            return false;
        }
        // Typed, so the field's length limit applies as it would to a person.
        edit->selectAll();
        edit->insert(QString::fromStdString(key->text));
    } else {
        return false;
    }
    return chosen && click(dialog, 1, QStringLiteral("OK"));
}

std::optional<QString> ScriptAnswerer::answerSaveFile(const ui::SaveFileRequest& request,
                                                      bool& answered) {
    answered = true;
    if (quiet())
        return std::nullopt;
    const std::optional<Command> answer = take(
        kindOf<AnswerSave>(),
        QStringLiteral("the save-file dialog (file name %1)").arg(quoted(request.defaultName)));
    if (!answer) {
        answered = false;
        return std::nullopt;
    }
    const auto& save = std::get<AnswerSave>(answer->action);
    if (save.cancel)
        return std::nullopt;
    QString path = QString::fromStdString(save.path);
    // The dialog adds the default extension to a name typed without one.
    if (QFileInfo(path).suffix().isEmpty() && !request.defaultExtension.isEmpty())
        path += '.' + request.defaultExtension;
    return path;
}

bool ScriptAnswerer::answerSaveFileCheckBox(const ui::SaveFileRequest&) {
    return m_keepCardData;
}

void ScriptAnswerer::unanswered(const QString& title, const QString& text) {
    if (quiet())
        return;
    fail(QStringLiteral("the dialog \"%1\" %2 opened with no queued answer")
             .arg(title, quoted(text)));
}

} // namespace korvane::script
