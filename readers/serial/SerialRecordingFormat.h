#pragma once
// The format serial readers' input is recorded in (.serialrec), a text file
// of our own, one item per line:
//   # TestKorvane serial recording 1      first line, exactly
//   N: USB-Serial Controller               optional: the device's name
//   D: /dev/ttyUSB0                        optional: its node
//   U: 1234:5678                           optional: USB vendor and product
//   R: 0.000000 02 25 42 34 ... 0d 03      a chunk of bytes as received:
//                                          seconds.microseconds since the
//                                          start, then its bytes in hex
// N, D and U come before the first R, each at most once. Lines starting with
// "#" are comments, empty lines are skipped, a CR before the newline is
// allowed. Times must not go backwards. Limits: 4096 bytes per chunk, 16 MiB
// of bytes in all.

#include "RecordingFormat.h"

namespace korvane::readers {

class SerialRecordingFormat : public RecordingFormat {
public:
    static constexpr size_t kMaxChunk = 4096;
    static constexpr size_t kMaxTotal = 16u << 20;

    std::string suffix() const override { return ".serialrec"; }
    std::optional<Recording> parse(std::string_view text, std::string& error) const override;
    std::string header(const DeviceIdentity& device) const override;
    std::string line(const RawInput& input, int64_t startUs) const override;
};

} // namespace korvane::readers
