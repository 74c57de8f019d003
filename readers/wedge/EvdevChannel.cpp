#include "EvdevChannel.h"

#include <libevdev/libevdev.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korvane::readers {

namespace {

// How long Claim waits for a key the reader (or a person) holds down before
// grabbing anyway: a grab with a key down leaves that key stuck for the
// desktop.
constexpr int kKeyReleaseWaitMs = 500;
// Events handled per wake-up; the notifier fires again for the rest.
constexpr int kEventsPerWake = 1024;

std::string text(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

RawInput toRaw(const input_event& ev) {
    RawInput raw;
    raw.timeUs = static_cast<int64_t>(ev.input_event_sec) * 1'000'000 +
                 static_cast<int64_t>(ev.input_event_usec);
    raw.type = ev.type;
    raw.code = ev.code;
    raw.value = ev.value;
    return raw;
}

} // namespace

EvdevChannel::~EvdevChannel() {
    close();
}

OpenResult EvdevChannel::open(const std::string& node, Callbacks callbacks) {
    close();
    int fd = -1;
    if (OpenResult opened = openNode(node, fd); !opened.ok())
        return opened;
    libevdev* device = nullptr;
    if (const int rc = libevdev_new_from_fd(fd, &device); rc < 0) {
        ::close(fd);
        if (rc == -ENODEV)
            return {OpenFailure::Absent, node + " went away while opening it"};
        return {OpenFailure::Other,
                node + " is not an input event device (" + std::strerror(-rc) + ")"};
    }
    libevdev_set_clock_id(device, CLOCK_MONOTONIC);
    m_device = device;

    waitForKeysUp(fd);
    if (const int rc = libevdev_grab(m_device, LIBEVDEV_GRAB); rc < 0) {
        libevdev_free(m_device);
        m_device = nullptr;
        ::close(fd);
        if (rc == -EBUSY)
            return {OpenFailure::Busy, node + " is grabbed: another program holds it"};
        if (rc == -ENODEV)
            return {OpenFailure::Absent, node + " went away while opening it"};
        return {OpenFailure::Other,
                "cannot take " + node + " for this program: " + std::strerror(-rc)};
    }
    m_grabbed = true;

    m_identity = {};
    m_identity.name = text(libevdev_get_name(m_device));
    m_identity.node = node;
    m_identity.physical = text(libevdev_get_phys(m_device));
    m_identity.bus = static_cast<uint16_t>(libevdev_get_id_bustype(m_device));
    m_identity.vendor = static_cast<uint16_t>(libevdev_get_id_vendor(m_device));
    m_identity.product = static_cast<uint16_t>(libevdev_get_id_product(m_device));
    m_identity.version = static_cast<uint16_t>(libevdev_get_id_version(m_device));

    adopt(fd, std::move(callbacks));
    return {};
}

bool EvdevChannel::anyKeyDown() const {
    for (unsigned int code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(m_device, EV_KEY, code) &&
            libevdev_get_event_value(m_device, EV_KEY, code) != 0)
            return true;
    }
    return false;
}

void EvdevChannel::waitForKeysUp(int fd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kKeyReleaseWaitMs);
    while (anyKeyDown()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return;
        // Only libevdev's view of the keys matters here; the events themselves
        // come before the grab and belong to whoever has the focus.
        input_event ev{};
        int rc = 0;
        int count = 0;
        do {
            rc = libevdev_next_event(m_device, LIBEVDEV_READ_FLAG_NORMAL, &ev);
            while (rc == LIBEVDEV_READ_STATUS_SYNC)
                rc = libevdev_next_event(m_device, LIBEVDEV_READ_FLAG_SYNC, &ev);
        } while (rc == LIBEVDEV_READ_STATUS_SUCCESS && ++count < kEventsPerWake);
        if (rc < 0 && rc != -EAGAIN)
            return;
    }
}

void EvdevChannel::release() {
    if (m_device != nullptr) {
        if (m_grabbed)
            libevdev_grab(m_device, LIBEVDEV_UNGRAB);
        libevdev_free(m_device);
        m_device = nullptr;
    }
    m_grabbed = false;
}

void EvdevChannel::discardPending() {
    if (m_device == nullptr)
        return;
    input_event ev{};
    int rc = 0;
    int count = 0;
    do {
        rc = libevdev_next_event(m_device, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        while (rc == LIBEVDEV_READ_STATUS_SYNC)
            rc = libevdev_next_event(m_device, LIBEVDEV_READ_FLAG_SYNC, &ev);
    } while (rc == LIBEVDEV_READ_STATUS_SUCCESS && ++count < 64 * kEventsPerWake);
}

void EvdevChannel::readAvailable() {
    input_event ev{};
    for (int count = 0; count < kEventsPerWake; ++count) {
        int rc = libevdev_next_event(m_device, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // ev is the SYN_DROPPED itself: the decoder drops the swipe; then
            // the state libevdev resynchronised, ending in a SYN_REPORT.
            if (!deliver(toRaw(ev)))
                return;
            while ((rc = libevdev_next_event(m_device, LIBEVDEV_READ_FLAG_SYNC, &ev)) ==
                   LIBEVDEV_READ_STATUS_SYNC) {
                if (!deliver(toRaw(ev)))
                    return;
            }
            if (rc == -EAGAIN)
                continue;
        }
        if (rc == -EAGAIN)
            return;
        if (rc < 0) {
            // -ENODEV: unplugged; any other read error leaves us as deaf.
            lose();
            return;
        }
        if (!deliver(toRaw(ev)))
            return;
    }
}

} // namespace korvane::readers
