#pragma once
// The keyboard-wedge reader's device: an evdev node, grabbed so that what the
// reader types reaches this program only (not the focused window), read on
// the Qt event loop with libevdev. Delivers each input event as RawInput
// with its time in microseconds; a SYN_DROPPED is delivered as it is so the
// decoder drops the swipe it cut into.

#include "DeviceChannel.h"

#include <memory>

struct libevdev;
class QSocketNotifier;

namespace korvane::readers {

class EvdevChannel : public DeviceChannel {
public:
    EvdevChannel() = default;
    ~EvdevChannel() override;

    OpenResult open(const std::string& node, Callbacks callbacks) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    void setReading(bool on) override;
    DeviceIdentity identity() const override { return m_identity; }

private:
    void readAvailable();
    bool anyKeyDown() const;
    void waitForKeysUp();
    void discardPending();

    int m_fd = -1;
    libevdev* m_device = nullptr;
    bool m_grabbed = false;
    QSocketNotifier* m_notifier = nullptr;
    Callbacks m_callbacks;
    DeviceIdentity m_identity;
    // Lets a read in progress see that a callback closed or destroyed us.
    std::shared_ptr<int> m_alive;
};

} // namespace korvane::readers
