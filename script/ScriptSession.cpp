#include "ScriptSession.h"

#include "AtomicFile.h"
#include "ConsoleHost.h"
#include "HealthCheckDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>

namespace korvane::script {

SessionResult runInFreshSession(const Script& script,
                                const std::function<opos::MsrControl()>& createControl,
                                bool keepCardData, const SessionFiles& files) {
    QElapsedTimer clock;
    clock.start();
    SessionResult result;
    opos::MsrControl msr = createControl ? createControl() : opos::MsrControl{};
    if (!msr.control) {
        result.controlCreated = false;
        result.outcome = {false, 0, QStringLiteral("the MSR control object could not be created")};
        return result;
    }
    {
        // A real reader's interactive CheckHealth asks through a dialog the script answers.
        if (msr.devices)
            readers::installInteractiveHealthCheck(*msr.devices);
        ConsoleHost host(*msr.control, msr.simulated, msr.devices, msr.pendingWork);
        ScriptRunner runner(host);
        runner.setKeepCardData(keepCardData);
        result.outcome = runner.run(script);
        result.report = host.reportText();

        for (const std::string& report : files.reports) {
            const QString error = host.saveReport(QString::fromStdString(report));
            if (!error.isEmpty())
                result.writeProblems.push_back("cannot write the report " + report + ": " +
                                               error.toLocal8Bit().toStdString());
        }
        if (files.trace) {
            const std::string error = files::writeFileAtomically(
                QFile::encodeName(QString::fromStdString(*files.trace)).toStdString(),
                host.traceFileText(keepCardData));
            if (!error.empty())
                result.writeProblems.push_back("cannot write the call trace " + *files.trace +
                                               ": " + error);
        }
        // Whatever closing shows now is acknowledged without a word.
        runner.finish();
        host.end();
    }
    msr = {};
    // What the dialog and the readers left to be deleted goes now, not into
    // the next script's session.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    result.milliseconds = clock.elapsed();
    return result;
}

} // namespace korvane::script
