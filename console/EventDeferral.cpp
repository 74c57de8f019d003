/*
 * Each event either runs now or joins a FIFO queue, and the queue is drained later through the
 * scheduler. Flags keep at most one drain pending and stop a drain from nesting.
 */
#include "EventDeferral.h"

namespace korvane::console {

EventDeferral::EventDeferral(Handler handleWaiting, Scheduler schedule)
    : m_handleWaiting(std::move(handleWaiting)), m_schedule(std::move(schedule)) {}

bool EventDeferral::deferred(const Event& event) {
    const bool mustWait =
        !m_waiting.empty() || (event.id == control::dispid::ErrorEvent && m_answeringError);
    if (mustWait)
        m_waiting.push_back(event);
    return mustWait;
}

void EventDeferral::errorEventAnswered() {
    if (m_waiting.empty() || m_draining || m_drainScheduled)
        return;
    m_drainScheduled = true;
    m_schedule([this] { drain(); });
}

void EventDeferral::drain() {
    m_drainScheduled = false;
    // A drain reached from inside a handler returns at once; the outer loop picks up anything
    // queued meanwhile.
    if (m_draining)
        return;
    m_draining = true;
    while (!m_waiting.empty()) {
        // Taken off the queue before its handler runs, so an event the handler defers lands behind
        // the rest.
        Event event = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_handleWaiting(event);
    }
    m_draining = false;
}

} // namespace korvane::console
