#include "DeviceSource.h"

#include <QTimer>

namespace korvane::readers {

struct DeviceSource::Replay {};
struct DeviceSource::Recorder {};

DeviceSource::DeviceSource(DeviceReaderEntry entry, DeviceSpec spec, const DeviceKind& kind,
                           ReaderCapabilities capabilities, HotplugMonitor* monitor,
                           std::function<void(DeviceSource*, bool)> onStartStop)
    : m_entry(std::move(entry)), m_spec(std::move(spec)), m_kind(kind),
      m_capabilities(std::move(capabilities)), m_monitor(monitor),
      m_onStartStop(std::move(onStartStop)), m_decoder(kind.makeDecoder(m_entry)),
      m_channel(kind.makeChannel(m_entry)), m_timeout(new QTimer(this)) {}

DeviceSource::~DeviceSource() = default;

void DeviceSource::start(ReaderSink& sink) {
    m_sink = &sink;
}
void DeviceSource::stop() {
    m_sink = nullptr;
}
int32_t DeviceSource::claimDevice(int32_t) {
    return 0;
}
void DeviceSource::releaseDevice() {}
int32_t DeviceSource::enableDevice() {
    return 0;
}
void DeviceSource::disableDevice() {}
bool DeviceSource::isHeld() const {
    return false;
}
bool DeviceSource::isPresent() const {
    return false;
}
std::string DeviceSource::stateText() const {
    return {};
}
bool DeviceSource::replay(const std::string&, std::string&, std::function<void()>) {
    return false;
}
bool DeviceSource::startRecording(const std::string&, std::string&) {
    return false;
}
void DeviceSource::stopRecording() {}

} // namespace korvane::readers
