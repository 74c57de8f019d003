#pragma once
// A scriptable control object for tests: properties hold whatever the test
// sets, methods return queued or fixed result codes, puts are recorded and can
// be answered with a chosen ResultCode, and events are fired on demand.

#include "Dispatch.h"
#include "OperationTable.h"
#include "OposCodes.h"

#include <deque>
#include <map>
#include <string>

namespace korvane::testing {

class FakeControl : public control::ControlObject {
public:
    using Value = control::Value;
    using DispId = control::DispId;

    void setEventSink(control::EventSink* sink) override { m_sink = sink; }
    control::EventSink* sink() const { return m_sink; }

    // Property values returned by gets. Unset properties read as 0 / "".
    void setLong(DispId id, int32_t v) { m_props[id] = Value::fromLong(v); }
    void setBool(DispId id, bool v) { m_props[id] = Value::fromBool(v); }
    void setRawBool(DispId id, int16_t raw) { m_props[id] = Value::fromRawBool(raw); }
    void setString(DispId id, const std::string& v) {
        m_props[id] = Value::fromString(control::toUtf16(v));
    }
    Value get(DispId id) const {
        auto it = m_props.find(id);
        return it == m_props.end() ? Value() : it->second;
    }

    // What a put leaves in ResultCode (0 when not set). A put that succeeds
    // also stores the value, so the next get reads it back.
    void setPutResult(DispId id, int32_t rc) { m_putResult[id] = rc; }
    // Method results: queued ones first, then the fixed one, then 0.
    void setMethodResult(DispId id, int32_t rc) { m_methodResult[id] = rc; }
    void queueMethodResult(DispId id, int32_t rc) { m_methodQueue[id].push_back(rc); }
    // Replaces the in/out string argument of retrieveCardProperty and
    // retrieveDeviceAuthenticationData.
    void setOutString(DispId id, const std::string& v) { m_outString[id] = v; }
    // Sets ResultCode after a method too, as a conforming control does.
    int32_t resultCode() const {
        return m_props.count(control::dispid::ResultCode)
                   ? get(control::dispid::ResultCode).toLong()
                   : 0;
    }

    struct Call {
        DispId id;
        control::CallKind kind;
        control::Args args; // snapshots
    };
    const std::vector<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    int countCalls(DispId id, control::CallKind kind) const {
        int n = 0;
        for (const auto& c : m_calls)
            n += (c.id == id && c.kind == kind) ? 1 : 0;
        return n;
    }

    Value invoke(DispId id, control::CallKind kind, control::Args& args) override {
        Call record{id, kind, {}};
        for (const auto& a : args)
            record.args.push_back(a.snapshot());
        m_calls.push_back(std::move(record));
        switch (kind) {
        case control::CallKind::PropertyGet:
            return get(id);
        case control::CallKind::PropertyPut: {
            auto it = m_putResult.find(id);
            const int32_t rc = it == m_putResult.end() ? 0 : it->second;
            if (rc == 0 && !args.empty())
                m_props[id] = args[0].snapshot();
            setLong(control::dispid::ResultCode, rc);
            return Value();
        }
        case control::CallKind::Method: {
            int32_t rc = 0;
            if (auto q = m_methodQueue.find(id); q != m_methodQueue.end() && !q->second.empty()) {
                rc = q->second.front();
                q->second.pop_front();
            } else if (auto f = m_methodResult.find(id); f != m_methodResult.end()) {
                rc = f->second;
            }
            if (auto o = m_outString.find(id); o != m_outString.end()) {
                for (auto& a : args) {
                    if (a.stringRef())
                        *a.stringRef() = control::toUtf16(o->second);
                }
            }
            setLong(control::dispid::ResultCode, rc);
            return Value::fromLong(rc);
        }
        }
        return Value();
    }

    // Raise events as the control would (synchronously; tests decide when).
    void fireDataEvent(int32_t status) {
        control::Args p{Value::fromLong(status)};
        fire(control::dispid::DataEvent, p);
    }
    int32_t fireErrorEvent(int32_t rc, int32_t rce, int32_t locus, int32_t response) {
        control::Args p{Value::fromLong(rc), Value::fromLong(rce), Value::fromLong(locus),
                        Value::fromLongRef(&response)};
        fire(control::dispid::ErrorEvent, p);
        return response;
    }
    void fireStatusUpdateEvent(int32_t data) {
        control::Args p{Value::fromLong(data)};
        fire(control::dispid::StatusUpdateEvent, p);
    }
    void fireDirectIOEvent(int32_t number, int32_t& data, std::u16string& text) {
        control::Args p{Value::fromLong(number), Value::fromLongRef(&data),
                        Value::fromStringRef(&text)};
        fire(control::dispid::DirectIOEvent, p);
    }

private:
    void fire(DispId id, control::Args& p) {
        if (m_sink)
            m_sink->onEvent(id, p);
    }

    control::EventSink* m_sink = nullptr;
    std::map<DispId, Value> m_props;
    std::map<DispId, int32_t> m_putResult;
    std::map<DispId, int32_t> m_methodResult;
    std::map<DispId, std::deque<int32_t>> m_methodQueue;
    std::map<DispId, std::string> m_outString;
    std::vector<Call> m_calls;
};

} // namespace korvane::testing
