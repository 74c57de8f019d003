#include "NetworkLink.h"

#include "SerialTesting.h"
#include "SystemDeps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <climits>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace korvane::readers::testing {

namespace {

const QString kSuite = QStringLiteral("readers");
constexpr int kStartMs = 5000;

// The loopback address and a port as /proc/net/tcp writes them ("0100007F:9329").
bool isLoopbackPort(const QByteArray& local, uint16_t& port) {
    const QList<QByteArray> parts = local.split(':');
    if (parts.size() != 2 || parts[0] != "0100007F")
        return false;
    bool ok = false;
    port = static_cast<uint16_t>(parts[1].toUInt(&ok, 16));
    return ok;
}

// Where a /proc fd entry points: "/dev/pts/3", "socket:[1234]".
std::string linkTarget(const QString& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The entries of a /proc fd folder.
QStringList descriptors(const QDir& fds) {
    return fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
}

} // namespace

std::string networkCommandsProblem() {
    const korvane::testing::SystemDeps& deps = korvane::testing::projectSystemDeps();
    if (!deps.error.isEmpty())
        return deps.error.toStdString();
    for (const char* command : {"ser2net", "socat"}) {
        const QString why =
            korvane::testing::unlistedCommand(deps, kSuite, QString::fromLatin1(command));
        if (!why.isEmpty())
            return why.toStdString();
    }
    const QString missing = korvane::testing::missingCommands(deps, kSuite);
    if (!missing.isEmpty())
        return "the readers tests need " + missing.toStdString() +
               " (scripts/install-deps installs them)";
    return {};
}

// ---- ChildProcess ----

std::string ChildProcess::start(const QString& program, const QStringList& arguments) {
    stop();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes or is killed takes its servers with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kStartMs))
        return program.toStdString() +
               " could not be started: " + m_process.errorString().toStdString();
    return {};
}

void ChildProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    m_output += m_process.readAll();
}

std::string ChildProcess::output() {
    m_output += m_process.readAll();
    return m_output.toStdString();
}

// ---- ser2net ----

SerialServer::SerialServer(std::string device, std::string folder)
    : m_device(std::move(device)), m_folder(std::move(folder)) {}

std::string SerialServer::start(uint16_t port) {
    m_process.stop();
    // The reader's port, at the line settings the console's entry has; local:
    // a pseudo-terminal has no modem lines to wait for. The opening string
    // tells the reader when the port is ready.
    const QString config = QDir(QString::fromStdString(m_folder)).filePath("ser2net.yaml");
    QFile file(config);
    const QByteArray text = "connection: &reader\n"
                            "  accepter: tcp,127.0.0.1," +
                            QByteArray::number(port) +
                            "\n"
                            "  connector: serialdev," +
                            QByteArray::fromStdString(m_device) +
                            ",9600n81,local\n"
                            "  options:\n"
                            "    openstr: " +
                            kOpened + "\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return "cannot write " + config.toStdString();
    file.close();
    // -d: in the foreground, its log on standard output (for failure messages,
    // not the system log); -u: no UUCP lock (the test's terminal is its own).
    if (std::string failed =
            m_process.start(QStringLiteral("ser2net"), {QStringLiteral("-d"), QStringLiteral("-u"),
                                                        QStringLiteral("-c"), config});
        !failed.empty())
        return failed;
    uint16_t listening = 0;
    waitFor(
        [&] {
            listening = listeningPort(m_process.pid());
            // A port it cannot have leaves it running, serving nothing.
            return (listening != 0 && (port == 0 || listening == port)) || !m_process.running() ||
                   m_process.output().find("Unable to startup") != std::string::npos;
        },
        kStartMs);
    if (listening == 0 || (port != 0 && listening != port)) {
        m_process.stop();
        return "ser2net did not listen on 127.0.0.1:" + std::to_string(port) + ": " +
               m_process.output();
    }
    m_port = listening;
    return {};
}

std::string SerialServer::restart() {
    if (start(m_port).empty())
        return {};
    return start(0);
}

// ---- socat ----

std::string LocalLink::start(uint16_t port) {
    m_process.stop();
    // The TCP side first: the link appears only once the connection is made.
    if (std::string failed = m_process.start(
            QStringLiteral("socat"),
            {QStringLiteral("tcp:127.0.0.1:%1").arg(port),
             QStringLiteral("pty,rawer,link=%1").arg(QString::fromStdString(m_link))});
        !failed.empty())
        return failed;
    const bool linked = waitFor(
        [&] { return QFileInfo::exists(QString::fromStdString(m_link)) || !m_process.running(); },
        kStartMs);
    if (!linked || !m_process.running()) {
        m_process.stop();
        return "socat made no link at " + m_link + ": " + m_process.output();
    }
    return {};
}

bool LocalLink::waitUntilGone(int ms) {
    return waitFor(
        [&] {
            return !m_process.running() && !QFileInfo(QString::fromStdString(m_link)).isSymLink();
        },
        ms);
}

// ---- /proc ----

uint16_t listeningPort(qint64 pid) {
    if (pid <= 0)
        return 0;
    QSet<QByteArray> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : descriptors(fds)) {
        const std::string target = linkTarget(fds.filePath(fd));
        if (target.rfind("socket:[", 0) == 0 && target.back() == ']')
            sockets.insert(QByteArray::fromStdString(target.substr(8, target.size() - 9)));
    }
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (sockets.isEmpty() || !tcp.open(QIODevice::ReadOnly))
        return 0;
    // "sl local_address rem_address st ... uid timeout inode"; 0A is LISTEN.
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        uint16_t port = 0;
        if (fields.size() > 9 && fields[3] == "0A" && sockets.contains(fields[9]) &&
            isLoopbackPort(fields[1], port))
            return port;
    }
    return 0;
}

int descriptorsOpenOn(const std::string& node) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors(fds)) {
        if (linkTarget(fds.filePath(fd)) == node)
            ++count;
    }
    return count;
}

} // namespace korvane::readers::testing
