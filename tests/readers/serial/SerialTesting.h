#pragma once
// What the serial tests share: a bounded wait that lets the Qt event loop run,
// and the pseudo-terminal that stands for the reader.

#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

namespace korvane::readers::testing {

inline constexpr int kWaitMs = 3000;

// Runs the event loop until done() or the time is up; never hangs.
inline bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(1000);
    }
    return true;
}

// Lets events run for a while, for checking that nothing comes.
inline void settle(int ms = 200) {
    waitFor([] { return false; }, ms);
}

// The shared pseudo-terminal, its sends checked as test assertions.
class PseudoTerminal : public korvane::test::PseudoTerminal {
public:
    void send(const std::string& bytes) const {
        ASSERT_TRUE(korvane::test::PseudoTerminal::send(bytes));
    }
    std::string receive(size_t count) const {
        return korvane::test::PseudoTerminal::receive(count, kWaitMs);
    }
};

} // namespace korvane::readers::testing
