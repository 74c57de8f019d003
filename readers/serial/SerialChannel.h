#pragma once
// The device side of a serial reader: a tty opened through Qt Serial Port
// with the configured line settings, held against other programs (Qt's lock
// file and TIOCEXCL), whose received bytes go out as RawInput chunks and to
// which commands are written. A hang-up or unplug is reported as lost.
// One port, owned by the channel for its whole life and opened and closed
// with it, so that closing from inside the port's own signal is safe.

#include "DeviceChannel.h"
#include "SerialSettings.h"

#include <QObject>

#include <cstdint>

class QByteArray;
class QSerialPort;

namespace korvane::readers {

class SerialChannel : public QObject, public DeviceChannel {
public:
    explicit SerialChannel(SerialSettings settings, QObject* parent = nullptr);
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
    void lose();

    SerialSettings m_settings;
    Callbacks m_callbacks;
    std::string m_node;
    QSerialPort* m_port; // a child: lives as long as the channel
    bool m_reading = false;
    // Counts opens and closes: a loss noticed inside a call of the owner's is
    // told from the event loop, unless the port was closed or opened since.
    uint64_t m_generation = 0;
    // While the communication test waits, what arrives is its answer.
    bool m_probing = false;
    QByteArray* m_probed = nullptr;
};

} // namespace korvane::readers
