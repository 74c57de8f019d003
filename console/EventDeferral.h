#pragma once
// The control's events may arrive inside any nested modal loop. While the
// tester answers an error event, a later error event (and anything after
// anything that waits) waits its turn, so nothing is lost or reordered; what
// waited is handled in arrival order once the answer is given, scheduled
// outside the handler that gave it.

#include "DispId.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace korvane::console {

class EventDeferral {
public:
    struct Event {
        control::DispId id = 0;
        int32_t a = 0, b = 0, c = 0, d = 0;
        std::string text;
    };
    using Handler = std::function<void(Event&)>;
    // Runs the function soon, after the current call has returned.
    using Scheduler = std::function<void(std::function<void()>)>;

    EventDeferral(Handler handleWaiting, Scheduler schedule);

    // Queues the event and returns true when it must wait; false means
    // handle it now.
    bool deferred(const Event& event);

    // Brackets the tester's answer to an error event.
    void setAnsweringError(bool answering) { m_answeringError = answering; }
    // An error event has its answer: what waited is handled soon.
    void errorEventAnswered();

    // Handles what waited, in order; does nothing inside itself.
    void drain();
    bool empty() const { return m_waiting.empty(); }

private:
    Handler m_handleWaiting;
    Scheduler m_schedule;
    std::deque<Event> m_waiting;
    bool m_answeringError = false;
    bool m_draining = false;
    bool m_drainScheduled = false;
};

} // namespace korvane::console
