#pragma once
// What the channels on a plain device node (evdev, hidraw) share: opening the
// node with its failure sorted by errno, a notifier on the Qt event loop that
// reads only while reading is on, and the one guard that keeps the
// DeviceChannel contract: a read loop stops as soon as a callback closed the
// channel. A kind adds how it takes the node, reads it and lets it go.

#include "DeviceChannel.h"

#include <QObject>

#include <cstdint>

class QSocketNotifier;

namespace korvane::readers {

class FdChannel : public QObject, public DeviceChannel {
public:
    explicit FdChannel(QObject* parent = nullptr) : QObject(parent) {}
    ~FdChannel() override;

    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    void setReading(bool on) override;

protected:
    // Opens node read-only and non-blocking; fd is -1 and the result says why
    // when it cannot be.
    static OpenResult openNode(const std::string& node, int& fd);
    // The channel takes fd (opened and taken exclusively by the kind): reading
    // stays off until setReading(true).
    void adopt(int fd, Callbacks callbacks);
    int fd() const { return m_fd; }

    // Reads what is queued, handing each unit to deliver(); called on the
    // event loop while reading is on.
    virtual void readAvailable() = 0;
    // Drops what was queued while reading was off. Stops quietly on an error:
    // the notifier then reports it from the event loop.
    virtual void discardPending() = 0;
    // Lets go of what the kind took on the fd (a grab, a library's state),
    // just before the fd is closed.
    virtual void release() {}

    // Hands one unit on; false when the callback closed the channel, and then
    // nothing of the read in progress may be touched again.
    bool deliver(const RawInput& input);
    // The device is gone: close, then say so once.
    void lose();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    Callbacks m_callbacks;
    // Counts opens and closes: a read in progress compares it to see whether a
    // callback closed the channel under it.
    uint64_t m_generation = 0;
};

} // namespace korvane::readers
