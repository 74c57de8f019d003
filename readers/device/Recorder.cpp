#include "Recorder.h"

#include "AtomicFile.h"
#include "CardDataMask.h"
#include "SafeText.h"

namespace korvane::readers {

namespace {

// A recording in clear says so in a comment under its first line (which
// every format keeps first: evemu's version, the serial format's magic).
std::string withClearNotice(std::string header) {
    const std::size_t firstLine = header.find('\n');
    header.insert(firstLine == std::string::npos ? header.size() : firstLine + 1,
                  std::string(control::kClearCardDataHeader) + "\n");
    return header;
}

} // namespace

std::unique_ptr<Recorder> Recorder::start(const std::string& path, const DeviceKind& kind,
                                          const DeviceReaderEntry& entry,
                                          const DeviceIdentity& identity, bool keepCardData,
                                          std::string& error) {
    std::unique_ptr<Recorder> recorder(new Recorder(path, kind, entry));
    recorder->m_keepCardData = keepCardData;
    recorder->m_header = kind.recordingFormat().header(identity);
    if (keepCardData)
        recorder->m_header = withClearNotice(std::move(recorder->m_header));
    recorder->m_size = recorder->m_header.size();
    if (const std::string failed = files::writeFileAtomically(path, recorder->m_header);
        !failed.empty()) {
        error = safeText("cannot write " + path + ": " + failed);
        return nullptr;
    }
    return recorder;
}

bool Recorder::add(const RawInput& input) {
    if (m_inputs.empty())
        m_startUs = input.timeUs;
    const std::size_t size = m_kind.recordingFormat().line(input, m_startUs).size();
    // As large as a replay takes, no larger.
    if (m_size + size > kMaxRecordingBytes)
        return false;
    m_size += size;
    m_inputs.push_back(input);
    return true;
}

std::string Recorder::write() {
    std::vector<RawInput> inputs = std::move(m_inputs);
    m_inputs.clear();
    if (!m_keepCardData)
        inputs = m_kind.maskCardData(m_entry, std::move(inputs));
    std::string text = m_header;
    for (const RawInput& input : inputs)
        text += m_kind.recordingFormat().line(input, m_startUs);
    if (const std::string failed = files::writeFileAtomically(m_path, text); !failed.empty())
        return safeText("the recording could not be written to " + m_path + ": " + failed +
                        " (the file keeps what it had)");
    return {};
}

} // namespace korvane::readers
