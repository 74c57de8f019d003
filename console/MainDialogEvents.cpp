// The control's four events. Events may arrive inside any nested modal loop;
// while an error event waits for the tester's response, another error event
// (and anything after it) waits its turn so nothing is lost or reordered.

#include "MainDialog.h"

#include "ErrorResponseDialog.h"
#include "EventText.h"
#include "OposCodes.h"
#include "Prompter.h"

#include <QTimer>

namespace korvane::console {

namespace oc = opos_codes;

bool MainDialog::deferEvent(const PendingEvent& event) {
    const bool mustWait =
        !m_pending.empty() || (event.id == control::dispid::ErrorEvent && m_errorDialogOpen);
    if (mustWait)
        m_pending.push_back(event);
    return mustWait;
}

void MainDialog::onDataEvent(int32_t status) {
    if (!deferEvent({control::dispid::DataEvent, status, 0, 0, 0, {}}))
        handleDataEvent(status);
}

void MainDialog::onErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                              int32_t& errorResponse) {
    // A deferred error event is answered now with the control's own proposal:
    // the control cannot wait for its turn.
    if (!deferEvent({control::dispid::ErrorEvent,
                     resultCode,
                     resultCodeExtended,
                     errorLocus,
                     errorResponse,
                     {}}))
        handleErrorEvent(resultCode, resultCodeExtended, errorLocus, errorResponse, true);
}

void MainDialog::onStatusUpdateEvent(int32_t status) {
    if (!deferEvent({control::dispid::StatusUpdateEvent, status, 0, 0, 0, {}}))
        handleStatusUpdateEvent(status);
}

void MainDialog::onDirectIOEvent(int32_t eventNumber, int32_t& ioData, std::string& text) {
    // Data and String go back to the control unchanged.
    if (!deferEvent({control::dispid::DirectIOEvent, eventNumber, ioData, 0, 0, text}))
        handleDirectIOEvent(eventNumber);
}

void MainDialog::handleDataEvent(int32_t status) {
    reportLine("OnMsrDataEvent", "---------have data.");
    m_msr.SetDataEventEnabled(true);
    refreshPages(true);
    reportLine("OnMsrDataEvent", "DataEvent is received.");
    reportLine("\tStatus ", dataStatusText(status));
    for (const auto& line : trackLengthLines(status))
        reportLine(line.name, line.text);
}

void MainDialog::handleErrorEvent(int32_t resultCode, int32_t resultCodeExtended,
                                  int32_t errorLocus, int32_t& errorResponse, bool askTester) {
    const int32_t reportingType = m_msr.GetErrorReportingType();
    if (reportingType != oc::MSR_ERT_CARD && reportingType != oc::MSR_ERT_TRACK)
        return;
    refreshPages(true);
    reportLine("OnMsrErrorEvent", errorEventText(reportingType == oc::MSR_ERT_TRACK, resultCode,
                                                 resultCodeExtended, errorLocus, errorResponse));
    if (askTester) {
        ui::ErrorResponseDialog dialog(this);
        dialog.setResponse(errorResponse);
        dialog.setErrorLocus(errorLocus);
        m_errorDialogOpen = true;
        ui::Prompter::run(dialog);
        m_errorDialogOpen = false;
        errorResponse = dialog.response();
    }
    reportLine("OnMsrErrorEvent return", errorReturnText(errorResponse));
    // Whatever arrived meanwhile is handled once the control has its answer.
    if (!m_pending.empty() && !m_draining && !m_drainScheduled) {
        m_drainScheduled = true;
        QTimer::singleShot(0, this, &MainDialog::drainPendingEvents);
    }
}

void MainDialog::handleStatusUpdateEvent(int32_t status) {
    reportLine("OnStatusUpdate", "------state.");
    refreshPages(false);
    if (auto text = statusUpdateText(status))
        reportLine("OnMsrStatusUpdateEvent", *text);
}

void MainDialog::handleDirectIOEvent(int32_t eventNumber) {
    refreshPages(false);
    reportLine("OnMsrDirectIOEvent", directIOText(eventNumber));
}

void MainDialog::dispatchPending(PendingEvent& event) {
    switch (event.id) {
    case control::dispid::DataEvent:
        handleDataEvent(event.a);
        break;
    case control::dispid::ErrorEvent:
        // The control already acted on its own proposal when the event was
        // deferred; a choice now could not reach it, so the report shows
        // the response it got instead of asking.
        handleErrorEvent(event.a, event.b, event.c, event.d, false);
        break;
    case control::dispid::StatusUpdateEvent:
        handleStatusUpdateEvent(event.a);
        break;
    case control::dispid::DirectIOEvent:
        handleDirectIOEvent(event.a);
        break;
    default:
        break;
    }
}

void MainDialog::drainPendingEvents() {
    m_drainScheduled = false;
    if (m_draining)
        return;
    m_draining = true;
    while (!m_pending.empty()) {
        PendingEvent event = std::move(m_pending.front());
        m_pending.pop_front();
        dispatchPending(event);
    }
    m_draining = false;
}

} // namespace korvane::console
