#pragma once
// Recordings of HID readers in the text format of hid-recorder, so that a
// recording made with that tool replays here and ours replay with its
// companion tools:
//   # comment
//   R: <length> <report descriptor bytes in hex>
//   N: <device name>
//   P: <physical path>
//   I: <bus> <vendor> <product>          (hex)
//   D: <device number>                   (accepted, ignored)
//   E: <sec>.<usec> <size> <report bytes in hex>
// Reports are bounded in size and count; times may not go backwards.

#include "RecordingFormat.h"

namespace korvane::readers {

class HidRecorderFormat : public RecordingFormat {
public:
    // Larger than any report a HID device may send (the kernel's own bound).
    static constexpr size_t kMaxReportSize = 16384;
    static constexpr size_t kMaxDescriptorSize = 4096;
    static constexpr size_t kMaxReports = 1'000'000;

    std::string suffix() const override { return ".hid"; }
    std::optional<Recording> parse(std::string_view text, std::string& error) const override;
    std::string header(const DeviceIdentity& device) const override;
    std::string line(const RawInput& input, int64_t startUs) const override;
};

} // namespace korvane::readers
