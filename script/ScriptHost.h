#pragma once
// What a script run drives: the main dialog, its report, and the simulated
// reader behind the control. The entry point implements it on the real main
// dialog; tests implement it on a plain widget tree.

#include "ScriptCommands.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QTabWidget;
class QWidget;

namespace korvane::script {

// What a reader action came to. A mistake of the script (an unknown card, an
// action the open reader has not) is an error and fails the run; what the
// reader did not do, as a device would not (not enabled, PowerNotify off),
// is part of the session and goes into the call trace as a note.
struct ReaderOutcome {
    std::string error;
    std::string note;
    static ReaderOutcome done() { return {}; }
    static ReaderOutcome scriptError(std::string why) { return {std::move(why), {}}; }
    static ReaderOutcome noted(std::string what) { return {{}, std::move(what)}; }
};

// The reader actions of the reader windows: the simulated reader's, and
// replay, unplug and plug for a real reader fed by recordings.
class ReaderActions {
public:
    virtual ~ReaderActions() = default;
    // card: a number (1 = the first of the deck) or a name; empty for the first.
    virtual ReaderOutcome swipe(const std::string& card) = 0;
    virtual ReaderOutcome badSwipe(const std::vector<TrackFault>& faults) = 0;
    virtual ReaderOutcome statusUpdate(int32_t data) = 0;
    virtual ReaderOutcome directIO(int32_t eventNumber) = 0;
    // Plays a recording into the open real reader; returns once it has been fed.
    virtual ReaderOutcome replay(const std::string& path) = 0;
    // The open real reader fed by recordings goes away or comes back.
    virtual ReaderOutcome unplug() = 0;
    virtual ReaderOutcome plug() = 0;
    // Why the reader of that logical name is not on this machine, or empty
    // when it is there to be opened.
    virtual std::string absence(const std::string& name) const = 0;
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // The main dialog, created and shown on the first call. Dialogs it opens
    // while being created are answered from what the script queued so far.
    virtual QWidget* mainDialog() = 0;
    // The main dialog's device list and its tab control (the pages), or null.
    virtual QComboBox* deviceList() = 0;
    virtual QTabWidget* tabs() = 0;
    // The report's exact text, time stamps and "\r\n" included.
    virtual std::string reportText() const = 0;
    // The call trace as the Calls window saves it (recorded from the start).
    virtual std::string traceText() const = 0;
    // The call trace as a saved file holds it: card data masked unless kept.
    virtual std::string traceFileText(bool keepCardData) const = 0;
    // Writes the report as Save Report does: empty on success, else why not.
    virtual QString saveReport(const QString& path) = 0;
    // Null when the control object has no simulated reader behind it.
    virtual ReaderActions* reader() = 0;
    // Adds a note line to the call trace.
    virtual void traceNote(const std::string& text) = 0;
    // What the reader and its events still have on their way to the console;
    // empty when all has arrived.
    virtual std::string pendingWork() const { return {}; }
};

} // namespace korvane::script
