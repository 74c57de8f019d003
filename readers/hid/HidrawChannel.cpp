#include "HidrawChannel.h"

#include "HidDescriptor.h"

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

HidrawChannel::HidrawChannel(QObject* parent) : FdChannel(parent), m_buffer(kMinBuffer, '\0') {}

HidrawChannel::~HidrawChannel() {
    close();
}

OpenResult HidrawChannel::open(const std::string& node, Callbacks callbacks) {
    close();
    int fd = -1;
    if (OpenResult opened = openNode(node, fd); !opened.ok())
        return opened;
    OpenResult result;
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

    m_identity = std::move(identity);
    adopt(fd, std::move(callbacks));
    return result;
}

DeviceChannel::Check HidrawChannel::checkDevice() {
    if (!isOpen())
        return {false, "the node is not open"};
    const int largest = hid::walkReportDescriptor(m_identity.descriptor).largest;
    if (m_identity.descriptor.empty() || largest <= 0)
        return {false, "the device gave no report descriptor with an input report"};
    return {true, "report descriptor of " + std::to_string(m_identity.descriptor.size()) +
                      " bytes, input reports up to " + std::to_string(largest) + " bytes"};
}

void HidrawChannel::discardPending() {
    while (::read(fd(), m_buffer.data(), m_buffer.size()) > 0) {
    }
}

void HidrawChannel::readAvailable() {
    // Every read returns one whole report; take all that are queued.
    for (;;) {
        const ssize_t n = ::read(fd(), m_buffer.data(), m_buffer.size());
        if (n > 0) {
            RawInput input;
            input.timeUs = monotonicUs();
            input.bytes.assign(m_buffer.data(), static_cast<size_t>(n));
            if (!deliver(input))
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        lose(); // end of file, ENODEV, EIO: unplugged
        return;
    }
}

} // namespace korvane::readers
