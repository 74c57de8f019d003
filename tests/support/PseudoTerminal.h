#pragma once
// A pseudo-terminal standing for a serial reader's end of the cable: the test
// holds the master side, the program opens the slave by its path.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace korvane::test {

class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            if (const char* name = ::ptsname(m_master))
                m_slave = name;
    }
    ~PseudoTerminal() { hangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return m_master >= 0 && !m_slave.empty(); }
    const std::string& slave() const { return m_slave; } // "" when none could be made

    // The reader sends bytes; false when they could not all be written.
    [[nodiscard]] bool send(const std::string& bytes) const {
        return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What the program wrote, once at least `count` bytes came or waitMs passed.
    std::string receive(size_t count, int waitMs) const {
        std::string got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count && timer.elapsed() < waitMs) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[256];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<size_t>(n));
            }
            QCoreApplication::processEvents(); // the port writes from the event loop
        }
        return got;
    }
    // The cable pulled: the program's side hangs up.
    void hangUp() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

} // namespace korvane::test
