// The call trace: the bound ring, the text of entries, and what the binding
// and the event sink put in it.

#include "CallTrace.h"
#include "COPOSMSR1.h"
#include "MsrEventSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace korvane::control;

TraceEntry entryAt(int64_t timeMs) {
    TraceEntry e;
    e.timeMs = timeMs;
    return e;
}

TEST(CallTrace, KeepsTheNewestUpToItsBoundAndCountsTheDropped) {
    struct Case {
        size_t capacity;
        int added;
        size_t size;
        uint64_t dropped;
        int64_t oldest;
    };
    for (const Case& c : {Case{3, 0, 0, 0, -1}, Case{3, 2, 2, 0, 0}, Case{3, 3, 3, 0, 0},
                          Case{3, 4, 3, 1, 1}, Case{3, 10, 3, 7, 7}, Case{1, 5, 1, 4, 4}}) {
        CallTrace trace(c.capacity);
        for (int i = 0; i < c.added; ++i)
            trace.add(entryAt(i));
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.added);
        ASSERT_EQ(trace.size(), c.size);
        EXPECT_EQ(trace.dropped(), c.dropped);
        EXPECT_EQ(trace.firstSequence(), c.dropped);
        if (c.size > 0) {
            EXPECT_EQ(trace.at(0).timeMs, c.oldest);
            EXPECT_EQ(trace.at(c.size - 1).timeMs, c.added - 1);
        }
    }
}

TEST(CallTrace, ClearForgetsEntriesAndDropsAndALateResultFindsNothing) {
    CallTrace trace(2);
    trace.add(entryAt(1));
    const uint64_t early = trace.add(entryAt(2));
    trace.add(entryAt(3));
    trace.setResult(early, Value::fromLong(11));
    EXPECT_EQ(trace.at(0).result.toLong(), 11);
    trace.clear();
    EXPECT_EQ(trace.size(), 0u);
    EXPECT_EQ(trace.dropped(), 0u);
    trace.setResult(early, Value::fromLong(12)); // gone: nothing to change
    trace.add(entryAt(4));
    trace.add(entryAt(5));
    trace.add(entryAt(6));
    EXPECT_EQ(trace.at(0).timeMs, 5);
    EXPECT_EQ(trace.dropped(), 1u);
}

TEST(CallTrace, RecordsOnlyWhileSomebodyHoldsIt) {
    CallTrace trace;
    EXPECT_FALSE(trace.recording());
    trace.hold();
    trace.hold();
    trace.letGo();
    EXPECT_TRUE(trace.recording());
    trace.letGo();
    trace.letGo();
    EXPECT_FALSE(trace.recording());
}

class TraceText : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_oldTz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_F(TraceText, EntriesReadAsOneLineEach) {
    auto entry = [](TraceKind kind, DispId id, Args args, Value result, bool codes, int32_t rc,
                    int32_t rce) {
        TraceEntry e;
        e.timeMs = 45296007; // 12:34:56.007
        e.kind = kind;
        e.id = id;
        e.args = std::move(args);
        e.result = std::move(result);
        e.hasResultCodes = codes;
        e.resultCode = rc;
        e.resultCodeExtended = rce;
        return e;
    };
    struct Case {
        TraceEntry entry;
        const char* line;
    };
    const Case cases[] = {
        {entry(TraceKind::Get, dispid::State, {}, Value::fromLong(2), false, 0, 0),
         "12:34:56.007 get State() = 2"},
        {entry(TraceKind::Get, dispid::CardType, {}, Value::fromString(u"BANK"), false, 0, 0),
         "12:34:56.007 get CardType() = \"BANK\""},
        {entry(TraceKind::Put, dispid::DeviceEnabled, {Value::fromBool(true)}, Value(), true, 106,
               0),
         "12:34:56.007 put DeviceEnabled(TRUE(-1)) ResultCode=106 ResultCodeExtended=0"},
        {entry(TraceKind::Method, dispid::Claim, {Value::fromLong(1000)}, Value::fromLong(0), true,
               0, 0),
         "12:34:56.007 method Claim(1000) = 0 ResultCode=0 ResultCodeExtended=0"},
        {entry(TraceKind::Method, dispid::retrieveCardProperty,
               {Value::fromString(u"Surname"), Value::fromString(u"DOE")}, Value::fromLong(111),
               true, 111, 7),
         "12:34:56.007 method retrieveCardProperty(\"Surname\", \"DOE\") = 111 ResultCode=111 "
         "ResultCodeExtended=7"},
        {entry(TraceKind::Method, dispid::Open, {Value::fromString(u"SimMSR")},
               Value::fromLong(104), false, 0, 0),
         "12:34:56.007 method Open(\"SimMSR\") = 104"},
        {entry(TraceKind::Event, dispid::DataEvent, {Value::fromLong(0x10101)}, Value(), false, 0,
               0),
         "12:34:56.007 event DataEvent(65793)"},
        {entry(
             TraceKind::Event, dispid::ErrorEvent,
             {Value::fromLong(111), Value::fromLong(201), Value::fromLong(2), Value::fromLong(12)},
             Value::fromLong(11), false, 0, 0),
         "12:34:56.007 event ErrorEvent(111, 201, 2, 12) response 11"},
        {entry(TraceKind::Get, 9999, {}, Value(), false, 0, 0), "12:34:56.007 get #9999() = empty"},
        // What the reader did not raise: the text as it is, no quotes, no parentheses.
        {entry(TraceKind::Note, -1, {Value::fromString(u"status 2004 not raised: PowerNotify is off")},
               Value(), false, 0, 0),
         "12:34:56.007 note reader: status 2004 not raised: PowerNotify is off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(traceLine(c.entry), c.line);
}

TEST_F(TraceText, TheSavedTextSaysFirstWhatWasDropped) {
    CallTrace trace(2);
    trace.setClock([] { return int64_t{1}; });
    EXPECT_EQ(traceText(trace), "");
    for (int i = 0; i < 3; ++i) {
        TraceEntry e;
        e.timeMs = 1000 * i;
        e.id = dispid::State;
        e.result = Value::fromLong(i);
        trace.add(e);
    }
    EXPECT_EQ(traceText(trace), "1 older entry dropped\n"
                                "00:00:01.000 get State() = 1\n"
                                "00:00:02.000 get State() = 2\n");
    EXPECT_EQ(traceDroppedText(2), "2 older entries dropped");
}

// Answers gets from a table and counts every call it gets.
class CountingControl : public ControlObject {
public:
    void setEventSink(EventSink*) override {}
    Value invoke(DispId id, CallKind kind, Args& args) override {
        ++calls;
        if (kind == CallKind::PropertyGet) {
            if (id == dispid::ResultCode)
                return Value::fromLong(resultCode);
            if (id == dispid::ResultCodeExtended)
                return Value::fromLong(extended);
            return Value::fromLong(7);
        }
        if (kind == CallKind::PropertyPut) {
            resultCode = 106;
            extended = 3;
            return Value();
        }
        for (auto& a : args) {
            if (a.stringRef())
                *a.stringRef() = u"out";
        }
        resultCode = 0;
        extended = 0;
        return Value::fromLong(0);
    }
    int calls = 0;
    int32_t resultCode = 0;
    int32_t extended = 0;
};

TEST(BindingTrace, RecordsCallsWithTheCodesThatFollowedButTheHookSeesOnlyTheConsolesCalls) {
    CountingControl control;
    COPOSMSR1 binding(&control);
    CallTrace trace;
    trace.setClock([] { return int64_t{42}; });
    binding.setCallTrace(&trace);
    std::vector<CallRecord> hooked;
    binding.setTraceHook([&](const CallRecord& r) { hooked.push_back(r); });

    binding.GetState(); // not recording yet
    EXPECT_EQ(trace.size(), 0u);
    trace.hold();
    binding.GetState();
    binding.SetDeviceEnabled(true);
    EXPECT_EQ(binding.GetResultCode(), 106) << "the trace's read changed nothing";
    std::string challenge = "in";
    binding.retrieveDeviceAuthenticationData(challenge);

    ASSERT_EQ(hooked.size(), 5u) << "the trace's own reads never reach the hook";
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(traceKindText(trace.at(0).kind), std::string("get"));
    EXPECT_FALSE(trace.at(0).hasResultCodes);
    EXPECT_EQ(trace.at(1).kind, TraceKind::Put);
    EXPECT_TRUE(trace.at(1).hasResultCodes);
    EXPECT_EQ(trace.at(1).resultCode, 106);
    EXPECT_EQ(trace.at(1).resultCodeExtended, 3);
    EXPECT_EQ(trace.at(2).id, dispid::ResultCode) << "the console's own read is a call";
    EXPECT_EQ(trace.at(3).kind, TraceKind::Method);
    EXPECT_EQ(trace.at(3).args.at(0).toString(), u"out") << "references as returned";
    EXPECT_EQ(trace.at(3).timeMs, 42);
    // 1 + 1 + (1 + 2) + 1 + (1 + 2): each put and method costs two reads more.
    EXPECT_EQ(control.calls, 9);

    COPOSMSR1 unattached;
    unattached.setCallTrace(&trace);
    unattached.Close();
    EXPECT_FALSE(trace.at(trace.size() - 1).hasResultCodes);
}

TEST(BindingTrace, EventsAreRecordedAsTheyComeWithTheErrorResponseGiven) {
    CallTrace trace;
    trace.hold();
    MsrEventHandlers handlers;
    size_t seenWhileHandling = 0;
    handlers.errorEvent = [&](int32_t, int32_t, int32_t, int32_t& response) {
        seenWhileHandling = trace.size();
        response = 11;
    };
    MsrEventSink sink(handlers);
    sink.setCallTrace(&trace);
    int32_t response = 12;
    Args error{Value::fromLong(111), Value::fromLong(201), Value::fromLong(2),
               Value::fromLongRef(&response)};
    sink.onEvent(dispid::ErrorEvent, error);
    Args status{Value::fromLong(11)};
    sink.onEvent(dispid::StatusUpdateEvent, status);

    EXPECT_EQ(seenWhileHandling, 1u) << "in the trace before the handler's own calls";
    EXPECT_EQ(response, 11);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(traceArgumentsText(trace.at(0)), "111, 201, 2, 12");
    EXPECT_EQ(traceResultText(trace.at(0)), "response 11");
    EXPECT_EQ(traceNameText(trace.at(1)), "StatusUpdateEvent");
    EXPECT_EQ(traceResultText(trace.at(1)), "");
}

} // namespace
