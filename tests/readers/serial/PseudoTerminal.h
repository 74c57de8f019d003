#pragma once
// A pseudo-terminal standing for a serial reader: the test holds the master
// side as the reader would, the program opens the slave by its path. And a
// bounded wait that lets the Qt event loop run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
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

class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = ptsname(m_master);
    }
    ~PseudoTerminal() { hangUp(); }
    bool ok() const { return m_master >= 0 && !m_slave.empty(); }
    const std::string& slave() const { return m_slave; }

    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What the channel wrote, once at least `count` bytes came or the time is up.
    std::string receive(size_t count) const {
        std::string got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count && timer.elapsed() < kWaitMs) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[256];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<size_t>(n));
            }
            QCoreApplication::processEvents(); // the port writes from the event loop
        }
        return got;
    }
    void hangUp() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

} // namespace korvane::readers::testing
