#include "KernelTestbed.h"

#include <umockdev.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace korvane::readers::testing {

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string hex4(uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

std::string padded(std::string bytes, size_t size) {
    bytes.resize(size, '\0');
    return bytes;
}

std::string littleEndian(uint32_t value, size_t bytes) {
    std::string out;
    for (size_t i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// A bit field of `bytes` bytes with these bits set.
std::string bits(size_t bytes, std::initializer_list<int> set) {
    std::string out(bytes, '\0');
    for (const int bit : set)
        out[static_cast<size_t>(bit) / 8] |= static_cast<char>(1 << (bit % 8));
    return out;
}

// udev's by-id names replace blanks with underscores.
std::string idText(const UsbIds& usb) {
    std::string name = usb.productName;
    for (char& c : name)
        c = c == ' ' ? '_' : c;
    return name + (usb.serial.empty() ? std::string() : "_" + usb.serial);
}

void check(gboolean ok, GError* error, const std::string& what) {
    if (!ok) {
        const std::string message = what + ": " + (error ? error->message : "failed");
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
}

} // namespace

KernelTestbed::KernelTestbed() : m_testbed(umockdev_testbed_new()) {
    char pattern[] = "/tmp/korvane-testbed-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern))
        m_scratch = dir;
}

KernelTestbed::~KernelTestbed() {
    for (std::thread& sender : m_senders)
        sender.join();
    g_object_unref(m_testbed);
    if (!m_scratch.empty())
        QDir(QString::fromStdString(m_scratch)).removeRecursively();
}

bool KernelTestbed::active() {
    // The preload library answers for /sys only under the wrapper.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr &&
           std::string(preload).find("libumockdev-preload") != std::string::npos;
}

std::string KernelTestbed::keyboardLink(const UsbIds& usb) {
    return "/dev/input/by-id/usb-" + idText(usb) + "-event-kbd";
}

std::string KernelTestbed::serialLink(const UsbIds& usb) {
    return "/dev/serial/by-id/usb-" + idText(usb) + "-if00-port0";
}

void KernelTestbed::addFromText(const std::string& text) {
    GError* error = nullptr;
    check(umockdev_testbed_add_from_string(m_testbed, text.c_str(), &error), error,
          "cannot add devices");
}

void KernelTestbed::loadIoctls(const std::string& node, const std::string& ioctlText) {
    const std::string path = m_scratch + "/" + std::to_string(std::rand()) + ".ioctl";
    check(g_file_set_contents(path.c_str(), ioctlText.c_str(), -1, nullptr), nullptr, path);
    GError* error = nullptr;
    check(umockdev_testbed_load_ioctl(m_testbed, node.c_str(), path.c_str(), &error), error,
          "cannot load the ioctls of " + node);
}

std::string KernelTestbed::usbParent(const UsbIds& usb, int usbPort) {
    const std::string name = "1-" + std::to_string(usbPort);
    const std::string syspath = "/devices/pci0000:00/0000:00:14.0/usb1/" + name;
    std::string text = "P: " + syspath + "\n";
    text += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n";
    text += "E: ID_VENDOR_ID=" + hex4(usb.vendor) + "\nE: ID_MODEL_ID=" + hex4(usb.product) + "\n";
    text += "A: idVendor=" + hex4(usb.vendor) + "\nA: idProduct=" + hex4(usb.product) + "\n";
    text += "A: product=" + usb.productName + "\n";
    if (!usb.serial.empty())
        text += "A: serial=" + usb.serial + "\n";
    text += "\nP: " + syspath + "/" + name + ":1.0\n";
    text += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\n";
    addFromText(text);
    return syspath + "/" + name + ":1.0";
}

std::string KernelTestbed::addKeyboard(int eventNumber, const UsbIds& usb, int usbPort,
                                       const std::vector<int>& keysDown) {
    const std::string interface = usbParent(usb, usbPort);
    const std::string input = interface + "/input/input" + std::to_string(eventNumber);
    const std::string event = "event" + std::to_string(eventNumber);
    const std::string node = "/dev/input/" + event;
    const std::string link = keyboardLink(usb);
    std::string text = "P: " + input + "\nE: SUBSYSTEM=input\n";
    text += "A: name=" + usb.productName + "\n";
    // Keys 1 to 255, as a keyboard reports them (the kernel prints the
    // bitmap in words, highest first).
    text += "A: capabilities/key=ffffffffffffffff ffffffffffffffff ffffffffffffffff "
            "fffffffffffffffe\n";
    text += "\nP: " + input + "/" + event + "\nN: input/" + event + "\n";
    text += "S: " + link.substr(5) + "\n";
    text += "E: SUBSYSTEM=input\nE: DEVNAME=" + node + "\nE: DEVLINKS=" + link + "\n";
    text += "E: ID_INPUT=1\nE: ID_INPUT_KEY=1\nE: ID_INPUT_KEYBOARD=1\n";
    text += "A: dev=13:" + std::to_string(64 + eventNumber) + "\n";
    addFromText(text);

    // What libevdev asks when it opens the node, each ioctl with the exact
    // size it asks for: names with 255-byte buffers, bit fields with the size
    // of their *_CNT.
    std::string io = "@DEV " + node + "\n";
    io += "EVIOCGVERSION 0 " + hex(littleEndian(0x010001, 4)) + "\n";
    io += "EVIOCGID 0 " +
          hex(littleEndian(0x03, 2) + littleEndian(usb.vendor, 2) + littleEndian(usb.product, 2) +
              littleEndian(0x0110, 2)) +
          "\n";
    io += "EVIOCGNAME(0) " + std::to_string(usb.productName.size() + 1) + " " +
          hex(padded(usb.productName, 255)) + "\n";
    io += "EVIOCGPHYS(0) 1 " + hex(padded("", 255)) + "\n";
    io += "EVIOCGUNIQ(0) " + std::to_string(usb.serial.size() + 1) + " " +
          hex(padded(usb.serial, 255)) + "\n";
    io += "EVIOCGPROP(0) 8 " + hex(padded("", 8)) + "\n";
    io += "EVIOCGBIT(0) 8 " + hex(bits(8, {0x00, 0x01, 0x04})) + "\n"; // SYN, KEY, MSC
    std::string keys(96, '\0');
    for (int key = 1; key < 256; ++key)
        keys[static_cast<size_t>(key) / 8] |= static_cast<char>(1 << (key % 8));
    io += "EVIOCGBIT(1) 96 " + hex(keys) + "\n";
    for (const int type : {0x02, 0x03, 0x05, 0x11, 0x12}) // REL ABS SW LED SND
        io += "EVIOCGBIT(" + std::to_string(type) + ") 8 " + hex(padded("", 8)) + "\n";
    io += "EVIOCGBIT(4) 8 " + hex(bits(8, {0x04})) + "\n";  // MSC_SCAN
    io += "EVIOCGBIT(21) 16 " + hex(padded("", 16)) + "\n"; // FF
    std::string down(96, '\0');
    for (const int key : keysDown)
        down[static_cast<size_t>(key) / 8] |= static_cast<char>(1 << (key % 8));
    io += "EVIOCGKEY(0) 96 " + hex(down) + "\n";
    io += "EVIOCGLED(0) 8 " + hex(padded("", 8)) + "\n";
    io += "EVIOCGSW(0) 8 " + hex(padded("", 8)) + "\n";
    loadIoctls(node, io);
    m_links[input + "/" + event] = link;
    return input + "/" + event;
}

std::string KernelTestbed::addHidraw(int number, const UsbIds& usb,
                                     const std::string& reportDescriptor, int usbPort) {
    const std::string interface = usbParent(usb, usbPort);
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", usb.vendor, usb.product,
                  number + 1);
    const std::string hid = interface + "/" + hidName;
    const std::string hidraw = "hidraw" + std::to_string(number);
    const std::string node = "/dev/" + hidraw;
    std::string text = "P: " + hid + "\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n";
    text += "E: HID_NAME=" + usb.productName + "\n";
    char hidId[32];
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", usb.vendor, usb.product);
    text += "E: HID_ID=" + std::string(hidId) + "\n";
    text += "H: report_descriptor=" + hex(reportDescriptor) + "\n";
    text += "\nP: " + hid + "/hidraw/" + hidraw + "\nN: " + hidraw + "\n";
    text += "E: SUBSYSTEM=hidraw\nE: DEVNAME=" + node + "\n";
    text += "A: dev=242:" + std::to_string(number) + "\n";
    text += "L: device=../../../" + std::string(hidName) + "\n";
    addFromText(text);

    // struct hidraw_report_descriptor: a 32-bit size and 4096 bytes.
    std::string io = "@DEV " + node + "\n";
    io += "HIDIOCGRDESCSIZE 0 " +
          hex(littleEndian(static_cast<uint32_t>(reportDescriptor.size()), 4)) + "\n";
    io += "HIDIOCGRDESC 0 " +
          hex(littleEndian(static_cast<uint32_t>(reportDescriptor.size()), 4) +
              padded(reportDescriptor, 4096)) +
          "\n";
    io += "HIDIOCGRAWNAME(0) " + std::to_string(usb.productName.size() + 1) + " " +
          hex(padded(usb.productName, 255)) + "\n";
    io += "HIDIOCGRAWPHYS(0) 1 " + hex(padded("", 255)) + "\n";
    io += "HIDIOCGRAWINFO 0 " +
          hex(littleEndian(0x03, 4) + littleEndian(usb.vendor, 2) + littleEndian(usb.product, 2)) +
          "\n";
    loadIoctls(node, io);
    return hid + "/hidraw/" + hidraw;
}

std::string KernelTestbed::addSerialPort(int number, const UsbIds& usb, int usbPort) {
    const std::string interface = usbParent(usb, usbPort);
    const std::string tty = "ttyUSB" + std::to_string(number);
    const std::string port = interface + "/" + tty;
    const std::string node = "/dev/" + tty;
    const std::string link = serialLink(usb);
    std::string text = "P: " + port + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=ftdi_sio\n";
    text += "L: driver=../../../../../../bus/usb-serial/drivers/ftdi_sio\n";
    text += "\nP: " + port + "/tty/" + tty + "\nN: " + tty + "\n";
    text += "S: " + link.substr(5) + "\n";
    text += "E: SUBSYSTEM=tty\nE: DEVNAME=" + node + "\nE: DEVLINKS=" + link + "\n";
    text += "E: ID_MODEL_FROM_DATABASE=" + usb.productName + "\n";
    text += "A: dev=188:" + std::to_string(number) + "\n";
    text += "L: device=../../../" + tty + "\n";
    addFromText(text);
    m_links[port + "/tty/" + tty] = link;
    return port + "/tty/" + tty;
}

namespace {

// Evemu "E:" lines as the kernel's input_event records, stamped as the kernel
// does, on the monotonic clock the readers ask for: the first event now, the
// others at their recorded distance from it.
std::string inputEvents(const std::string& evemuLines) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nowUs = static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    int64_t firstUs = -1;
    std::string bytes;
    std::istringstream lines(evemuLines);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long sec = 0, usec = 0;
        unsigned type = 0, code = 0;
        int value = 0;
        if (std::sscanf(line.c_str(), "E: %lu.%lu %x %x %d", &sec, &usec, &type, &code, &value) !=
            5)
            continue;
        const int64_t recordedUs =
            static_cast<int64_t>(sec) * 1'000'000 + static_cast<int64_t>(usec);
        if (firstUs < 0)
            firstUs = recordedUs;
        const int64_t stampUs = nowUs + (recordedUs - firstUs);
        input_event event{};
        event.input_event_sec = static_cast<decltype(event.input_event_sec)>(stampUs / 1'000'000);
        event.input_event_usec = static_cast<decltype(event.input_event_usec)>(stampUs % 1'000'000);
        event.type = static_cast<uint16_t>(type);
        event.code = static_cast<uint16_t>(code);
        event.value = value;
        bytes.append(reinterpret_cast<const char*>(&event), sizeof event);
    }
    return bytes;
}

// The node is a pseudo-terminal: no line discipline may touch the events.
int rawEventFd(UMockdevTestbed* testbed, const std::string& node) {
    const int fd = umockdev_testbed_get_dev_fd(testbed, node.c_str());
    termios raw{};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0)
        throw std::runtime_error(node + " is not a stream device of the testbed");
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

} // namespace

void KernelTestbed::sendEventsAfter(const std::string& node, const std::string& evemuLines,
                                    int delayMs) {
    const int fd = rawEventFd(m_testbed, node);
    m_senders.emplace_back([fd, evemuLines, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const std::string bytes = inputEvents(evemuLines);
        // A few events: they fit the terminal's buffer in one write.
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::fprintf(stderr, "sendEventsAfter: short write\n");
    });
}

void KernelTestbed::sendEvents(const std::string& node, const std::string& evemuLines) {
    rawEventFd(m_testbed, node);
    const std::string bytes = inputEvents(evemuLines);
    // An event device hands out whole events: a few at a time, read by the
    // program in between, so that none is split by a full buffer.
    constexpr size_t kBatch = 16 * sizeof(input_event);
    for (size_t at = 0; at < bytes.size(); at += kBatch) {
        send(node, bytes.substr(at, kBatch));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void KernelTestbed::send(const std::string& node, const std::string& bytes) {
    const int fd = umockdev_testbed_get_dev_fd(m_testbed, node.c_str());
    if (fd < 0)
        throw std::runtime_error(node + " is not a stream device of the testbed");
    // More than a terminal's buffer holds is read by the program as it goes,
    // on this thread's event loop: never block on a full buffer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    QElapsedTimer clock;
    clock.start();
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("cannot send to " + node + ": " + std::strerror(errno));
        } else if (clock.elapsed() > 5000) {
            throw std::runtime_error(node + " was not read for 5 s");
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
}

std::string KernelTestbed::received(const std::string& node) {
    const int fd = umockdev_testbed_get_dev_fd(m_testbed, node.c_str());
    if (fd < 0)
        throw std::runtime_error(node + " is not a stream device of the testbed");
    std::string bytes;
    pollfd ready{fd, POLLIN, 0};
    char buffer[256];
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

void KernelTestbed::makeUnreadable(const std::string& node) {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    const std::string path = std::string(root) + node;
    g_free(root);
    if (::chmod(path.c_str(), 0) != 0)
        throw std::runtime_error("cannot take the permissions of " + path);
}

void KernelTestbed::unplug(const std::string& syspath) {
    const std::string device = "/sys" + syspath;
    umockdev_testbed_uevent(m_testbed, device.c_str(), "remove");
    // The whole USB device goes, as when its cable is pulled.
    const size_t hub = device.find("/usb1/");
    const size_t end = hub == std::string::npos ? hub : device.find('/', hub + 6);
    umockdev_testbed_remove_device(m_testbed, device.substr(0, end).c_str());
    // udev removes the device's link with it; the testbed leaves it behind.
    if (const auto link = m_links.find(syspath); link != m_links.end()) {
        gchar* root = umockdev_testbed_get_root_dir(m_testbed);
        ::unlink((std::string(root) + link->second).c_str());
        g_free(root);
        m_links.erase(link);
    }
}

void KernelTestbed::announce(const std::string& syspath) {
    umockdev_testbed_uevent(m_testbed, ("/sys" + syspath).c_str(), "add");
}

std::string plainCardReport(const std::string& track1, const std::string& track2,
                            const std::string& track3) {
    std::string report(337, '\0');
    const std::string tracks[3] = {track1, track2, track3};
    for (size_t t = 0; t < 3; ++t) {
        report[3 + t] = static_cast<char>(tracks[t].size());
        report.replace(7 + 110 * t, tracks[t].size(), tracks[t]);
    }
    return report;
}

std::string plainCardReaderDescriptor(int reportId) {
    std::string id;
    if (reportId != 0)
        id = std::string("\x85", 1) + static_cast<char>(reportId); // Report ID
    return std::string("\x06\x00\xff" // Usage Page (vendor defined 0xFF00)
                       "\x09\x01"     // Usage (1)
                       "\xa1\x01",    // Collection (Application)
                       7) +
           id +
           std::string("\x15\x00"     //   Logical Minimum (0)
                       "\x26\xff\x00" //   Logical Maximum (255)
                       "\x75\x08"     //   Report Size (8)
                       "\x96\x51\x01" //   Report Count (337)
                       "\x09\x20"     //   Usage (0x20)
                       "\x81\x02"     //   Input (Data, Variable, Absolute)
                       "\xc0",        // End Collection
                       16);
}

} // namespace korvane::readers::testing
