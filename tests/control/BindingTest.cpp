// The typed binding against the operation table: every COPOSMSR1 member makes
// exactly the dispatch call its row says (id, kind, value types), and values
// come back converted.

#include "COPOSMSR1.h"
#include "MsrEventSink.h"
#include "OperationTable.h"
#include "OposCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace korvane::control;

// Answers each call with a value of the row's type and records what it got.
class RecordingControl : public ControlObject {
public:
    void setEventSink(EventSink*) override {}
    Value invoke(DispId id, CallKind kind, Args& args) override {
        CallRecord record{id, kind, {}, {}};
        for (const auto& a : args)
            record.args.push_back(a);
        calls.push_back(record);
        if (kind == CallKind::PropertyPut)
            return Value();
        if (kind == CallKind::Method) {
            for (auto& a : args) {
                if (a.stringRef())
                    *a.stringRef() = u"r\u00e9ponse";
            }
            return Value::fromLong(methodResult);
        }
        const OperationRow* row = findOperation(id);
        switch (row ? row->type : ValueType::Empty) {
        case ValueType::Long:
            return Value::fromLong(-123456);
        case ValueType::Bool:
            return Value::fromRawBool(1); // any nonzero is true
        case ValueType::String:
            return Value::fromString(u"K\u00e4se \u20ac");
        default:
            return Value();
        }
    }
    std::vector<CallRecord> calls;
    int32_t methodResult = 114;
};

struct MemberCall {
    std::string_view name;
    CallKind kind;
    std::function<void(COPOSMSR1&)> call;
};

#define GET(N)                                                                                     \
    MemberCall {                                                                                   \
#N, CallKind::PropertyGet, [](COPOSMSR1 & b) { (void)b.Get##N(); }                         \
    }
#define PUT(N, V)                                                                                  \
    MemberCall {                                                                                   \
#N, CallKind::PropertyPut, [](COPOSMSR1 & b) { b.Set##N(V); }                              \
    }
#define METHOD(N, ...)                                                                             \
    MemberCall {                                                                                   \
#N, CallKind::Method, [](COPOSMSR1 & b) { __VA_ARGS__; }                                   \
    }

std::vector<MemberCall> everyMember() {
    std::string s;
    return {
        GET(AutoDisable), PUT(AutoDisable, true), GET(BinaryConversion), PUT(BinaryConversion, 2),
            GET(CapPowerReporting), GET(CheckHealthText), GET(Claimed), GET(DataCount),
            GET(DataEventEnabled), PUT(DataEventEnabled, true), GET(DeviceEnabled),
            PUT(DeviceEnabled, true), GET(FreezeEvents), PUT(FreezeEvents, true), GET(PowerNotify),
            GET(PowerState), GET(ResultCode), GET(ResultCodeExtended), GET(State),
            GET(DeviceControlDescription), GET(DeviceControlVersion), GET(DeviceServiceDescription),
            GET(DeviceServiceVersion), GET(PhysicalDeviceDescription), GET(PhysicalDeviceName),
            METHOD(CheckHealth, b.CheckHealth(2)), METHOD(Claim, b.Claim(100)),
            METHOD(ClearInput, b.ClearInput()), METHOD(Close, b.Close()),
            METHOD(Open, b.Open("SimMSR")), METHOD(Release, b.Release()),
            METHOD(ClearInputProperties, b.ClearInputProperties()), GET(AccountNumber), GET(CapISO),
            GET(CapJISOne), GET(CapJISTwo), GET(DecodeData), PUT(DecodeData, true),
            GET(ErrorReportingType), PUT(ErrorReportingType, 1), GET(ExpirationDate),
            GET(FirstName), GET(MiddleInitial), GET(ParseDecodeData), PUT(ParseDecodeData, true),
            GET(ServiceCode), GET(Suffix), GET(Surname), GET(Title), GET(Track1Data),
            GET(Track1DiscretionaryData), GET(Track2Data), GET(Track2DiscretionaryData),
            GET(Track3Data), GET(TracksToRead), PUT(TracksToRead, 3), GET(CapTransmitSentinels),
            GET(Track4Data), GET(TransmitSentinels), PUT(TransmitSentinels, true),
            GET(CapWritableTracks), GET(EncodingMaxLength), GET(TracksToWrite),
            GET(AdditionalSecurityInformation), GET(CapDataEncryption),
            GET(CapDeviceAuthentication), GET(CapTrackDataMasking), GET(CardPropertyList),
            GET(CardType), GET(CardTypeList), GET(DataEncryptionAlgorithm),
            PUT(DataEncryptionAlgorithm, 3), GET(DeviceAuthenticated),
            GET(DeviceAuthenticationProtocol),
            METHOD(authenticateDevice, b.authenticateDevice("00")),
            METHOD(deauthenticateDevice, b.deauthenticateDevice("00")),
            METHOD(retrieveCardProperty, std::string v; b.retrieveCardProperty("AccountNumber", v)),
            METHOD(retrieveDeviceAuthenticationData, std::string v;
                   b.retrieveDeviceAuthenticationData(v)),
            GET(Track1EncryptedData), GET(Track1EncryptedDataLength), GET(Track2EncryptedData),
            GET(Track2EncryptedDataLength), GET(Track3EncryptedData),
            GET(Track3EncryptedDataLength), GET(Track4EncryptedData),
            GET(Track4EncryptedDataLength),
    };
}

const OperationRow* rowNamed(std::string_view name) {
    for (const auto& row : operationTable()) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

TEST(Binding, EveryMemberMakesTheCallOfItsRow) {
    std::set<std::pair<std::string_view, CallKind>> covered;
    for (const MemberCall& member : everyMember()) {
        SCOPED_TRACE(std::string(member.name) + " " + callKindName(member.kind));
        const OperationRow* row = rowNamed(member.name);
        ASSERT_NE(row, nullptr) << "member without a table row";
        RecordingControl control;
        COPOSMSR1 binding(&control);
        member.call(binding);
        ASSERT_EQ(control.calls.size(), 1u) << "one dispatch call per member";
        const CallRecord& call = control.calls[0];
        EXPECT_EQ(call.id, row->id);
        EXPECT_EQ(call.kind, member.kind);
        std::vector<ValueType> types;
        for (const auto& a : call.args)
            types.push_back(a.type());
        switch (member.kind) {
        case CallKind::PropertyGet:
            EXPECT_TRUE(row->get);
            EXPECT_TRUE(types.empty());
            break;
        case CallKind::PropertyPut:
            EXPECT_TRUE(row->put);
            EXPECT_EQ(types, std::vector<ValueType>{row->type});
            break;
        case CallKind::Method:
            EXPECT_TRUE(row->method);
            EXPECT_EQ(types, row->params);
            break;
        }
        covered.insert({member.name, member.kind});
    }
    // And no row is left without its member.
    for (const auto& row : operationTable()) {
        if (row.get) {
            EXPECT_TRUE(covered.count({row.name, CallKind::PropertyGet})) << row.name << " get";
        }
        if (row.put) {
            EXPECT_TRUE(covered.count({row.name, CallKind::PropertyPut})) << row.name << " put";
        }
        if (row.method) {
            EXPECT_TRUE(covered.count({row.name, CallKind::Method})) << row.name;
        }
    }
}

TEST(Binding, ValuesAreConvertedBothWays) {
    RecordingControl control;
    COPOSMSR1 binding(&control);
    EXPECT_TRUE(binding.GetClaimed()) << "a BOOL of 1 is true, not only -1";
    EXPECT_EQ(binding.GetDataCount(), -123456);
    EXPECT_EQ(binding.GetPhysicalDeviceName(), "K\xC3\xA4se \xE2\x82\xAC");

    binding.SetDeviceEnabled(true);
    binding.SetFreezeEvents(false);
    binding.Open("Lecteur \xC3\xA9");
    ASSERT_EQ(control.calls.size(), 6u);
    EXPECT_EQ(control.calls[3].args[0].rawBool(), Value::kTrue);
    EXPECT_EQ(control.calls[4].args[0].rawBool(), Value::kFalse);
    EXPECT_EQ(control.calls[5].args[0].toString(), u"Lecteur \u00e9");

    control.methodResult = 109;
    std::string value = "ignored";
    EXPECT_EQ(binding.retrieveCardProperty("Surname", value), 109);
    EXPECT_EQ(value, "r\xC3\xA9ponse") << "the in/out string is read back whatever the result";
    std::string challenge;
    EXPECT_EQ(binding.retrieveDeviceAuthenticationData(challenge), 109);
    EXPECT_EQ(challenge, "r\xC3\xA9ponse");
}

TEST(Binding, TraceHookSeesEveryCallWithReferencesAsReturned) {
    RecordingControl control;
    COPOSMSR1 binding(&control);
    std::vector<CallRecord> trace;
    binding.setTraceHook([&](const CallRecord& r) { trace.push_back(r); });
    std::string value;
    binding.retrieveCardProperty("Title", value);
    binding.GetState();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].args[1].toString(), u"r\u00e9ponse");
    EXPECT_EQ(trace[0].result.toLong(), 114);
    EXPECT_EQ(trace[1].id, dispid::State);
}

TEST(Binding, WithoutAControlGetsAreEmptyAndMethodsSayNoService) {
    COPOSMSR1 binding;
    EXPECT_EQ(binding.GetState(), 0);
    EXPECT_EQ(binding.GetDeviceControlDescription(), "");
    EXPECT_EQ(binding.Open("SimMSR"), korvane::opos_codes::OPOS_E_NOSERVICE);
}

TEST(EventSink, HandlersGetTypedParametersAndWriteBackReferences) {
    int32_t status = 0;
    int32_t seenLocus = 0;
    MsrEventHandlers handlers;
    handlers.dataEvent = [&](int32_t s) { status = s; };
    handlers.errorEvent = [&](int32_t, int32_t, int32_t locus, int32_t& response) {
        seenLocus = locus;
        response = 13;
    };
    handlers.directIOEvent = [](int32_t, int32_t& data, std::string& text) {
        data = 7;
        text = "\xC3\xA9t\xC3\xA9";
    };
    MsrEventSink sink(handlers);

    Args data{Value::fromLong(783)};
    sink.onEvent(dispid::DataEvent, data);
    EXPECT_EQ(status, 783);

    int32_t response = 12;
    Args error{Value::fromLong(114), Value::fromLong(201), Value::fromLong(2),
               Value::fromLongRef(&response)};
    sink.onEvent(dispid::ErrorEvent, error);
    EXPECT_EQ(seenLocus, 2);
    EXPECT_EQ(response, 13);

    int32_t ioData = 1;
    std::u16string ioText = u"x";
    Args io{Value::fromLong(5), Value::fromLongRef(&ioData), Value::fromStringRef(&ioText)};
    sink.onEvent(dispid::DirectIOEvent, io);
    EXPECT_EQ(ioData, 7);
    EXPECT_EQ(ioText, u"\u00e9t\u00e9");
}

TEST(EventSink, AnUntouchedStringSurvivesEvenIfItIsNotValidUtf16) {
    MsrEventHandlers handlers;
    handlers.directIOEvent = [](int32_t, int32_t&, std::string&) {};
    MsrEventSink sink(handlers);
    int32_t ioData = 1;
    std::u16string lone(1, static_cast<char16_t>(0xD800)); // unpaired surrogate
    Args io{Value::fromLong(5), Value::fromLongRef(&ioData), Value::fromStringRef(&lone)};
    sink.onEvent(dispid::DirectIOEvent, io);
    EXPECT_EQ(lone, std::u16string(1, static_cast<char16_t>(0xD800)));
    Args unknown{Value::fromLong(1)};
    sink.onEvent(4, unknown); // not subscribed: ignored
}

} // namespace
