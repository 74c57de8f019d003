#include "FdChannel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvane::readers {

FdChannel::~FdChannel() {
    // close() calls a virtual function: the kind's part is gone by now, and
    // each kind closes in its own destructor.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

OpenResult FdChannel::openNode(const std::string& node, int& fd) {
    fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        return {};
    const int error = errno;
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return {OpenFailure::Absent, node + " is not there (is the reader plugged in?)"};
    if (error == EACCES || error == EPERM)
        // The device source adds the kind's hint on how to get access.
        return {OpenFailure::Permission, "no permission to read " + node};
    return {OpenFailure::Other, "cannot open " + node + ": " + std::strerror(error)};
}

void FdChannel::adopt(int fd, Callbacks callbacks) {
    m_fd = fd;
    m_callbacks = std::move(callbacks);
    ++m_generation;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

void FdChannel::close() {
    if (m_fd < 0)
        return;
    ++m_generation;
    // Close may come from inside the notifier's own signal (a callback, or a
    // loss): it goes once that has returned.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    release();
    ::close(m_fd); // lets go of a lock with it
    m_fd = -1;
}

void FdChannel::setReading(bool on) {
    if (m_notifier == nullptr || m_notifier->isEnabled() == on)
        return;
    // What came while the reader was held but not read belongs to no swipe
    // the host asked for.
    if (on)
        discardPending();
    m_notifier->setEnabled(on);
}

bool FdChannel::deliver(const RawInput& input) {
    const uint64_t generation = m_generation;
    if (m_callbacks.input)
        m_callbacks.input(input);
    return generation == m_generation;
}

void FdChannel::lose() {
    close();
    if (m_callbacks.lost)
        m_callbacks.lost();
}

} // namespace korvane::readers
