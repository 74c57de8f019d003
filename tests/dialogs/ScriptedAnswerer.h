#pragma once
// An Answerer for tests: dialogs are driven by a queue of handlers, messages are
// recorded, and anything unexpected is recorded as a failure for the test to check.

#include "Prompter.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

namespace korvane::testing {

class ScriptedAnswerer : public ui::Answerer {
public:
    using DialogHandler = std::function<void(QDialog&)>;

    ScriptedAnswerer() { ui::Prompter::setAnswerer(this); }
    ~ScriptedAnswerer() override { ui::Prompter::setAnswerer(nullptr); }
    ScriptedAnswerer(const ScriptedAnswerer&) = delete;
    ScriptedAnswerer& operator=(const ScriptedAnswerer&) = delete;

    // The next modal dialog is handed to this handler, which must finish it.
    void onNextDialog(DialogHandler handler) { m_handlers.push_back(std::move(handler)); }

    const QStringList& messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }
    const QStringList& unansweredDialogs() const { return m_unanswered; }
    int dialogsRun() const { return m_dialogsRun; }

    bool acknowledgeMessage(const QString&, const QString& text) override {
        m_messages << text;
        // A message shown while a dialog is open (validation) must reach the test
        // even though the dialog handler is still running.
        if (m_onMessage)
            m_onMessage(text);
        return true;
    }
    bool answerDialog(QDialog& dialog) override {
        ++m_dialogsRun;
        if (m_handlers.empty())
            return false;
        DialogHandler handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        handler(dialog);
        return true;
    }
    std::optional<QString> answerSaveFile(const ui::SaveFileRequest&, bool& answered) override {
        answered = false;
        return std::nullopt;
    }
    void unanswered(const QString& title, const QString&) override { m_unanswered << title; }

    std::function<void(const QString&)> m_onMessage;

private:
    std::deque<DialogHandler> m_handlers;
    QStringList m_messages;
    QStringList m_unanswered;
    int m_dialogsRun = 0;
};

} // namespace korvane::testing
