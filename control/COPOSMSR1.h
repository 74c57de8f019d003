#pragma once
// Typed binding of the OPOS MSR control: one member per property access or
// method the console uses, each a single dispatch call. Strings are UTF-8 here
// and UTF-16 at the boundary; booleans are automation booleans there.

#include "CallTrace.h"
#include "Dispatch.h"

#include <cstdint>
#include <string>

namespace korvane::control {

class COPOSMSR1 {
public:
    COPOSMSR1() = default;
    explicit COPOSMSR1(ControlObject* object) : m_object(object) {}
    COPOSMSR1(const COPOSMSR1&) = delete;
    COPOSMSR1& operator=(const COPOSMSR1&) = delete;

    // The control object every call goes to (not owned). Without one, gets
    // answer zero or empty and methods answer OPOS_E_NOSERVICE.
    void attach(ControlObject* object) { m_object = object; }
    ControlObject* object() const { return m_object; }

    // Observes every call made through this binding, after it returns.
    void setTraceHook(TraceHook hook) { m_trace = std::move(hook); }
    // Records calls there while it is recording (not owned). The result codes
    // after a put or method are read straight from the object, never through
    // the hook, so the trace is not itself a call the console made.
    void setCallTrace(CallTrace* trace) { m_callTrace = trace; }

    // Properties, in the order of their dispatch ids.
    bool GetAutoDisable();
    void SetAutoDisable(bool value);
    int32_t GetBinaryConversion();
    void SetBinaryConversion(int32_t value);
    int32_t GetCapPowerReporting();
    std::string GetCheckHealthText();
    bool GetClaimed();
    int32_t GetDataCount();
    bool GetDataEventEnabled();
    void SetDataEventEnabled(bool value);
    bool GetDeviceEnabled();
    void SetDeviceEnabled(bool value);
    bool GetFreezeEvents();
    void SetFreezeEvents(bool value);
    int32_t GetPowerNotify();
    int32_t GetPowerState();
    int32_t GetResultCode();
    int32_t GetResultCodeExtended();
    int32_t GetState();
    std::string GetDeviceControlDescription();
    int32_t GetDeviceControlVersion();
    std::string GetDeviceServiceDescription();
    int32_t GetDeviceServiceVersion();
    std::string GetPhysicalDeviceDescription();
    std::string GetPhysicalDeviceName();

    // Methods: each returns the OPOS result code.
    int32_t CheckHealth(int32_t level);
    int32_t Claim(int32_t timeout);
    int32_t ClearInput();
    int32_t Close();
    int32_t Open(const std::string& deviceName);
    int32_t Release();
    int32_t ClearInputProperties();

    std::string GetAccountNumber();
    bool GetCapISO();
    bool GetCapJISOne();
    bool GetCapJISTwo();
    bool GetDecodeData();
    void SetDecodeData(bool value);
    int32_t GetErrorReportingType();
    void SetErrorReportingType(int32_t value);
    std::string GetExpirationDate();
    std::string GetFirstName();
    std::string GetMiddleInitial();
    bool GetParseDecodeData();
    void SetParseDecodeData(bool value);
    std::string GetServiceCode();
    std::string GetSuffix();
    std::string GetSurname();
    std::string GetTitle();
    std::string GetTrack1Data();
    std::string GetTrack1DiscretionaryData();
    std::string GetTrack2Data();
    std::string GetTrack2DiscretionaryData();
    std::string GetTrack3Data();
    int32_t GetTracksToRead();
    void SetTracksToRead(int32_t value);
    bool GetCapTransmitSentinels();
    std::string GetTrack4Data();
    bool GetTransmitSentinels();
    void SetTransmitSentinels(bool value);
    int32_t GetCapWritableTracks();
    int32_t GetEncodingMaxLength();
    int32_t GetTracksToWrite();
    std::string GetAdditionalSecurityInformation();
    int32_t GetCapDataEncryption();
    int32_t GetCapDeviceAuthentication();
    bool GetCapTrackDataMasking();
    std::string GetCardPropertyList();
    std::string GetCardType();
    std::string GetCardTypeList();
    int32_t GetDataEncryptionAlgorithm();
    void SetDataEncryptionAlgorithm(int32_t value);
    bool GetDeviceAuthenticated();
    int32_t GetDeviceAuthenticationProtocol();

    int32_t authenticateDevice(const std::string& response);
    int32_t deauthenticateDevice(const std::string& response);
    // value is in/out: passed to the control and replaced by what it returns.
    int32_t retrieveCardProperty(const std::string& name, std::string& value);
    int32_t retrieveDeviceAuthenticationData(std::string& challenge);

    std::string GetTrack1EncryptedData();
    int32_t GetTrack1EncryptedDataLength();
    std::string GetTrack2EncryptedData();
    int32_t GetTrack2EncryptedDataLength();
    std::string GetTrack3EncryptedData();
    int32_t GetTrack3EncryptedDataLength();
    std::string GetTrack4EncryptedData();
    int32_t GetTrack4EncryptedDataLength();

private:
    Value call(DispId id, CallKind kind, Args& args);
    void record(DispId id, CallKind kind, const Args& args, const Value& result, int64_t timeMs);
    int32_t getLong(DispId id);
    bool getBool(DispId id);
    std::string getString(DispId id);
    void putLong(DispId id, int32_t value);
    void putBool(DispId id, bool value);
    int32_t method(DispId id, Args& args);

    ControlObject* m_object = nullptr;
    TraceHook m_trace;
    CallTrace* m_callTrace = nullptr;
};

} // namespace korvane::control
