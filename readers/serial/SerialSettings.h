#pragma once
// A serial reader's settings as the services file gives them: how the reader
// frames a swipe and the line settings of its port. Pure, so the checks are
// tested without a port.
//   framing="stx-etx|esc-read"  (required)
//   baud="9600" parity="none|even|odd|space|mark" dataBits="5..8"
//   stopBits="1|1.5|2" flow="none|hardware|software" powerNotify="0|1"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::readers {

enum class SerialFraming { StxEtx, EscRead };
enum class SerialParity { None, Even, Odd, Space, Mark };
enum class SerialStopBits { One, OneAndHalf, Two };
enum class SerialFlow { None, Hardware, Software };

struct SerialSettings {
    SerialFraming framing = SerialFraming::StxEtx;
    int baud = 9600;
    SerialParity parity = SerialParity::None;
    int dataBits = 8;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialFlow flow = SerialFlow::None;

    // The settings of the attributes, or nullopt with one short text per
    // problem (unknown attribute, bad value, missing framing) in problems.
    static std::optional<SerialSettings> parse(const std::map<std::string, std::string>& attributes,
                                               std::vector<std::string>& problems);

    // "9600 8N1", "19200 7E2 hardware", "9600 8N1.5".
    std::string lineText() const;

    bool operator==(const SerialSettings&) const = default;
};

const char* framingName(SerialFraming framing); // "stx-etx", "esc-read"

} // namespace korvane::readers
