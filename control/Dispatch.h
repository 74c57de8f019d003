#pragma once
// The late-bound call interface between the console and a control object, and
// the event sink through which the control object calls back.

#include "DispId.h"
#include "Value.h"

#include <functional>
#include <string>

namespace korvane::control {

enum class CallKind { Method, PropertyGet, PropertyPut };

const char* callKindName(CallKind kind);

// Something that answers dispatch calls. A put receives its new value as the
// single argument and returns an empty value; a get receives no argument.
class DispatchTarget {
public:
    virtual ~DispatchTarget() = default;
    virtual Value invoke(DispId id, CallKind kind, Args& args) = 0;
};

// Receives the control's events. By-reference parameters may be changed by the
// sink; the control reads them back when the call returns.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void onEvent(DispId id, Args& params) = 0;
    // A remark of the reader on what it did by itself (a replayed pause
    // shortened, input dropped at a bound): no event, a line of the trace.
    virtual void onNote(const std::string& /*text*/) {}
};

// A control object: answers calls and raises events on the sink it is given.
class ControlObject : public DispatchTarget {
public:
    // Events go to this sink until another one (or none) is set.
    virtual void setEventSink(EventSink* sink) = 0;
};

// One observed call, with by-reference arguments captured as they stood after
// the call returned.
struct CallRecord {
    DispId id = 0;
    CallKind kind = CallKind::Method;
    Args args;
    Value result;
};

using TraceHook = std::function<void(const CallRecord&)>;

} // namespace korvane::control
