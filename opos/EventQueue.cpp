/*
 * Holds the MSR service's pending events in a deque and hands them to the deliver callback one at
 * a time, each from its own scheduled task. Every push and both switches call schedule, which
 * keeps at most one task posted. deliverNext takes the first event allowed through, delivers it
 * with m_inHandler set, and then schedules again. Counts of data and input events are kept beside
 * the deque, so dataCount and inputFull need no scan. A shared alive flag, cleared by the
 * destructor, stops a posted task or a returning handler from touching a destroyed queue.
 */
#include "EventQueue.h"

#include "OposCodes.h"

#include <algorithm>

namespace korvane::opos {

using namespace korvane::opos_codes;

EventQueue::EventQueue(Scheduler scheduler, Deliver deliver)
    : m_scheduler(std::move(scheduler)), m_deliver(std::move(deliver)) {}

EventQueue::~EventQueue() {
    *m_alive = false;
}

void EventQueue::pushData(QueuedEvent event) {
    event.kind = QueuedEvent::Kind::Data;
    m_events.push_back(std::move(event));
    ++m_dataCount;
    ++m_inputCount;
    schedule();
}

void EventQueue::pushInputError(QueuedEvent event) {
    event.kind = QueuedEvent::Kind::InputError;
    // With one data event waiting, an input error becomes two entries: the input-data report goes
    // to the front and the input report goes to the back, behind the data. m_inputCount then rises
    // by 2.
    if (m_dataCount > 0) {
        QueuedEvent head = event;
        head.locus = OPOS_EL_INPUT_DATA;
        head.fillsData = false;
        // The front copy carries no data properties, so delivering it cannot overwrite the ones a
        // waiting data event will set.
        head.data = DataProperties{};
        m_events.push_front(std::move(head));
        ++m_inputCount;
    }
    event.locus = OPOS_EL_INPUT;
    m_events.push_back(std::move(event));
    ++m_inputCount;
    schedule();
}

void EventQueue::pushStatusUpdate(int32_t code) {
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::StatusUpdate;
    event.status = code;
    m_events.push_back(std::move(event));
    schedule();
}

void EventQueue::pushDirectIO(int32_t eventNumber, int32_t data, std::u16string text) {
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::DirectIO;
    event.status = eventNumber;
    event.value = data;
    event.text = std::move(text);
    m_events.push_back(std::move(event));
    schedule();
}

void EventQueue::dropInput() {
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                  [](const QueuedEvent& e) { return e.isInput(); }),
                   m_events.end());
    // Both counters return to zero because only input entries are counted in them.
    m_dataCount = 0;
    m_inputCount = 0;
}

void EventQueue::clear() {
    m_events.clear();
    m_dataCount = 0;
    m_inputCount = 0;
}

void EventQueue::setDataEventEnabled(bool enabled) {
    m_dataEventEnabled = enabled;
    schedule();
}

void EventQueue::setFrozen(bool frozen) {
    m_frozen = frozen;
    schedule();
}

size_t EventQueue::deliverable() const {
    // Nothing is on its way unless a delivery is scheduled or running; what
    // FreezeEvents or DataEventEnabled off hold waits for the application.
    if ((!m_scheduled && !m_inHandler) || m_frozen)
        return 0;
    return static_cast<size_t>(
        std::count_if(m_events.begin(), m_events.end(),
                      [this](const QueuedEvent& e) { return !e.isInput() || m_dataEventEnabled; }));
}

void EventQueue::schedule() {
    // Only one task is posted at a time. With no scheduler, nothing is ever delivered.
    if (m_scheduled || !m_scheduler)
        return;
    m_scheduled = true;
    // The task holds only a weak pointer to the flag, so a task that runs after the queue is gone
    // does nothing instead of using a dangling this.
    m_scheduler([this, alive = std::weak_ptr<bool>(m_alive)] {
        const auto token = alive.lock();
        if (token && *token)
            deliverNext();
    });
}

void EventQueue::deliverNext() {
    // Cleared first so that the schedule call at the end can post the next task.
    m_scheduled = false;
    // A handler still running holds everything after it, in order.
    if (m_inHandler || m_frozen)
        return;
    // Input held back while DataEventEnabled is off is skipped, so a later status update or
    // DirectIO event can pass it.
    auto it = std::find_if(m_events.begin(), m_events.end(), [this](const QueuedEvent& e) {
        return !e.isInput() || m_dataEventEnabled;
    });
    if (it == m_events.end())
        return;
    QueuedEvent event = std::move(*it);
    m_events.erase(it);
    if (event.isInput())
        --m_inputCount;
    if (event.kind == QueuedEvent::Kind::Data) {
        // Delivering data turns DataEventEnabled off; the application must turn it on again to
        // receive the next input.
        m_dataEventEnabled = false;
        --m_dataCount;
    }

    // This local copy keeps the flag alive even if the handler destroys the queue.
    const std::shared_ptr<bool> alive = m_alive;
    m_inHandler = true;
    m_deliver(event);
    if (!*alive)
        return; // the handler closed the device
    m_inHandler = false;
    // Reached only while the queue still exists; it starts delivery of the next event.
    schedule();
}

} // namespace korvane::opos
