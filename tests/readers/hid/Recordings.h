#pragma once
// The recordings under recordings/, built in code: MakeRecordings writes them
// and the tests check the files still say what this builds.

#include "HidRecorderFormat.h"
#include "ReportBuilder.h"

#include <string>
#include <utility>
#include <vector>

namespace korvane::readers::testing {

struct RecordingFixture {
    std::string file;
    HidFormat format;
    std::string text;
};

inline std::string recordingOf(const DeviceIdentity& device,
                               const std::vector<std::string>& reports) {
    const HidRecorderFormat format;
    std::string text = format.header(device);
    const int64_t start = 5'000'000;
    int64_t at = start;
    for (const std::string& report : reports) {
        at += 1'250'000; // a swipe every second and a quarter
        RawInput input;
        input.timeUs = at;
        input.bytes = report;
        text += format.line(input, start);
    }
    return text;
}

inline std::vector<RecordingFixture> recordingFixtures() {
    DeviceIdentity plainDevice;
    plainDevice.name = "Test Swipe Reader (plain)";
    plainDevice.physical = "usb-0000:00:14.0-2/input0";
    plainDevice.vendor = 0x1234;
    plainDevice.product = 0x0002;
    plainDevice.descriptor = vendorDescriptor(337);

    DeviceIdentity secureDevice = plainDevice;
    secureDevice.name = "Test Swipe Reader (secure)";
    secureDevice.product = 0x0011;
    secureDevice.descriptor = vendorDescriptor(887);

    SecureSwipe first;
    first.clear = {kTrack1, kTrack2, kTrack3};
    SecureSwipe second;
    second.clear = {"", kTrack2, ""};
    second.ksnHex = "FFFF9876543210E00002";
    SecureSwipe third; // track 1 failed to decode
    third.clear = {kTrack1, kTrack2, ""};
    third.status = {1, 0, 0};
    third.ksnHex = "FFFF9876543210E00003";

    return {
        {"plain-swipes.hid", HidFormat::Plain337,
         recordingOf(plainDevice,
                     {plainReport({{{kTrack1}, {kTrack2}, {kTrack3}}}),
                      plainReport({{{""}, {kTrack2}, {""}}}),
                      plainReport({{{kTrack1, 1}, {kTrack2}, {""}}}), std::string(337, '\0')})},
        {"secure-swipes.hid", HidFormat::Secure887,
         recordingOf(secureDevice,
                     {secureReport(first), secureReport(second), secureReport(third)})},
    };
}

} // namespace korvane::readers::testing
