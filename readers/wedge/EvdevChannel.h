#pragma once
// The keyboard-wedge reader's device: an evdev node, grabbed so that what the
// reader types reaches this program only (not the focused window), read on
// the Qt event loop with libevdev. Delivers each input event as RawInput
// with its time in microseconds; a SYN_DROPPED is delivered as it is so the
// decoder drops the swipe it cut into.

#include "FdChannel.h"

struct libevdev;

namespace korvane::readers {

class EvdevChannel : public FdChannel {
public:
    EvdevChannel() = default;
    ~EvdevChannel() override;

    OpenResult open(const std::string& node, Callbacks callbacks) override;
    DeviceIdentity identity() const override { return m_identity; }

private:
    void readAvailable() override;
    void discardPending() override;
    void release() override;
    bool anyKeyDown() const;
    void waitForKeysUp(int fd);

    libevdev* m_device = nullptr;
    bool m_grabbed = false;
    DeviceIdentity m_identity;
};

} // namespace korvane::readers
