#include "COPOSMSR1.h"

#include "OposCodes.h"

namespace korvane::control {

Value COPOSMSR1::call(DispId id, CallKind kind, Args& args) {
    const bool tracing = m_callTrace && m_callTrace->recording();
    const int64_t timeMs = tracing ? m_callTrace->now() : 0;
    Value result;
    if (m_object) {
        result = m_object->invoke(id, kind, args);
    } else if (kind == CallKind::Method) {
        result = Value::fromLong(opos_codes::OPOS_E_NOSERVICE);
    }
    if (tracing)
        record(id, kind, args, result, timeMs);
    if (m_trace) {
        CallRecord record{id, kind, {}, result};
        for (const auto& a : args)
            record.args.push_back(a.snapshot());
        m_trace(record);
    }
    return result;
}

void COPOSMSR1::record(DispId id, CallKind kind, const Args& args, const Value& result,
                       int64_t timeMs) {
    // Read before the slot is taken: the codes are the object's, not the trace's.
    int32_t resultCode = 0;
    int32_t resultCodeExtended = 0;
    const bool codes = kind != CallKind::PropertyGet && m_object;
    if (codes) {
        // Reading the codes leaves them as they are, so the console reads the same.
        Args none;
        resultCode = m_object->invoke(dispid::ResultCode, CallKind::PropertyGet, none).toLong();
        resultCodeExtended =
            m_object->invoke(dispid::ResultCodeExtended, CallKind::PropertyGet, none).toLong();
    }
    TraceEntry& entry = m_callTrace->append();
    entry.timeMs = timeMs;
    entry.id = id;
    entry.kind = kind == CallKind::PropertyGet   ? TraceKind::Get
                 : kind == CallKind::PropertyPut ? TraceKind::Put
                                                 : TraceKind::Method;
    entry.args.clear();
    for (const auto& a : args)
        entry.args.push_back(a.snapshot());
    entry.result = result;
    entry.hasResultCodes = codes;
    entry.resultCode = resultCode;
    entry.resultCodeExtended = resultCodeExtended;
}

int32_t COPOSMSR1::getLong(DispId id) {
    Args none;
    return call(id, CallKind::PropertyGet, none).toLong();
}

bool COPOSMSR1::getBool(DispId id) {
    Args none;
    return call(id, CallKind::PropertyGet, none).toBool();
}

std::string COPOSMSR1::getString(DispId id) {
    Args none;
    return toUtf8(call(id, CallKind::PropertyGet, none).toString());
}

void COPOSMSR1::putLong(DispId id, int32_t value) {
    Args args{Value::fromLong(value)};
    call(id, CallKind::PropertyPut, args);
}

void COPOSMSR1::putBool(DispId id, bool value) {
    Args args{Value::fromBool(value)};
    call(id, CallKind::PropertyPut, args);
}

int32_t COPOSMSR1::method(DispId id, Args& args) {
    return call(id, CallKind::Method, args).toLong();
}

bool COPOSMSR1::GetAutoDisable() {
    return getBool(dispid::AutoDisable);
}
void COPOSMSR1::SetAutoDisable(bool value) {
    putBool(dispid::AutoDisable, value);
}
int32_t COPOSMSR1::GetBinaryConversion() {
    return getLong(dispid::BinaryConversion);
}
void COPOSMSR1::SetBinaryConversion(int32_t value) {
    putLong(dispid::BinaryConversion, value);
}
int32_t COPOSMSR1::GetCapPowerReporting() {
    return getLong(dispid::CapPowerReporting);
}
std::string COPOSMSR1::GetCheckHealthText() {
    return getString(dispid::CheckHealthText);
}
bool COPOSMSR1::GetClaimed() {
    return getBool(dispid::Claimed);
}
int32_t COPOSMSR1::GetDataCount() {
    return getLong(dispid::DataCount);
}
bool COPOSMSR1::GetDataEventEnabled() {
    return getBool(dispid::DataEventEnabled);
}
void COPOSMSR1::SetDataEventEnabled(bool value) {
    putBool(dispid::DataEventEnabled, value);
}
bool COPOSMSR1::GetDeviceEnabled() {
    return getBool(dispid::DeviceEnabled);
}
void COPOSMSR1::SetDeviceEnabled(bool value) {
    putBool(dispid::DeviceEnabled, value);
}
bool COPOSMSR1::GetFreezeEvents() {
    return getBool(dispid::FreezeEvents);
}
void COPOSMSR1::SetFreezeEvents(bool value) {
    putBool(dispid::FreezeEvents, value);
}
int32_t COPOSMSR1::GetPowerNotify() {
    return getLong(dispid::PowerNotify);
}
int32_t COPOSMSR1::GetPowerState() {
    return getLong(dispid::PowerState);
}
int32_t COPOSMSR1::GetResultCode() {
    return getLong(dispid::ResultCode);
}
int32_t COPOSMSR1::GetResultCodeExtended() {
    return getLong(dispid::ResultCodeExtended);
}
int32_t COPOSMSR1::GetState() {
    return getLong(dispid::State);
}
std::string COPOSMSR1::GetDeviceControlDescription() {
    return getString(dispid::DeviceControlDescription);
}
int32_t COPOSMSR1::GetDeviceControlVersion() {
    return getLong(dispid::DeviceControlVersion);
}
std::string COPOSMSR1::GetDeviceServiceDescription() {
    return getString(dispid::DeviceServiceDescription);
}
int32_t COPOSMSR1::GetDeviceServiceVersion() {
    return getLong(dispid::DeviceServiceVersion);
}
std::string COPOSMSR1::GetPhysicalDeviceDescription() {
    return getString(dispid::PhysicalDeviceDescription);
}
std::string COPOSMSR1::GetPhysicalDeviceName() {
    return getString(dispid::PhysicalDeviceName);
}
int32_t COPOSMSR1::CheckHealth(int32_t level) {
    Args args{Value::fromLong(level)};
    return method(dispid::CheckHealth, args);
}
int32_t COPOSMSR1::Claim(int32_t timeout) {
    Args args{Value::fromLong(timeout)};
    return method(dispid::Claim, args);
}
int32_t COPOSMSR1::ClearInput() {
    Args args;
    return method(dispid::ClearInput, args);
}
int32_t COPOSMSR1::Close() {
    Args args;
    return method(dispid::Close, args);
}
int32_t COPOSMSR1::Open(const std::string& deviceName) {
    Args args{Value::fromString(toUtf16(deviceName))};
    return method(dispid::Open, args);
}
int32_t COPOSMSR1::Release() {
    Args args;
    return method(dispid::Release, args);
}
int32_t COPOSMSR1::ClearInputProperties() {
    Args args;
    return method(dispid::ClearInputProperties, args);
}
std::string COPOSMSR1::GetAccountNumber() {
    return getString(dispid::AccountNumber);
}
bool COPOSMSR1::GetCapISO() {
    return getBool(dispid::CapISO);
}
bool COPOSMSR1::GetCapJISOne() {
    return getBool(dispid::CapJISOne);
}
bool COPOSMSR1::GetCapJISTwo() {
    return getBool(dispid::CapJISTwo);
}
bool COPOSMSR1::GetDecodeData() {
    return getBool(dispid::DecodeData);
}
void COPOSMSR1::SetDecodeData(bool value) {
    putBool(dispid::DecodeData, value);
}
int32_t COPOSMSR1::GetErrorReportingType() {
    return getLong(dispid::ErrorReportingType);
}
void COPOSMSR1::SetErrorReportingType(int32_t value) {
    putLong(dispid::ErrorReportingType, value);
}
std::string COPOSMSR1::GetExpirationDate() {
    return getString(dispid::ExpirationDate);
}
std::string COPOSMSR1::GetFirstName() {
    return getString(dispid::FirstName);
}
std::string COPOSMSR1::GetMiddleInitial() {
    return getString(dispid::MiddleInitial);
}
bool COPOSMSR1::GetParseDecodeData() {
    return getBool(dispid::ParseDecodeData);
}
void COPOSMSR1::SetParseDecodeData(bool value) {
    putBool(dispid::ParseDecodeData, value);
}
std::string COPOSMSR1::GetServiceCode() {
    return getString(dispid::ServiceCode);
}
std::string COPOSMSR1::GetSuffix() {
    return getString(dispid::Suffix);
}
std::string COPOSMSR1::GetSurname() {
    return getString(dispid::Surname);
}
std::string COPOSMSR1::GetTitle() {
    return getString(dispid::Title);
}
std::string COPOSMSR1::GetTrack1Data() {
    return getString(dispid::Track1Data);
}
std::string COPOSMSR1::GetTrack1DiscretionaryData() {
    return getString(dispid::Track1DiscretionaryData);
}
std::string COPOSMSR1::GetTrack2Data() {
    return getString(dispid::Track2Data);
}
std::string COPOSMSR1::GetTrack2DiscretionaryData() {
    return getString(dispid::Track2DiscretionaryData);
}
std::string COPOSMSR1::GetTrack3Data() {
    return getString(dispid::Track3Data);
}
int32_t COPOSMSR1::GetTracksToRead() {
    return getLong(dispid::TracksToRead);
}
void COPOSMSR1::SetTracksToRead(int32_t value) {
    putLong(dispid::TracksToRead, value);
}
bool COPOSMSR1::GetCapTransmitSentinels() {
    return getBool(dispid::CapTransmitSentinels);
}
std::string COPOSMSR1::GetTrack4Data() {
    return getString(dispid::Track4Data);
}
bool COPOSMSR1::GetTransmitSentinels() {
    return getBool(dispid::TransmitSentinels);
}
void COPOSMSR1::SetTransmitSentinels(bool value) {
    putBool(dispid::TransmitSentinels, value);
}
int32_t COPOSMSR1::GetCapWritableTracks() {
    return getLong(dispid::CapWritableTracks);
}
int32_t COPOSMSR1::GetEncodingMaxLength() {
    return getLong(dispid::EncodingMaxLength);
}
int32_t COPOSMSR1::GetTracksToWrite() {
    return getLong(dispid::TracksToWrite);
}
std::string COPOSMSR1::GetAdditionalSecurityInformation() {
    return getString(dispid::AdditionalSecurityInformation);
}
int32_t COPOSMSR1::GetCapDataEncryption() {
    return getLong(dispid::CapDataEncryption);
}
int32_t COPOSMSR1::GetCapDeviceAuthentication() {
    return getLong(dispid::CapDeviceAuthentication);
}
bool COPOSMSR1::GetCapTrackDataMasking() {
    return getBool(dispid::CapTrackDataMasking);
}
std::string COPOSMSR1::GetCardPropertyList() {
    return getString(dispid::CardPropertyList);
}
std::string COPOSMSR1::GetCardType() {
    return getString(dispid::CardType);
}
std::string COPOSMSR1::GetCardTypeList() {
    return getString(dispid::CardTypeList);
}
int32_t COPOSMSR1::GetDataEncryptionAlgorithm() {
    return getLong(dispid::DataEncryptionAlgorithm);
}
void COPOSMSR1::SetDataEncryptionAlgorithm(int32_t value) {
    putLong(dispid::DataEncryptionAlgorithm, value);
}
bool COPOSMSR1::GetDeviceAuthenticated() {
    return getBool(dispid::DeviceAuthenticated);
}
int32_t COPOSMSR1::GetDeviceAuthenticationProtocol() {
    return getLong(dispid::DeviceAuthenticationProtocol);
}
int32_t COPOSMSR1::authenticateDevice(const std::string& response) {
    Args args{Value::fromString(toUtf16(response))};
    return method(dispid::authenticateDevice, args);
}
int32_t COPOSMSR1::deauthenticateDevice(const std::string& response) {
    Args args{Value::fromString(toUtf16(response))};
    return method(dispid::deauthenticateDevice, args);
}
std::string COPOSMSR1::GetTrack1EncryptedData() {
    return getString(dispid::Track1EncryptedData);
}
int32_t COPOSMSR1::GetTrack1EncryptedDataLength() {
    return getLong(dispid::Track1EncryptedDataLength);
}
std::string COPOSMSR1::GetTrack2EncryptedData() {
    return getString(dispid::Track2EncryptedData);
}
int32_t COPOSMSR1::GetTrack2EncryptedDataLength() {
    return getLong(dispid::Track2EncryptedDataLength);
}
std::string COPOSMSR1::GetTrack3EncryptedData() {
    return getString(dispid::Track3EncryptedData);
}
int32_t COPOSMSR1::GetTrack3EncryptedDataLength() {
    return getLong(dispid::Track3EncryptedDataLength);
}
std::string COPOSMSR1::GetTrack4EncryptedData() {
    return getString(dispid::Track4EncryptedData);
}
int32_t COPOSMSR1::GetTrack4EncryptedDataLength() {
    return getLong(dispid::Track4EncryptedDataLength);
}

int32_t COPOSMSR1::retrieveCardProperty(const std::string& name, std::string& value) {
    std::u16string inout = toUtf16(value);
    Args args{Value::fromString(toUtf16(name)), Value::fromStringRef(&inout)};
    const int32_t rc = method(dispid::retrieveCardProperty, args);
    value = toUtf8(inout);
    return rc;
}

int32_t COPOSMSR1::retrieveDeviceAuthenticationData(std::string& challenge) {
    std::u16string inout = toUtf16(challenge);
    Args args{Value::fromStringRef(&inout)};
    const int32_t rc = method(dispid::retrieveDeviceAuthenticationData, args);
    challenge = toUtf8(inout);
    return rc;
}

} // namespace korvane::control
