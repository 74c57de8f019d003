#pragma once
// Turns the control's events (by dispatch id) into typed handler calls. String
// references are converted to UTF-8 for the handler and written back after it.

#include "CallTrace.h"
#include "Dispatch.h"

#include <cstdint>
#include <functional>
#include <string>

namespace korvane::control {

struct MsrEventHandlers {
    std::function<void(int32_t status)> dataEvent;
    std::function<void(int32_t eventNumber, int32_t& data, std::string& string)> directIOEvent;
    std::function<void(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                       int32_t& errorResponse)>
        errorEvent;
    std::function<void(int32_t data)> statusUpdateEvent;
};

class MsrEventSink : public EventSink {
public:
    explicit MsrEventSink(MsrEventHandlers handlers) : m_handlers(std::move(handlers)) {}
    void onEvent(DispId id, Args& params) override;
    void onNote(const std::string& text) override;
    // Records each event as it comes, and an error event's response once
    // the handler has given it (not owned).
    void setCallTrace(CallTrace* trace) { m_callTrace = trace; }

private:
    void dispatch(DispId id, Args& params);

    MsrEventHandlers m_handlers;
    CallTrace* m_callTrace = nullptr;
};

} // namespace korvane::control
