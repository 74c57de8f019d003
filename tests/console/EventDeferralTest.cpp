// Which events wait while the tester answers an error event, and the order
// they are handled in afterwards; the scheduler is run by hand.

#include "EventDeferral.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korvane::console {
namespace {

namespace dispid = control::dispid;
using Event = EventDeferral::Event;

// The fixture wires one EventDeferral to a handler that records each event's first number and then
// runs the optional hook. Its scheduler only queues the job, so each test chooses when a drain
// runs.
class EventDeferralTest : public ::testing::Test {
protected:
    // Runs what was scheduled, as the event loop would.
    void runScheduled() {
        // The queue is moved out before it runs, so a job scheduled while the jobs run lands in
        // the fresh list and not in the one being walked. The clear() then gives the moved-from
        // vector a definite empty state.
        auto pending = std::move(scheduled);
        scheduled.clear();
        for (auto& run : pending)
            run();
    }

    std::vector<int32_t> handled; // the events' first number
    // A test sets this hook to act from inside the handler, for example to defer or answer while a
    // drain is running.
    std::function<void(Event&)> duringHandling;
    std::vector<std::function<void()>> scheduled;
    EventDeferral events{
        [this](Event& event) {
            handled.push_back(event.a);
            if (duringHandling)
                duringHandling(event);
        },
        [this](std::function<void()> run) { scheduled.push_back(std::move(run)); }};
};

// The table shows the rule. While an error is being answered, only an ErrorEvent waits. Once
// anything waits, every kind waits, even with no answer in progress.
TEST_F(EventDeferralTest, WaitsOnlyForAnErrorBeingAnsweredOrAnotherWaitingEvent) {
    const struct {
        bool answeringError;
        bool somethingWaits;
        control::DispId id;
        bool waits;
    } cases[] = {
        {false, false, dispid::ErrorEvent, false},
        {false, false, dispid::DataEvent, false},
        {true, false, dispid::ErrorEvent, true},
        {true, false, dispid::DataEvent, false},
        {true, false, dispid::StatusUpdateEvent, false},
        {true, false, dispid::DirectIOEvent, false},
        {false, true, dispid::DataEvent, true},
        {false, true, dispid::StatusUpdateEvent, true},
        {false, true, dispid::ErrorEvent, true},
    };
    // Each row builds its own EventDeferral, so no queue carries over between rows. somethingWaits
    // primes one waiting error by deferring it with the flag on, and then the flag is set to the
    // row's own value.
    for (const auto& c : cases) {
        // The trace prints the row's three inputs, so a failing row can be told apart.
        SCOPED_TRACE(::testing::Message() << c.answeringError << c.somethingWaits << c.id);
        EventDeferral one([](Event&) {}, [](std::function<void()>) {});
        if (c.somethingWaits) {
            one.setAnsweringError(true);
            ASSERT_TRUE(one.deferred({dispid::ErrorEvent, 0, 0, 0, 0, {}}));
        }
        one.setAnsweringError(c.answeringError);
        EXPECT_EQ(one.deferred({c.id, 1, 0, 0, 0, {}}), c.waits);
    }
}

TEST_F(EventDeferralTest, WaitingEventsRunInArrivalOrderOnceTheAnswerIsGiven) {
    events.setAnsweringError(true);
    // A status update is not deferred even while answering. A false result means the caller
    // handles it, which is why number 1 never reaches the recorded list.
    EXPECT_FALSE(events.deferred({dispid::StatusUpdateEvent, 1, 0, 0, 0, {}}));
    EXPECT_TRUE(events.deferred({dispid::ErrorEvent, 2, 0, 0, 0, {}}));
    // With error 2 waiting, the data and DirectIO events queue behind it, though neither would
    // wait alone.
    EXPECT_TRUE(events.deferred({dispid::DataEvent, 3, 0, 0, 0, {}}));
    EXPECT_TRUE(events.deferred({dispid::DirectIOEvent, 4, 0, 0, 0, "kept"}));
    // Clearing the flag releases nothing; only errorEventAnswered starts the handling of what
    // waits.
    events.setAnsweringError(false);

    events.errorEventAnswered();
    events.errorEventAnswered();
    EXPECT_TRUE(handled.empty()) << "not inside the handler that answered";
    // Two answers in a row still schedule a single drain. The handler is not called inside the
    // answering code.
    ASSERT_EQ(scheduled.size(), 1u) << "one drain for any number of answers";
    runScheduled();
    EXPECT_EQ(handled, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_TRUE(events.empty());

    // Nothing waits: an answer schedules nothing.
    events.errorEventAnswered();
    EXPECT_TRUE(scheduled.empty());
}

// A waiting error handled during the drain answers too; an event arriving
// meanwhile waits behind the rest, and the one drain handles everything.
TEST_F(EventDeferralTest, EventsArrivingDuringTheDrainKeepTheirTurn) {
    events.setAnsweringError(true);
    ASSERT_TRUE(events.deferred({dispid::ErrorEvent, 1, 0, 0, 0, {}}));
    ASSERT_TRUE(events.deferred({dispid::DataEvent, 2, 0, 0, 0, {}}));
    events.setAnsweringError(false);
    // The hook acts only on event 1. It defers event 3, which waits because event 2 is still
    // queued. It then answers and calls drain from inside the running drain. The expected order 1,
    // 2, 3 and the empty schedule show that event 3 kept its place behind event 2 and that no
    // second drain was left queued.
    duringHandling = [this](Event& event) {
        if (event.a != 1)
            return;
        EXPECT_TRUE(events.deferred({dispid::StatusUpdateEvent, 3, 0, 0, 0, {}}));
        events.errorEventAnswered();
        events.drain();
    };
    events.errorEventAnswered();
    runScheduled();
    EXPECT_EQ(handled, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(scheduled.empty());
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace korvane::console
