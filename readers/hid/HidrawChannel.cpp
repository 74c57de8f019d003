#include "HidrawChannel.h"

#include "HidDescriptor.h"

#include <QSocketNotifier>

#include <linux/hidraw.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::readers {

namespace {

constexpr size_t kMinBuffer = 4096;

int64_t monotonicUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

std::string errnoText(int error) {
    return std::strerror(error);
}

} // namespace

HidrawChannel::HidrawChannel(QObject* parent) : QObject(parent), m_buffer(kMinBuffer, '\0') {}

HidrawChannel::~HidrawChannel() {
    close();
}

OpenResult HidrawChannel::open(const std::string& node, Callbacks callbacks) {
    close();
    OpenResult result;
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENODEV || error == ENXIO) {
            result.failure = OpenFailure::Absent;
            result.message = node + " is not there: the reader is not plugged in";
        } else if (error == EACCES || error == EPERM) {
            result.failure = OpenFailure::Permission;
            // The device source adds the kind's hint on how to get access.
            result.message = "no read access to " + node;
        } else {
            result.failure = OpenFailure::Other;
            result.message = "cannot open " + node + ": " + errnoText(error);
        }
        return result;
    }
    struct stat st {};
    int descriptorSize = 0;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) ||
        ::ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) < 0) {
        ::close(fd);
        result.failure = OpenFailure::Other;
        result.message = node + " is not a hidraw device (a HID reader's node is /dev/hidrawN)";
        return result;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            result.failure = OpenFailure::Busy;
            result.message = node + " is held by another program";
        } else {
            result.failure = OpenFailure::Other;
            result.message = "cannot lock " + node + ": " + errnoText(error);
        }
        return result;
    }

    DeviceIdentity identity;
    identity.node = node;
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(
        std::clamp(descriptorSize, 0, static_cast<int>(sizeof descriptor.value)));
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) >= 0)
        identity.descriptor.assign(reinterpret_cast<const char*>(descriptor.value),
                                   descriptor.size);
    char text[256] = {};
    if (::ioctl(fd, HIDIOCGRAWNAME(sizeof text - 1), text) >= 0)
        identity.name = text;
    std::memset(text, 0, sizeof text);
    if (::ioctl(fd, HIDIOCGRAWPHYS(sizeof text - 1), text) >= 0)
        identity.physical = text;
    hidraw_devinfo info{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) >= 0) {
        identity.bus = static_cast<uint16_t>(info.bustype);
        identity.vendor = static_cast<uint16_t>(info.vendor);
        identity.product = static_cast<uint16_t>(info.product);
    }
    const int largest = hid::walkReportDescriptor(identity.descriptor).largest;
    m_buffer.assign(std::max(kMinBuffer, static_cast<size_t>(largest) + 1), '\0');

    m_fd = fd;
    m_identity = std::move(identity);
    m_callbacks = std::move(callbacks);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &HidrawChannel::readReports);
    return result;
}

DeviceChannel::Check HidrawChannel::checkDevice() {
    if (m_fd < 0)
        return {false, "the node is not open"};
    const int largest = hid::walkReportDescriptor(m_identity.descriptor).largest;
    if (m_identity.descriptor.empty() || largest <= 0)
        return {false, "the device gave no report descriptor with an input report"};
    return {true, "report descriptor of " + std::to_string(m_identity.descriptor.size()) +
                      " bytes, input reports up to " + std::to_string(largest) + " bytes"};
}

void HidrawChannel::close() {
    if (m_notifier) {
        // Close may be called from the notifier's own signal (lost, or a
        // swipe that ends the session): it goes once that has returned.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd); // lets go of the lock too
        m_fd = -1;
    }
    m_callbacks = {};
}

void HidrawChannel::setReading(bool on) {
    if (!m_notifier || m_notifier->isEnabled() == on)
        return;
    // A card swiped while reading was off was not read: its report goes.
    if (on)
        drain();
    if (m_fd >= 0 && m_notifier)
        m_notifier->setEnabled(on);
}

void HidrawChannel::drain() {
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        lost();
        return;
    }
}

void HidrawChannel::readReports() {
    // Every read returns one whole report; take all that are queued.
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            RawInput input;
            input.timeUs = monotonicUs();
            input.bytes.assign(m_buffer.data(), static_cast<size_t>(n));
            // A copy: the callback may close this channel.
            if (const auto deliver = m_callbacks.input)
                deliver(input);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        lost(); // end of file, ENODEV, EIO: unplugged
        return;
    }
}

void HidrawChannel::lost() {
    auto lostCallback = m_callbacks.lost;
    close();
    if (lostCallback)
        lostCallback();
}

} // namespace korvane::readers
