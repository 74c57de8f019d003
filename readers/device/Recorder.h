#pragma once
// A recording of what a real reader receives, in its kind's format: kept in
// memory and written whole through files:: when it stops, so that a failure
// (a full disk) leaves no half file under the name. Card data is masked over
// the whole recording when it is written (DeviceKind::maskCardData), unless
// the tester keeps it in clear, which the file's header then says.

#include "DeviceKind.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace korvane::readers {

// A recording longer than this is not a card swipe someone captured; replay
// reads no more either.
inline constexpr std::size_t kMaxRecordingBytes = 64u << 20;

class Recorder {
public:
    // Writes the header at once, so that a name that cannot take a recording
    // (a FIFO, a device, a folder, a full disk) is refused now, not when it
    // stops: nullptr and error set then.
    static std::unique_ptr<Recorder> start(const std::string& path, const DeviceKind& kind,
                                           const DeviceReaderEntry& entry,
                                           const DeviceIdentity& identity, bool keepCardData,
                                           std::string& error);

    const std::string& path() const { return m_path; }
    // Adds one input; false when it would take the file past
    // kMaxRecordingBytes, and it is left out.
    bool add(const RawInput& input);
    // Writes the file whole: empty when written, else why not.
    std::string write();

private:
    Recorder(std::string path, const DeviceKind& kind, const DeviceReaderEntry& entry)
        : m_path(std::move(path)), m_kind(kind), m_entry(entry) {}

    std::string m_path;
    const DeviceKind& m_kind;
    DeviceReaderEntry m_entry;
    std::string m_header;
    bool m_keepCardData = false;
    // The inputs rather than their lines: card data is masked over whole swipes.
    std::vector<RawInput> m_inputs;
    std::size_t m_size = 0; // of the file so far
    int64_t m_startUs = 0;
};

} // namespace korvane::readers
