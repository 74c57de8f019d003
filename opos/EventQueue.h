#pragma once
// The MSR service's events on their way to the application, with the
// UnifiedPOS delivery rules: nothing while FreezeEvents holds, input (data and
// input errors) only while DataEventEnabled (which a data event clears), an
// input error reported ahead of data still waiting, and nothing while the
// application's handler of an earlier event still runs. Delivery happens later
// through an injected scheduler, never inside the call that queued the event:
// the program schedules through the Qt event loop, tests run it by hand.

#include "DataProperties.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace korvane::opos {

struct QueuedEvent {
    enum class Kind { Data, InputError, StatusUpdate, DirectIO } kind = Kind::Data;
    DataProperties data;
    bool fillsData = false; // the event hands its data properties over
    int32_t status = 0;     // DataEvent status, or status-update / DirectIO number
    int32_t resultCode = 0, extended = 0, locus = 0;
    int32_t value = 0; // DirectIO data
    std::u16string text;
    bool isInput() const { return kind == Kind::Data || kind == Kind::InputError; }
};

class EventQueue {
public:
    // Runs a task later, once, outside the current call.
    using Scheduler = std::function<void(std::function<void()>)>;
    // Hands one event to the application; returns when its handler is done.
    using Deliver = std::function<void(QueuedEvent&)>;

    EventQueue(Scheduler scheduler, Deliver deliver);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void pushData(QueuedEvent event);
    // An input error: a first report (locus input-data, no data) goes ahead
    // of data still waiting; the error itself (locus input) after it.
    void pushInputError(QueuedEvent event);
    void pushStatusUpdate(int32_t code);
    void pushDirectIO(int32_t eventNumber, int32_t data, std::u16string text);

    // Removes data and input errors, keeping status and DirectIO events.
    void dropInput();
    void clear();

    bool dataEventEnabled() const { return m_dataEventEnabled; }
    void setDataEventEnabled(bool enabled);
    bool frozen() const { return m_frozen; }
    void setFrozen(bool frozen);

    // Data and input errors wait at most this many: a reader flooding a host
    // that does not take them (DataEventEnabled off) cannot fill memory.
    static constexpr size_t kMaxQueuedInput = 1000;
    bool inputFull() const { return m_inputCount >= kMaxQueuedInput; }

    // Data events waiting.
    int32_t dataCount() const { return m_dataCount; }
    size_t size() const { return m_events.size(); }
    bool inHandler() const { return m_inHandler; }
    // Events on their way to the application: 0 once delivery has caught up
    // with all that FreezeEvents and DataEventEnabled let through.
    size_t deliverable() const;

private:
    void schedule();
    void deliverNext();

    Scheduler m_scheduler;
    Deliver m_deliver;
    std::deque<QueuedEvent> m_events;
    int32_t m_dataCount = 0;
    size_t m_inputCount = 0; // data and input errors waiting
    bool m_dataEventEnabled = false;
    bool m_frozen = false;
    bool m_inHandler = false;
    bool m_scheduled = false;
    // Cleared on destruction: a handler may close the device under our feet.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvane::opos
