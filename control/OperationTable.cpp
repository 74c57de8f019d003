#include "OperationTable.h"

namespace korvane::control {

namespace {
using T = ValueType;

OperationRow prop(std::string_view name, DispId id, T type, bool writable) {
    return {name, id, true, writable, false, type, {}};
}
OperationRow method(std::string_view name, DispId id, std::vector<T> params) {
    return {name, id, false, false, true, T::Long, std::move(params)};
}

const std::vector<OperationRow>& rows() {
    static const std::vector<OperationRow> table = {
        prop("AutoDisable", dispid::AutoDisable, T::Bool, true),
        prop("BinaryConversion", dispid::BinaryConversion, T::Long, true),
        prop("CapPowerReporting", dispid::CapPowerReporting, T::Long, false),
        prop("CheckHealthText", dispid::CheckHealthText, T::String, false),
        prop("Claimed", dispid::Claimed, T::Bool, false),
        prop("DataCount", dispid::DataCount, T::Long, false),
        prop("DataEventEnabled", dispid::DataEventEnabled, T::Bool, true),
        prop("DeviceEnabled", dispid::DeviceEnabled, T::Bool, true),
        prop("FreezeEvents", dispid::FreezeEvents, T::Bool, true),
        prop("PowerNotify", dispid::PowerNotify, T::Long, false),
        prop("PowerState", dispid::PowerState, T::Long, false),
        prop("ResultCode", dispid::ResultCode, T::Long, false),
        prop("ResultCodeExtended", dispid::ResultCodeExtended, T::Long, false),
        prop("State", dispid::State, T::Long, false),
        prop("DeviceControlDescription", dispid::DeviceControlDescription, T::String, false),
        prop("DeviceControlVersion", dispid::DeviceControlVersion, T::Long, false),
        prop("DeviceServiceDescription", dispid::DeviceServiceDescription, T::String, false),
        prop("DeviceServiceVersion", dispid::DeviceServiceVersion, T::Long, false),
        prop("PhysicalDeviceDescription", dispid::PhysicalDeviceDescription, T::String, false),
        prop("PhysicalDeviceName", dispid::PhysicalDeviceName, T::String, false),
        method("CheckHealth", dispid::CheckHealth, {T::Long}),
        method("Claim", dispid::Claim, {T::Long}),
        method("ClearInput", dispid::ClearInput, {}),
        method("Close", dispid::Close, {}),
        method("Open", dispid::Open, {T::String}),
        method("Release", dispid::Release, {}),
        method("ClearInputProperties", dispid::ClearInputProperties, {}),
        prop("AccountNumber", dispid::AccountNumber, T::String, false),
        prop("CapISO", dispid::CapISO, T::Bool, false),
        prop("CapJISOne", dispid::CapJISOne, T::Bool, false),
        prop("CapJISTwo", dispid::CapJISTwo, T::Bool, false),
        prop("DecodeData", dispid::DecodeData, T::Bool, true),
        prop("ErrorReportingType", dispid::ErrorReportingType, T::Long, true),
        prop("ExpirationDate", dispid::ExpirationDate, T::String, false),
        prop("FirstName", dispid::FirstName, T::String, false),
        prop("MiddleInitial", dispid::MiddleInitial, T::String, false),
        prop("ParseDecodeData", dispid::ParseDecodeData, T::Bool, true),
        prop("ServiceCode", dispid::ServiceCode, T::String, false),
        prop("Suffix", dispid::Suffix, T::String, false),
        prop("Surname", dispid::Surname, T::String, false),
        prop("Title", dispid::Title, T::String, false),
        prop("Track1Data", dispid::Track1Data, T::String, false),
        prop("Track1DiscretionaryData", dispid::Track1DiscretionaryData, T::String, false),
        prop("Track2Data", dispid::Track2Data, T::String, false),
        prop("Track2DiscretionaryData", dispid::Track2DiscretionaryData, T::String, false),
        prop("Track3Data", dispid::Track3Data, T::String, false),
        prop("TracksToRead", dispid::TracksToRead, T::Long, true),
        prop("CapTransmitSentinels", dispid::CapTransmitSentinels, T::Bool, false),
        prop("Track4Data", dispid::Track4Data, T::String, false),
        prop("TransmitSentinels", dispid::TransmitSentinels, T::Bool, true),
        prop("CapWritableTracks", dispid::CapWritableTracks, T::Long, false),
        prop("EncodingMaxLength", dispid::EncodingMaxLength, T::Long, false),
        prop("TracksToWrite", dispid::TracksToWrite, T::Long, false),
        prop("AdditionalSecurityInformation", dispid::AdditionalSecurityInformation, T::String,
             false),
        prop("CapDataEncryption", dispid::CapDataEncryption, T::Long, false),
        prop("CapDeviceAuthentication", dispid::CapDeviceAuthentication, T::Long, false),
        prop("CapTrackDataMasking", dispid::CapTrackDataMasking, T::Bool, false),
        prop("CardPropertyList", dispid::CardPropertyList, T::String, false),
        prop("CardType", dispid::CardType, T::String, false),
        prop("CardTypeList", dispid::CardTypeList, T::String, false),
        prop("DataEncryptionAlgorithm", dispid::DataEncryptionAlgorithm, T::Long, true),
        prop("DeviceAuthenticated", dispid::DeviceAuthenticated, T::Bool, false),
        prop("DeviceAuthenticationProtocol", dispid::DeviceAuthenticationProtocol, T::Long, false),
        method("authenticateDevice", dispid::authenticateDevice, {T::String}),
        method("deauthenticateDevice", dispid::deauthenticateDevice, {T::String}),
        method("retrieveCardProperty", dispid::retrieveCardProperty, {T::String, T::StringRef}),
        method("retrieveDeviceAuthenticationData", dispid::retrieveDeviceAuthenticationData,
               {T::StringRef}),
        prop("Track1EncryptedData", dispid::Track1EncryptedData, T::String, false),
        prop("Track1EncryptedDataLength", dispid::Track1EncryptedDataLength, T::Long, false),
        prop("Track2EncryptedData", dispid::Track2EncryptedData, T::String, false),
        prop("Track2EncryptedDataLength", dispid::Track2EncryptedDataLength, T::Long, false),
        prop("Track3EncryptedData", dispid::Track3EncryptedData, T::String, false),
        prop("Track3EncryptedDataLength", dispid::Track3EncryptedDataLength, T::Long, false),
        prop("Track4EncryptedData", dispid::Track4EncryptedData, T::String, false),
        prop("Track4EncryptedDataLength", dispid::Track4EncryptedDataLength, T::Long, false),
    };
    return table;
}

const std::vector<EventRow>& events() {
    static const std::vector<EventRow> table = {
        {"DataEvent", dispid::DataEvent, {T::Long}},
        {"DirectIOEvent", dispid::DirectIOEvent, {T::Long, T::LongRef, T::StringRef}},
        {"ErrorEvent", dispid::ErrorEvent, {T::Long, T::Long, T::Long, T::LongRef}},
        {"StatusUpdateEvent", dispid::StatusUpdateEvent, {T::Long}},
    };
    return table;
}
} // namespace

std::span<const OperationRow> operationTable() { return rows(); }
std::span<const EventRow> eventTable() { return events(); }

const OperationRow* findOperation(DispId id) {
    for (const auto& row : rows()) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

const char* callKindName(CallKind kind) {
    switch (kind) {
    case CallKind::Method: return "method";
    case CallKind::PropertyGet: return "get";
    case CallKind::PropertyPut: return "put";
    }
    return "?";
}

} // namespace korvane::control
