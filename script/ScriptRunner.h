#pragma once
// Runs a parsed script against a ScriptHost as a tester would click, stopping
// at the first expectation that does not hold or the first dialog that finds
// no answer.

#include "ScriptAnswerer.h"
#include "ScriptHost.h"
#include "ScriptParser.h"

#include <QString>

#include <optional>
#include <string>

class QEventLoop;
class QWidget;

namespace korvane::script {

struct RunOutcome {
    bool passed = true;
    int line = 0;    // of the command that failed (or that skipped the rest)
    QString message; // the command as written, and what was found instead
    // Ended early, not failed: a requirement this machine does not meet.
    bool skipped = false;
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

    // How long the events and input a command set off may take to arrive
    // before the command fails, naming what was still on its way.
    static constexpr int kDefaultSettleLimitMs = 30000;
    void setSettleLimit(int milliseconds) { m_settleLimitMs = milliseconds; }

    const ScriptAnswerer& answerer() const { return m_answerer; }

    // The tester's choice to write card data in clear: `save trace` and the
    // save dialogs' "Keep full card data" follow it (masked by default).
    void setKeepCardData(bool keep) {
        m_keepCardData = keep;
        m_answerer.setKeepCardData(keep);
    }

private:
    // Runs one command; returns an empty string when it held.
    QString execute(const Command& command);
    // The main dialog, created on first use; null with why not.
    QWidget* session(QString& error);
    // As session(), and null once the dialog has ended (Exit).
    QWidget* liveDialog(QString& error);
    ReaderActions* reader(QString& error);
    // The outcome's note goes into the trace; its error, if any, is returned.
    QString settle(const ReaderOutcome& outcome);
    // A file named by the script, relative to its folder.
    std::string inScriptFolder(const std::string& file) const;

    // What each command does; answers are queued instead.
    QString run(const RequireReader& command);
    QString run(const Device& command);
    QString run(const Tab& command);
    QString run(const Press& command);
    QString run(const Check& command);
    QString run(const Choose& command);
    QString run(const Type& command);
    QString run(const ReaderSwipe& command);
    QString run(const ReaderBadSwipe& command);
    QString run(const ReaderStatus& command);
    QString run(const ReaderDirectIO& command);
    QString run(const ReaderReplay& command);
    QString run(const ReaderUnplug& command);
    QString run(const ReaderPlug& command);
    QString run(const Wait& command);
    QString run(const ExpectFieldIs& command);
    QString run(const ExpectFieldMatches& command);
    QString run(const ExpectEnabled& command);
    QString run(const ExpectMessage& command);
    QString run(const ExpectText& command);
    QString run(const Save& command);
    QString run(const SaveTrace& command);
    QString run(const Screenshot& command);

    // The control a command names on the live dialog, or null with why not.
    QWidget* control(const std::string& name, QString& error);
    // A field's text as "expect field" compares it, or null with why not.
    std::optional<QString> fieldText(const std::string& name, QString& error);
    // Lets queued events and zero-delay timers run until the reader is idle
    // and its events delivered; what is still pending at the limit, if any.
    QString settle();
    void wait(int milliseconds);

    ScriptHost& m_host;
    ScriptAnswerer m_answerer;
    bool m_keepCardData = false;
    ui::Answerer* m_previous;
    QEventLoop* m_waitLoop = nullptr; // quit early on a failure
    std::string m_folder;             // the script's folder
    bool m_watchingEnd = false;
    bool m_dialogEnded = false; // the main dialog ended (Exit)
    QString m_skipReason;       // a requirement not met: the rest is skipped
    int m_settleLimitMs = kDefaultSettleLimitMs;
};

} // namespace korvane::script
