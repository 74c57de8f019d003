#pragma once
// The device side of a serial reader: a tty opened through Qt Serial Port
// with the configured line settings, held against other programs (Qt's lock
// file and TIOCEXCL), whose received bytes go out as RawInput chunks and to
// which commands are written. A hang-up or unplug is reported as lost.

#include "DeviceChannel.h"
#include "SerialSettings.h"

#include <memory>

class QByteArray;
class QSerialPort;
class QObject;

namespace korvane::readers {

class SerialChannel : public DeviceChannel {
public:
    explicit SerialChannel(SerialSettings settings);
    ~SerialChannel() override;

    OpenResult open(const std::string& node, Callbacks callbacks) override;
    void close() override;
    bool isOpen() const override;
    void setReading(bool on) override;
    bool write(const std::string& bytes) override;
    DeviceIdentity identity() const override;
    // The port's line settings are the configured ones; a reader driven by
    // commands also answers its communication test.
    Check checkDevice() override;

    // How long the communication test waits for the answer.
    static constexpr int kAnswerMs = 1000;

private:
    void received();
    // Sends the communication test and waits for its answer; "" or what is wrong.
    std::string communicationTest();
    void failed(int error);

    SerialSettings m_settings;
    Callbacks m_callbacks;
    std::string m_node;
    QSerialPort* m_port = nullptr;
    bool m_reading = false;
    // While the communication test waits, what arrives is its answer.
    bool m_probing = false;
    QByteArray* m_probed = nullptr;
};

} // namespace korvane::readers
