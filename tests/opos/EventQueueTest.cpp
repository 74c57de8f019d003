// The delivery rules of the event queue, with the scheduler run by hand: each
// case queues events and flips the switches, then the delivered order is
// compared as a whole. No event loop and no waiting.

#include "EventQueue.h"
#include "OposCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::opos {
namespace {

using namespace korvane::opos_codes;

// A scheduler whose tasks run when the test says so.
struct ManualScheduler {
    std::vector<std::function<void()>> tasks;
    EventQueue::Scheduler scheduler() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    // Runs tasks (and those they post) until none is left.
    void runAll() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.erase(tasks.begin());
            task();
        }
    }
};

// "D" data, "E2"/"E3" input error at locus input / input-data, "S<n>" status, "IO<n>" DirectIO.
std::string name(const QueuedEvent& e) {
    switch (e.kind) {
    case QueuedEvent::Kind::Data:
        return "D";
    case QueuedEvent::Kind::InputError:
        return e.locus == OPOS_EL_INPUT_DATA ? "E3" : "E2";
    case QueuedEvent::Kind::StatusUpdate:
        return "S" + std::to_string(e.status);
    case QueuedEvent::Kind::DirectIO:
        return "IO" + std::to_string(e.status);
    }
    return "?";
}

struct Fixture {
    ManualScheduler manual;
    std::vector<std::string> delivered;
    std::function<void(QueuedEvent&)> inHandler; // runs inside the application's handler
    EventQueue queue{manual.scheduler(), [this](QueuedEvent& e) {
                         delivered.push_back(name(e));
                         if (inHandler)
                             inHandler(e);
                     }};
};

struct OrderCase {
    const char* what;
    std::function<void(Fixture&)> act;
    std::vector<std::string> expected;
};

class DeliveryOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DeliveryOrder, IsAsTheRulesSay) {
    Fixture f;
    GetParam().act(f);
    f.manual.runAll();
    EXPECT_EQ(f.delivered, GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DeliveryOrder,
    ::testing::Values(OrderCase{"nothing is delivered inside the call that queued it",
                                [](Fixture& f) {
                                    f.queue.setDataEventEnabled(true);
                                    f.queue.pushData({});
                                    EXPECT_TRUE(f.delivered.empty());
                                },
                                {"D"}},
                      OrderCase{"input waits for DataEventEnabled; status and DirectIO do not",
                                [](Fixture& f) {
                                    f.queue.pushData({});
                                    f.queue.pushStatusUpdate(2001);
                                    f.queue.pushDirectIO(7, 0, u"");
                                },
                                {"S2001", "IO7"}},
                      OrderCase{"a data event clears DataEventEnabled: the second waits",
                                [](Fixture& f) {
                                    f.queue.setDataEventEnabled(true);
                                    f.queue.pushData({});
                                    f.queue.pushData({});
                                },
                                {"D"}},
                      OrderCase{"an input error goes ahead of waiting data, and after it",
                                [](Fixture& f) {
                                    f.queue.pushData({});
                                    f.queue.pushInputError({});
                                    f.queue.setDataEventEnabled(true);
                                },
                                {"E3", "D"}},
                      OrderCase{"with no data waiting an input error comes once, at locus input",
                                [](Fixture& f) {
                                    f.queue.setDataEventEnabled(true);
                                    f.queue.pushInputError({});
                                },
                                {"E2"}},
                      OrderCase{"FreezeEvents holds everything until thawed, in order",
                                [](Fixture& f) {
                                    f.queue.setFrozen(true);
                                    f.queue.setDataEventEnabled(true);
                                    f.queue.pushStatusUpdate(2001);
                                    f.queue.pushData({});
                                    f.manual.runAll();
                                    EXPECT_TRUE(f.delivered.empty());
                                    f.queue.setFrozen(false);
                                },
                                {"S2001", "D"}},
                      OrderCase{"dropping input keeps status events",
                                [](Fixture& f) {
                                    f.queue.pushData({});
                                    f.queue.pushStatusUpdate(2002);
                                    f.queue.pushInputError({});
                                    f.queue.dropInput();
                                    EXPECT_EQ(f.queue.dataCount(), 0);
                                    f.queue.setDataEventEnabled(true);
                                },
                                {"S2002"}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) {
        return "Case" + std::to_string(row.index);
    });

TEST(EventQueue, EventsWaitWhileAHandlerRuns) {
    Fixture f;
    // The first handler raises two more events and runs a nested loop, as a
    // modal dialog does: nothing may be delivered until it returns.
    f.inHandler = [&f](QueuedEvent& e) {
        if (e.status != 1)
            return;
        f.queue.pushStatusUpdate(2);
        f.queue.pushDirectIO(3, 0, u"");
        f.manual.runAll();
        EXPECT_EQ(f.delivered, std::vector<std::string>{"S1"});
    };
    f.queue.pushStatusUpdate(1);
    f.manual.runAll();
    EXPECT_EQ(f.delivered, (std::vector<std::string>{"S1", "S2", "IO3"}));
}

TEST(EventQueue, AHandlerMayEndTheQueue) {
    ManualScheduler manual;
    std::vector<std::string> delivered;
    std::unique_ptr<EventQueue> queue;
    queue = std::make_unique<EventQueue>(manual.scheduler(), [&](QueuedEvent& e) {
        delivered.push_back(name(e));
        queue.reset(); // the application closed the device in its handler
    });
    queue->pushStatusUpdate(1);
    queue->pushStatusUpdate(2);
    manual.runAll(); // the posted task of an ended queue does nothing
    EXPECT_EQ(delivered, std::vector<std::string>{"S1"});
}

// What scripts wait for: events on their way, not those the application holds.
TEST(EventQueue, DeliverableCountsOnlyWhatIsOnItsWay) {
    Fixture f;
    f.queue.pushData({});
    f.queue.pushData({});
    f.queue.pushStatusUpdate(1);
    EXPECT_EQ(f.queue.deliverable(), 1u) << "the status event; data waits for DataEventEnabled";
    f.manual.runAll();
    EXPECT_EQ(f.queue.deliverable(), 0u) << "two data events held, nothing on its way";
    f.queue.setDataEventEnabled(true);
    EXPECT_EQ(f.queue.deliverable(), 2u);
    f.queue.setFrozen(true);
    EXPECT_EQ(f.queue.deliverable(), 0u);
    f.queue.setFrozen(false);
    f.inHandler = [&f](QueuedEvent&) { f.queue.setDataEventEnabled(true); }; // re-armed
    f.manual.runAll();
    EXPECT_EQ(f.queue.deliverable(), 0u);
    EXPECT_EQ(f.delivered, (std::vector<std::string>{"S1", "D", "D"}));
}

} // namespace
} // namespace korvane::opos
