#pragma once
// A serial reader on another machine, with both machines on this one: ser2net
// serves the reader's port over TCP on the loopback address, and socat makes
// the local pseudo-terminal link the console's services file names. Every
// process is started by the test, dies with it (even if the test crashes) and
// is reaped on every path; ports are the system's free ones, files live in
// the test's own folder.

#include <QProcess>
#include <QString>

#include <cstdint>
#include <string>

namespace korvane::readers::testing {

// Why this suite cannot start ser2net and socat (not in scripts/system-deps
// for it, or not installed), or "".
std::string networkCommandsProblem();

// A child process with a bounded stop that is always reaped.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // "" when started, else why not.
    std::string start(const QString& program, const QStringList& arguments);
    // Asks it to end, kills it if it does not soon, and reaps it.
    void stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // What it wrote on its standard output and error, for failure messages.
    std::string output();

private:
    QProcess m_process;
    QByteArray m_output;
};

// ser2net serving one device on 127.0.0.1.
class SerialServer {
public:
    SerialServer(std::string device, std::string folder);
    // What ser2net writes to the device each time it has opened and set it up.
    static constexpr const char* kOpened = "SERVED";

    // Serves the device on the port (0: one the system picks), and waits until
    // ser2net listens on it; "" or why not.
    std::string start(uint16_t port = 0);
    // The reader's machine comes back: the same port if it can still be had.
    std::string restart();
    void stop() { m_process.stop(); }
    uint16_t port() const { return m_port; }

private:
    std::string m_device;
    std::string m_folder;
    uint16_t m_port = 0;
    ChildProcess m_process;
};

// socat linking a local pseudo-terminal at `link` to a TCP port on 127.0.0.1.
class LocalLink {
public:
    explicit LocalLink(std::string link) : m_link(std::move(link)) {}

    // Connects, then makes the link; waits until the link is there. "" or why not.
    std::string start(uint16_t port);
    // Whether socat has ended by itself (its far end went away) and its link
    // is gone, within the time.
    bool waitUntilGone(int ms);
    void stop() { m_process.stop(); }
    const std::string& path() const { return m_link; }

private:
    std::string m_link;
    ChildProcess m_process;
};

// The TCP port on 127.0.0.1 the process listens on, or 0.
uint16_t listeningPort(qint64 pid);
// How many of this process's file descriptors are open on the node.
int descriptorsOpenOn(const std::string& node);

} // namespace korvane::readers::testing
