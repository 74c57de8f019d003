#include "CallTrace.h"

#include "CardDataMask.h"
#include "OperationTable.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace korvane::control {

CallTrace::CallTrace(size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

int64_t CallTrace::now() const {
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TraceEntry& CallTrace::append() {
    ++m_next;
    if (m_size < m_capacity) {
        // Grows as entries come, so an idle trace costs nothing.
        if (m_ring.size() < m_capacity) {
            ++m_size;
            return m_ring.emplace_back();
        }
        return m_ring[(m_head + m_size++) % m_capacity];
    }
    TraceEntry& slot = m_ring[m_head];
    m_head = (m_head + 1) % m_capacity;
    ++m_dropped;
    return slot;
}

uint64_t CallTrace::add(TraceEntry entry) {
    append() = std::move(entry);
    return m_next - 1;
}

void CallTrace::setResult(uint64_t sequence, const Value& result) {
    if (sequence < firstSequence() || sequence >= m_next)
        return;
    m_ring[(m_head + (sequence - firstSequence())) % m_capacity].result = result;
}

void CallTrace::addNote(const std::string& text) {
    TraceEntry entry;
    entry.timeMs = now();
    entry.kind = TraceKind::Note;
    entry.id = -1; // no dispatch identifier has it
    entry.args = {Value::fromString(toUtf16(text))};
    add(std::move(entry));
}

void CallTrace::clear() {
    m_ring.clear();
    m_head = 0;
    m_size = 0;
    m_dropped = 0;
}

const TraceEntry& CallTrace::at(size_t index) const {
    return m_ring[(m_head + index) % m_capacity];
}

std::string traceTimeText(int64_t timeMs) {
    const std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(timeMs % 1000));
    return text;
}

const char* traceKindText(TraceKind kind) {
    switch (kind) {
    case TraceKind::Get:
        return "get";
    case TraceKind::Put:
        return "put";
    case TraceKind::Method:
        return "method";
    case TraceKind::Event:
        return "event";
    case TraceKind::Note:
        return "note";
    }
    return "?";
}

std::string traceNameText(const TraceEntry& entry) {
    if (entry.kind == TraceKind::Note)
        return "reader";
    if (entry.kind == TraceKind::Event) {
        for (const auto& row : eventTable()) {
            if (row.id == entry.id)
                return std::string(row.name);
        }
    } else if (const OperationRow* row = findOperation(entry.id)) {
        return std::string(row->name);
    }
    return "#" + std::to_string(entry.id);
}

std::string traceArgumentsText(const TraceEntry& entry) {
    if (entry.kind == TraceKind::Note)
        return entry.args.empty() ? std::string() : toUtf8(entry.args.front().toString());
    std::string text;
    for (const auto& a : entry.args) {
        if (!text.empty())
            text += ", ";
        text += a.describe();
    }
    return text;
}

std::string traceResultText(const TraceEntry& entry) {
    std::string text;
    switch (entry.kind) {
    case TraceKind::Get:
    case TraceKind::Method:
        text = "= " + entry.result.describe();
        break;
    case TraceKind::Event:
        if (!entry.result.isEmpty())
            text = "response " + entry.result.describe();
        break;
    case TraceKind::Put:
    case TraceKind::Note:
        break;
    }
    if (entry.hasResultCodes) {
        if (!text.empty())
            text += ' ';
        text += "ResultCode=" + std::to_string(entry.resultCode) +
                " ResultCodeExtended=" + std::to_string(entry.resultCodeExtended);
    }
    return text;
}

std::string traceLine(const TraceEntry& entry) {
    if (entry.kind == TraceKind::Note)
        return traceTimeText(entry.timeMs) + " note " + traceNameText(entry) + ": " +
               traceArgumentsText(entry);
    std::string line = traceTimeText(entry.timeMs) + ' ' + traceKindText(entry.kind) + ' ' +
                       traceNameText(entry) + '(' + traceArgumentsText(entry) + ')';
    const std::string result = traceResultText(entry);
    if (!result.empty())
        line += ' ' + result;
    return line;
}

std::string traceDroppedText(uint64_t dropped) {
    return std::to_string(dropped) +
           (dropped == 1 ? " older entry dropped" : " older entries dropped");
}

std::string traceText(const CallTrace& trace) {
    std::string text;
    if (trace.dropped() > 0)
        text += traceDroppedText(trace.dropped()) + '\n';
    for (size_t i = 0; i < trace.size(); ++i) {
        text += traceLine(trace.at(i));
        text += '\n';
    }
    return text;
}

namespace {

enum class FieldMask { None, Track1, Track2, Track3, Track4, Account, Whole };

FieldMask maskOfProperty(DispId id) {
    switch (id) {
    case dispid::Track1Data:
        return FieldMask::Track1;
    case dispid::Track2Data:
        return FieldMask::Track2;
    case dispid::Track3Data:
        return FieldMask::Track3;
    case dispid::Track4Data:
        return FieldMask::Track4;
    case dispid::AccountNumber:
        return FieldMask::Account;
    case dispid::ExpirationDate:
    case dispid::FirstName:
    case dispid::MiddleInitial:
    case dispid::ServiceCode:
    case dispid::Suffix:
    case dispid::Surname:
    case dispid::Title:
    case dispid::Track1DiscretionaryData:
    case dispid::Track2DiscretionaryData:
        return FieldMask::Whole;
    default:
        return FieldMask::None;
    }
}

Value masked(const Value& value, FieldMask mask) {
    if (value.type() != ValueType::String && value.type() != ValueType::StringRef)
        return value;
    const std::u16string text = value.toString();
    switch (mask) {
    case FieldMask::None:
        return value;
    case FieldMask::Track1:
    case FieldMask::Track2:
    case FieldMask::Track3:
    case FieldMask::Track4:
        return Value::fromString(
            maskTrackData(static_cast<int>(mask) - static_cast<int>(FieldMask::Track1), text));
    case FieldMask::Account:
        return Value::fromString(maskAccountNumber(text));
    case FieldMask::Whole:
        return Value::fromString(maskCardField(text));
    }
    return value;
}

} // namespace

TraceEntry maskedCardData(const TraceEntry& entry) {
    TraceEntry out = entry;
    switch (entry.kind) {
    case TraceKind::Get:
    case TraceKind::Put: {
        const FieldMask mask = maskOfProperty(entry.id);
        out.result = masked(entry.result, mask);
        for (Value& arg : out.args)
            arg = masked(arg, mask);
        break;
    }
    case TraceKind::Method:
        // retrieveCardProperty(name, value): the value is the property's.
        if (entry.id == dispid::retrieveCardProperty && entry.args.size() >= 2) {
            const std::u16string name = entry.args[0].toString();
            out.args[1] = masked(entry.args[1], name == u"AccountNumber" ? FieldMask::Account
                                                                         : FieldMask::Whole);
        }
        break;
    case TraceKind::Event:
    case TraceKind::Note:
        break;
    }
    return out;
}

std::string traceFileText(const CallTrace& trace, CardData cardData) {
    if (cardData == CardData::Clear)
        return std::string(kClearCardDataHeader) + '\n' + traceText(trace);
    std::string text;
    if (trace.dropped() > 0)
        text += traceDroppedText(trace.dropped()) + '\n';
    for (size_t i = 0; i < trace.size(); ++i) {
        text += traceLine(maskedCardData(trace.at(i)));
        text += '\n';
    }
    return text;
}

} // namespace korvane::control
