#pragma once
// Answers the program's message boxes, modal dialogs and save-file dialogs
// from the answers a script queued, in order. A dialog that finds no fitting
// answer is recorded as the run's failure and cancelled, so nothing waits for
// a person.

#include "Prompter.h"
#include "ScriptParser.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

class QAbstractButton;

namespace korvane::script {

// The window titles by which the program's dialogs are known.
inline constexpr const char* kLevelDialogTitle = "Check Health Level";
inline constexpr const char* kResponseDialogTitle = "Error Response";
inline constexpr const char* kKeyDialogTitle = "Input Key";
inline constexpr const char* kHealthDialogTitle = "Interactive Check Health";

class ScriptAnswerer : public ui::Answerer {
public:
    // Queues one of the answer commands.
    void queue(const Command& answer);
    // The answers no dialog has taken yet.
    const std::deque<Command>& pending() const { return m_queue; }

    // The first failure, empty while there is none.
    const QString& failure() const { return m_failure; }
    // Called once, when the first failure is recorded.
    void onFailure(std::function<void()> callback) { m_onFailure = std::move(callback); }

    // Text of the last message box shown, answered or not.
    const std::optional<QString>& lastMessage() const { return m_lastMessage; }

    // From now on acknowledge every message, cancel every dialog and record
    // nothing: the run is over and the program is being taken down.
    void setClosing() { m_closing = true; }
    // Whether a save dialog's check box (keeping full card data) is ticked.
    void setKeepCardData(bool keep) { m_keepCardData = keep; }

    bool acknowledgeMessage(const QString& title, const QString& text) override;
    bool answerDialog(QDialog& dialog) override;
    std::optional<QString> answerSaveFile(const ui::SaveFileRequest& request,
                                          bool& answered) override;
    // Only the file of an `answer health play FILE` being applied.
    std::optional<QString> answerOpenFile(const QString& filter, bool& answered) override;
    bool answerSaveFileCheckBox(const ui::SaveFileRequest& request) override;
    void unanswered(const QString& title, const QString& text) override;

private:
    void fail(const QString& why);
    bool quiet() const { return m_closing || !m_failure.isEmpty(); }
    // Takes the next answer when it is of the kind at 'kind' in Action;
    // otherwise fails with what opened ('what') and returns nullopt.
    std::optional<Command> take(std::size_t kind, const QString& what);
    // Applies one answer to an open dialog; false (after fail()) when it cannot.
    bool apply(QDialog& dialog, const Command& answer);
    bool click(QDialog& dialog, int id, const QString& caption);
    // The interactive CheckHealth: play, wait or cancel, then wait for its end.
    bool applyHealth(QDialog& dialog, const AnswerHealth& answer);

    std::deque<Command> m_queue;
    QString m_failure;
    std::function<void()> m_onFailure;
    std::optional<QString> m_lastMessage;
    bool m_closing = false;
    bool m_keepCardData = false;
    std::optional<QString> m_openFile; // for the open-file dialog of a health answer
};

// How a dialog is described in messages: its title and its texts.
QString describeDialog(const QDialog& dialog);

} // namespace korvane::script
