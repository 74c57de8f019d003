#pragma once
// Kernel-shaped devices for the readers' tests: an emulated sysfs, udev
// database and /dev (umockdev), so the real channels, the device finder and
// hot-plug run against what the kernel would show, on machines without input,
// HID or serial hardware. The test process must run under umockdev-wrapper.
//
// The devices are written here from the kernel's published interfaces (sysfs
// attributes, udev properties, evdev and hidraw ioctls), not from the
// product's own constants, so a wrong assumption in the product is not copied
// into its fixtures.

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace korvane::readers::testing {

struct UsbIds {
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string serial;      // empty: the device has none
    std::string productName; // the USB product string
};

class KernelTestbed {
public:
    KernelTestbed();
    ~KernelTestbed();
    KernelTestbed(const KernelTestbed&) = delete;
    KernelTestbed& operator=(const KernelTestbed&) = delete;

    // True when the preload library is active (the process runs under
    // umockdev-wrapper); nothing here works otherwise.
    static bool active();

    // A USB keyboard (a wedge reader) at /dev/input/eventN with a by-id link;
    // its evdev ioctls answer as the kernel's do, with these keys held down
    // when it is opened. Returns the node's syspath.
    std::string addKeyboard(int eventNumber, const UsbIds& usb, int usbPort,
                            const std::vector<int>& keysDown = {});
    // A USB HID device at /dev/hidrawN with this report descriptor (from
    // sysfs and from HIDIOCGRDESC). Returns the node's syspath.
    std::string addHidraw(int number, const UsbIds& usb, const std::string& reportDescriptor,
                          int usbPort);
    // A USB serial adapter at /dev/ttyUSBN with a /dev/serial/by-id link.
    std::string addSerialPort(int number, const UsbIds& usb, int usbPort);

    // Input events (evemu "E:" lines) that the node delivers now, stamped
    // from now on at the distances their recorded times give.
    void sendEvents(const std::string& node, const std::string& evemuLines);
    // The same, sent from another thread after delayMs, while this one may be
    // blocked in the program (a Claim that waits for the device).
    void sendEventsAfter(const std::string& node, const std::string& evemuLines, int delayMs);
    // Bytes the device sends (a HID report, serial input), read at once.
    void send(const std::string& node, const std::string& bytes);

    // What the program has written to the device (serial commands) since the
    // last call; never waits.
    std::string received(const std::string& node);

    // The node's permissions taken away: only root can open it now.
    void makeUnreadable(const std::string& node);

    // The device unplugged: the node's remove uevent, then its USB device,
    // sysfs and node gone.
    void unplug(const std::string& syspath);
    // The add uevent of a device added with add*().
    void announce(const std::string& syspath);

    // The node's by-id link as udev names it.
    static std::string keyboardLink(const UsbIds& usb);
    static std::string serialLink(const UsbIds& usb);

private:
    void addFromText(const std::string& text);
    void loadIoctls(const std::string& node, const std::string& ioctlText);
    std::string usbParent(const UsbIds& usb, int usbPort);

    UMockdevTestbed* m_testbed = nullptr;
    std::vector<std::thread> m_senders;
    std::map<std::string, std::string> m_links; // syspath -> its /dev link
    std::string m_scratch;                      // a folder for the ioctl and event files
};

// A plain HID card-reader report: three status bytes, three length bytes, the
// card type, then three 110-byte track fields (337 bytes), as the reader's
// published layout gives them.
std::string plainCardReport(const std::string& track1, const std::string& track2,
                            const std::string& track3);
// The report descriptor of such a reader: one vendor-defined input report of
// 337 bytes; with a report ID (non-zero) the device numbers its reports, and
// hidraw hands each one out behind that ID byte.
std::string plainCardReaderDescriptor(int reportId = 0);

} // namespace korvane::readers::testing
