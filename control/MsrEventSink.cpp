#include "MsrEventSink.h"

namespace korvane::control {

namespace {
int32_t longAt(const Args& params, size_t i) {
    return i < params.size() ? params[i].toLong() : 0;
}
} // namespace

void MsrEventSink::onEvent(DispId id, Args& params) {
    if (!m_callTrace || !m_callTrace->recording()) {
        dispatch(id, params);
        return;
    }
    TraceEntry entry;
    entry.timeMs = m_callTrace->now();
    entry.id = id;
    entry.kind = TraceKind::Event;
    for (const auto& p : params)
        entry.args.push_back(p.snapshot());
    CallTrace* trace = m_callTrace;
    const uint64_t sequence = trace->add(std::move(entry));
    dispatch(id, params);
    if (id == dispid::ErrorEvent && params.size() > 3)
        trace->setResult(sequence, Value::fromLong(params[3].toLong()));
}

void MsrEventSink::onNote(const std::string& text) {
    if (m_callTrace && m_callTrace->recording())
        m_callTrace->addNote(text);
}

void MsrEventSink::dispatch(DispId id, Args& params) {
    switch (id) {
    case dispid::DataEvent:
        if (m_handlers.dataEvent)
            m_handlers.dataEvent(longAt(params, 0));
        break;
    case dispid::DirectIOEvent:
        if (m_handlers.directIOEvent) {
            int32_t data = longAt(params, 1);
            const std::string original =
                params.size() > 2 ? toUtf8(params[2].toString()) : std::string();
            std::string text = original;
            m_handlers.directIOEvent(longAt(params, 0), data, text);
            // Write back only what the handler changed, so an untouched string
            // survives even if it does not round-trip through UTF-8.
            if (params.size() > 1 && params[1].longRef())
                *params[1].longRef() = data;
            if (text != original && params.size() > 2 && params[2].stringRef())
                *params[2].stringRef() = toUtf16(text);
        }
        break;
    case dispid::ErrorEvent:
        if (m_handlers.errorEvent) {
            int32_t response = longAt(params, 3);
            m_handlers.errorEvent(longAt(params, 0), longAt(params, 1), longAt(params, 2),
                                  response);
            if (params.size() > 3 && params[3].longRef())
                *params[3].longRef() = response;
        }
        break;
    case dispid::StatusUpdateEvent:
        if (m_handlers.statusUpdateEvent)
            m_handlers.statusUpdateEvent(longAt(params, 0));
        break;
    default:
        break; // events the console does not subscribe to
    }
}

} // namespace korvane::control
