#pragma once
// A bounded record of what crossed the binding: every call with its arguments
// and answer (for puts and methods the result codes that followed) and every
// event with its parameters. Plain data, shared by the Calls window, scripts
// and tests.

#include "CardDataMask.h"
#include "Dispatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvane::control {

// Note: a line of the session that crossed no binding (what a reader did not
// raise, and why), its text the one argument.
enum class TraceKind { Get, Put, Method, Event, Note };

struct TraceEntry {
    int64_t timeMs = 0; // milliseconds since the epoch
    DispId id = 0;
    TraceKind kind = TraceKind::Get;
    Args args;    // snapshots, by-reference ones as they stood afterwards
    Value result; // a get's value, a method's code, an error event's response
    bool hasResultCodes = false;
    int32_t resultCode = 0;
    int32_t resultCodeExtended = 0;
};

class CallTrace {
public:
    static constexpr size_t kDefaultCapacity = 100000;

    explicit CallTrace(size_t capacity = kDefaultCapacity);

    // Whoever wants entries holds a claim; nothing is kept while none does.
    void hold() { ++m_holders; }
    void letGo() {
        if (m_holders > 0)
            --m_holders;
    }
    bool recording() const { return m_holders > 0; }

    // Milliseconds since the epoch; tests set a fixed clock.
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    int64_t now() const;

    // Adds an entry, dropping the oldest when full; returns its sequence number.
    uint64_t add(TraceEntry entry);
    // The same, filled in place: a dropped entry's slot is handed back with its
    // memory, so a full trace records without allocating. The caller sets
    // every field.
    TraceEntry& append();
    // Sets an entry's result if it is still held (an event answered later).
    void setResult(uint64_t sequence, const Value& result);
    void clear();
    // A note line, at the time it is made.
    void addNote(const std::string& text);

    size_t capacity() const { return m_capacity; }
    size_t size() const { return m_size; }
    // Oldest first.
    const TraceEntry& at(size_t index) const;
    // Sequence number of at(0); entries are numbered from 0 as they come.
    uint64_t firstSequence() const { return m_next - m_size; }
    uint64_t nextSequence() const { return m_next; }
    // Entries lost to the bound since the last clear.
    uint64_t dropped() const { return m_dropped; }

private:
    size_t m_capacity;
    std::vector<TraceEntry> m_ring;
    size_t m_head = 0; // index of the oldest entry
    size_t m_size = 0;
    uint64_t m_next = 0;
    uint64_t m_dropped = 0;
    int m_holders = 0;
    std::function<int64_t()> m_clock;
};

// Text of an entry, column by column and as one line of the saved trace.
std::string traceTimeText(int64_t timeMs); // HH:MM:SS.mmm, local time
const char* traceKindText(TraceKind kind);
std::string traceNameText(const TraceEntry& entry);
std::string traceArgumentsText(const TraceEntry& entry);
std::string traceResultText(const TraceEntry& entry);
std::string traceLine(const TraceEntry& entry);
// Every entry, one line each ending in "\n", after a line on what was dropped.
std::string traceText(const CallTrace& trace);
std::string traceDroppedText(uint64_t dropped);

// A saved trace masks card data (see CardDataMask.h) unless the tester keeps it.
enum class CardData { Masked, Clear };
// The entry with the values of track and card properties (and the answer of
// retrieveCardProperty) masked; any other entry as it is.
TraceEntry maskedCardData(const TraceEntry& entry);
// The trace as a saved file holds it: traceText() with its card data masked,
// or in clear after kClearCardDataHeader (CardDataMask.h).
std::string traceFileText(const CallTrace& trace, CardData cardData);

} // namespace korvane::control
