#pragma once
// Runs a parsed script against a ScriptHost as a tester would click, stopping
// at the first expectation that does not hold or the first dialog that finds
// no answer.

#include "ScriptAnswerer.h"
#include "ScriptHost.h"
#include "ScriptParser.h"

#include <QString>

class QEventLoop;
class QWidget;

namespace korvane::script {

struct RunOutcome {
    bool passed = true;
    int line = 0;    // of the command that failed
    QString message; // the command as written, and what was found instead
};

class ScriptRunner {
public:
    // Installs the runner's answerer for every dialog from now until the
    // runner is destroyed, so even the main dialog's creation is answered.
    explicit ScriptRunner(ScriptHost& host);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    RunOutcome run(const Script& script);

    // After the run: dialogs are cancelled and messages acknowledged silently.
    void finish() { m_answerer.setClosing(); }

    const ScriptAnswerer& answerer() const { return m_answerer; }

private:
    // Runs one command; returns an empty string when it held.
    QString execute(const Command& command);
    QString executeOnDialog(const Command& command, QWidget* root);
    QString executeReader(const Command& command);
    // Lets queued events and zero-delay timers run.
    void settle();
    void wait(int milliseconds);

    ScriptHost& m_host;
    ScriptAnswerer m_answerer;
    ui::Answerer* m_previous;
    QEventLoop* m_waitLoop = nullptr; // quit early on a failure
    bool m_watchingEnd = false;
    bool m_dialogEnded = false; // the main dialog ended (Exit)
};

} // namespace korvane::script
