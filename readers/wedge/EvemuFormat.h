#pragma once
// evemu's text format (version 1.3, as evemu-record writes it), in which
// keyboard-wedge readers are recorded and replayed: a header describing the
// device (N: name, I: ids, P:/B:/A:/L:/S: its properties and bits), "#"
// comments, then one "E: <sec>.<usec> <type> <code> <value>" line per event.

#include "RecordingFormat.h"

namespace korvane::readers {

class EvemuFormat : public RecordingFormat {
public:
    std::string suffix() const override { return ".evemu"; }
    std::optional<Recording> parse(std::string_view text, std::string& error) const override;
    std::string header(const DeviceIdentity& device) const override;
    std::string line(const RawInput& input, int64_t startUs) const override;
};

} // namespace korvane::readers
