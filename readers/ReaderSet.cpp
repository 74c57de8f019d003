#include "ReaderSet.h"

namespace korvane::readers {

void SetSource::start(ReaderSink& sink) {
    m_sink = &sink;
    m_set.started(this);
}

void SetSource::stop() {
    stopping();
    if (m_sink == nullptr)
        return;
    m_sink = nullptr;
    m_set.stopped(this);
}

void SetSource::changed() {
    emit m_set.stateChanged();
}

std::string SetSource::stateText() const {
    return m_sink ? m_sink->deviceStateText() : std::string("CLOSED");
}

void ReaderSet::started(SetSource* source) {
    m_open = source;
    emit opened();
}

void ReaderSet::stopped(SetSource* source) {
    if (m_open != source)
        return;
    m_open = nullptr;
    emit closed();
}

} // namespace korvane::readers
