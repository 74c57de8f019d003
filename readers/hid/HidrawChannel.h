#pragma once
// The hidraw node of a HID card reader: opened read-only and held with an
// exclusive lock, its report descriptor read for the identity and the report
// size, and each report read whole as one RawInput on the Qt event loop.

#include "FdChannel.h"

namespace korvane::readers {

class HidrawChannel : public FdChannel {
public:
    explicit HidrawChannel(QObject* parent = nullptr);
    ~HidrawChannel() override;

    OpenResult open(const std::string& node, Callbacks callbacks) override;
    DeviceIdentity identity() const override { return m_identity; }
    // The device gave a report descriptor with an input report in it.
    Check checkDevice() override;

    // The read buffer: never smaller than the largest report the descriptor
    // names, plus its report ID byte.
    size_t bufferSize() const { return m_buffer.size(); }

private:
    void readAvailable() override;
    void discardPending() override;

    DeviceIdentity m_identity;
    std::string m_buffer;
};

} // namespace korvane::readers
