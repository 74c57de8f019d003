#include "SerialChannel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace korvane::readers {

namespace {

int64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

QSerialPort::Parity qtParity(SerialParity parity) {
    switch (parity) {
    case SerialParity::None:
        return QSerialPort::NoParity;
    case SerialParity::Even:
        return QSerialPort::EvenParity;
    case SerialParity::Odd:
        return QSerialPort::OddParity;
    case SerialParity::Space:
        return QSerialPort::SpaceParity;
    case SerialParity::Mark:
        return QSerialPort::MarkParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(SerialStopBits stopBits) {
    switch (stopBits) {
    case SerialStopBits::One:
        return QSerialPort::OneStop;
    case SerialStopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case SerialStopBits::Two:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QSerialPort::FlowControl qtFlow(SerialFlow flow) {
    switch (flow) {
    case SerialFlow::None:
        return QSerialPort::NoFlowControl;
    case SerialFlow::Hardware:
        return QSerialPort::HardwareControl;
    case SerialFlow::Software:
        return QSerialPort::SoftwareControl;
    }
    return QSerialPort::NoFlowControl;
}

} // namespace

SerialChannel::SerialChannel(SerialSettings settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_port(new QSerialPort(this)) {
    connect(m_port, &QSerialPort::readyRead, this, &SerialChannel::received);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { failed(static_cast<int>(error)); });
}

SerialChannel::~SerialChannel() {
    close();
}

OpenResult SerialChannel::open(const std::string& node, Callbacks callbacks) {
    close();
    // The port is opened and locked as the node a link (/dev/serial/by-id/...)
    // points to, so that its lock file is the one other programs take.
    char* real = ::realpath(node.c_str(), nullptr);
    if (real == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {OpenFailure::Absent, node + " does not exist (is the reader plugged in?)"};
        return {OpenFailure::Other, "cannot open " + node + ": " + std::strerror(errno)};
    }
    const std::string target = real;
    std::free(real);

    QSerialPort* const port = m_port;
    port->setPortName(QString::fromLocal8Bit(target.c_str()));
    port->setBaudRate(m_settings.baud);
    port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits));
    port->setParity(qtParity(m_settings.parity));
    port->setStopBits(qtStopBits(m_settings.stopBits));
    port->setFlowControl(qtFlow(m_settings.flow));
    if (!port->open(QIODevice::ReadWrite)) {
        const std::string why = port->errorString().toStdString();
        switch (port->error()) {
        case QSerialPort::DeviceNotFoundError:
            return {OpenFailure::Absent, node + " is not there: " + why};
        case QSerialPort::PermissionError:
            // Qt says the same for a port whose lock another program holds:
            // the node's permissions tell them apart.
            if (::access(target.c_str(), R_OK | W_OK) == 0)
                return {OpenFailure::Busy, node + " is in use by another program: " + why};
            return {OpenFailure::Permission, "no permission to open " + node + ": " + why};
        case QSerialPort::OpenError:
            return {OpenFailure::Busy, node + " is already open: " + why};
        default:
            return {OpenFailure::Other, "cannot open " + node + ": " + why};
        }
    }
    // Other programs that ignore lock files still cannot open it. Not every
    // tty driver supports it; the lock file then still holds.
    (void)::ioctl(static_cast<int>(port->handle()), TIOCEXCL);
    // Bytes that came before the port was ours belong to nobody.
    port->clear(QSerialPort::Input);

    m_node = node;
    m_callbacks = std::move(callbacks);
    m_reading = false;
    ++m_generation;
    return {};
}

void SerialChannel::close() {
    if (!m_port->isOpen())
        return;
    ++m_generation;
    // What is still owed to the reader (the reset Disable sends) is written
    // before the port closes, or the reader stays armed; briefly, a port
    // that takes nothing does not hold up Close.
    constexpr int kFlushBoundMs = 500;
    QDeadlineTimer deadline(kFlushBoundMs);
    while (m_port->isOpen() && m_port->bytesToWrite() > 0 && !deadline.hasExpired() &&
           m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
    }
    if (m_port->isOpen())
        m_port->close();
    m_reading = false;
}

bool SerialChannel::isOpen() const {
    return m_port->isOpen();
}

void SerialChannel::setReading(bool on) {
    m_reading = on;
}

bool SerialChannel::write(const std::string& bytes) {
    if (!isOpen())
        return false;
    return m_port->write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

DeviceIdentity SerialChannel::identity() const {
    DeviceIdentity identity;
    identity.node = m_node;
    identity.bus = 0;
    if (!isOpen())
        return identity;
    const QSerialPortInfo info(*m_port);
    identity.name = info.description().toStdString();
    if (identity.name.empty())
        identity.name = info.portName().toStdString();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
        identity.bus = 0x0003; // BUS_USB: only USB adapters report these
        identity.vendor = info.vendorIdentifier();
        identity.product = info.productIdentifier();
    }
    return identity;
}

DeviceChannel::Check SerialChannel::checkDevice() {
    if (!isOpen())
        return {false, "the port is not open"};
    SerialSettings now = m_settings;
    now.baud = static_cast<int>(m_port->baudRate());
    now.dataBits = static_cast<int>(m_port->dataBits());
    const bool same = now.baud == m_settings.baud && now.dataBits == m_settings.dataBits &&
                      m_port->parity() == qtParity(m_settings.parity) &&
                      m_port->stopBits() == qtStopBits(m_settings.stopBits) &&
                      m_port->flowControl() == qtFlow(m_settings.flow);
    if (!same)
        return {false, "the port is not set as configured (" + m_settings.lineText() + ")"};
    std::string found = "port settings " + m_settings.lineText() + " as configured";
    if (m_settings.framing == SerialFraming::EscRead) {
        if (const std::string problem = communicationTest(); !problem.empty())
            return {false, problem};
        found += "; the reader answered its communication test";
    }
    return {true, found};
}

std::string SerialChannel::communicationTest() {
    // Reset (ends a pending read), the test (ESC e), then read again if it was.
    const QByteArray reset("\x1b" "a"), test("\x1b" "e"), answer("\x1b" "y"),
        rearm("\x1b" "r");
    QByteArray got;
    m_probing = true;
    m_probed = &got;
    QElapsedTimer clock;
    clock.start();
    m_port->write(reset + test);
    m_port->waitForBytesWritten(kAnswerMs);
    while (isOpen() && !got.contains(answer) && clock.elapsed() < kAnswerMs)
        m_port->waitForReadyRead(static_cast<int>(std::max<qint64>(1, kAnswerMs - clock.elapsed())));
    m_probing = false;
    m_probed = nullptr;
    if (!isOpen())
        return "the port went away during the communication test";
    if (m_reading)
        m_port->write(rearm);
    if (!got.contains(answer))
        return "the reader did not answer its communication test (ESC e) within " +
               std::to_string(kAnswerMs) + " ms";
    return {};
}

void SerialChannel::received() {
    // Read even while not reading: input that nobody asked for is dropped
    // rather than delivered when reading starts.
    const QByteArray bytes = m_port->readAll();
    if (m_probing) {
        m_probed->append(bytes);
        return;
    }
    if (!m_reading || bytes.isEmpty() || !m_callbacks.input)
        return;
    RawInput input;
    input.timeUs = monotonicUs();
    input.bytes.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    m_callbacks.input(input);
}

void SerialChannel::failed(int error) {
    // A hang-up or unplug shows as a resource error, a read that fails on a
    // port that is gone as a read error.
    if (!isOpen() || (error != QSerialPort::ResourceError && error != QSerialPort::ReadError))
        return;
    if (!m_probing) {
        lose();
        return;
    }
    // Inside the communication test, a call of the owner's: the port closes
    // now and the loss is told once that call has returned.
    close();
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (generation == m_generation && m_callbacks.lost)
                m_callbacks.lost();
        },
        Qt::QueuedConnection);
}

void SerialChannel::lose() {
    close();
    if (m_callbacks.lost)
        m_callbacks.lost();
}

} // namespace korvane::readers
