// The control's four events; EventDeferral keeps their turn while the tester
// answers an error event.

#include "MainDialog.h"

#include "ErrorResponseDialog.h"
#include "EventText.h"
#include "OposCodes.h"
#include "Prompter.h"

namespace korvane::console {

namespace oc = opos_codes;

using pages::RefreshReason;

void MainDialog::onDataEvent(int32_t status) {
    if (!m_events.deferred({control::dispid::DataEvent, status, 0, 0, 0, {}}))
        handleDataEvent(status);
}

void MainDialog::onErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                              int32_t& errorResponse) {
    // A deferred error event is answered now with the control's own proposal:
    // the control cannot wait for its turn.
    if (!m_events.deferred({control::dispid::ErrorEvent,
                            resultCode,
                            resultCodeExtended,
                            errorLocus,
                            errorResponse,
                            {}}))
        handleErrorEvent(resultCode, resultCodeExtended, errorLocus, errorResponse, true);
}

void MainDialog::onStatusUpdateEvent(int32_t status) {
    if (!m_events.deferred({control::dispid::StatusUpdateEvent, status, 0, 0, 0, {}}))
        handleStatusUpdateEvent(status);
}

void MainDialog::onDirectIOEvent(int32_t eventNumber, int32_t& ioData, std::string& text) {
    // Data and String go back to the control unchanged.
    if (!m_events.deferred({control::dispid::DirectIOEvent, eventNumber, ioData, 0, 0, text}))
        handleDirectIOEvent(eventNumber);
}

void MainDialog::handleDataEvent(int32_t status) {
    reportLine("OnMsrDataEvent", "---------have data.");
    m_msr.SetDataEventEnabled(true);
    refreshPages(RefreshReason::Input);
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
    refreshPages(RefreshReason::Input);
    reportLine("OnMsrErrorEvent", errorEventText(reportingType == oc::MSR_ERT_TRACK, resultCode,
                                                 resultCodeExtended, errorLocus, errorResponse));
    if (askTester) {
        ui::ErrorResponseDialog dialog(this);
        dialog.setResponse(errorResponse);
        dialog.setErrorLocus(errorLocus);
        m_events.setAnsweringError(true);
        ui::Prompter::run(dialog);
        m_events.setAnsweringError(false);
        errorResponse = dialog.response();
    }
    reportLine("OnMsrErrorEvent return", errorReturnText(errorResponse));
    // Whatever arrived meanwhile is handled once the control has its answer.
    m_events.errorEventAnswered();
}

void MainDialog::handleStatusUpdateEvent(int32_t status) {
    reportLine("OnStatusUpdate", "------state.");
    refreshPages(RefreshReason::Update);
    if (auto text = statusUpdateText(status))
        reportLine("OnMsrStatusUpdateEvent", *text);
}

void MainDialog::handleDirectIOEvent(int32_t eventNumber) {
    refreshPages(RefreshReason::Update);
    reportLine("OnMsrDirectIOEvent", directIOText(eventNumber));
}

void MainDialog::handleWaitingEvent(EventDeferral::Event& event) {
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

} // namespace korvane::console
