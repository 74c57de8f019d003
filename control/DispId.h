#pragma once
// Dispatch identifiers of the MSR control: one per property or method the
// console uses, and the four events it subscribes to.

#include <cstdint>

namespace korvane::control {

using DispId = int32_t;

namespace dispid {
inline constexpr DispId AutoDisable = 10;
inline constexpr DispId BinaryConversion = 11;
inline constexpr DispId CapPowerReporting = 12;
inline constexpr DispId CheckHealthText = 13;
inline constexpr DispId Claimed = 14;
inline constexpr DispId DataCount = 15;
inline constexpr DispId DataEventEnabled = 16;
inline constexpr DispId DeviceEnabled = 17;
inline constexpr DispId FreezeEvents = 18;
inline constexpr DispId PowerNotify = 20;
inline constexpr DispId PowerState = 21;
inline constexpr DispId ResultCode = 22;
inline constexpr DispId ResultCodeExtended = 23;
inline constexpr DispId State = 24;
inline constexpr DispId DeviceControlDescription = 25;
inline constexpr DispId DeviceControlVersion = 26;
inline constexpr DispId DeviceServiceDescription = 27;
inline constexpr DispId DeviceServiceVersion = 28;
inline constexpr DispId PhysicalDeviceDescription = 29;
inline constexpr DispId PhysicalDeviceName = 30;
inline constexpr DispId CheckHealth = 31;
inline constexpr DispId Claim = 32;
inline constexpr DispId ClearInput = 33;
inline constexpr DispId Close = 35;
inline constexpr DispId Open = 37;
inline constexpr DispId Release = 38;
inline constexpr DispId ClearInputProperties = 48;
inline constexpr DispId AccountNumber = 50;
inline constexpr DispId CapISO = 51;
inline constexpr DispId CapJISOne = 52;
inline constexpr DispId CapJISTwo = 53;
inline constexpr DispId DecodeData = 54;
inline constexpr DispId ErrorReportingType = 55;
inline constexpr DispId ExpirationDate = 56;
inline constexpr DispId FirstName = 57;
inline constexpr DispId MiddleInitial = 58;
inline constexpr DispId ParseDecodeData = 59;
inline constexpr DispId ServiceCode = 61;
inline constexpr DispId Suffix = 62;
inline constexpr DispId Surname = 63;
inline constexpr DispId Title = 64;
inline constexpr DispId Track1Data = 65;
inline constexpr DispId Track1DiscretionaryData = 66;
inline constexpr DispId Track2Data = 67;
inline constexpr DispId Track2DiscretionaryData = 68;
inline constexpr DispId Track3Data = 69;
inline constexpr DispId TracksToRead = 70;
inline constexpr DispId CapTransmitSentinels = 71;
inline constexpr DispId Track4Data = 72;
inline constexpr DispId TransmitSentinels = 73;
inline constexpr DispId CapWritableTracks = 74;
inline constexpr DispId EncodingMaxLength = 75;
inline constexpr DispId TracksToWrite = 76;
inline constexpr DispId AdditionalSecurityInformation = 77;
inline constexpr DispId CapDataEncryption = 79;
inline constexpr DispId CapDeviceAuthentication = 80;
inline constexpr DispId CapTrackDataMasking = 81;
inline constexpr DispId CardPropertyList = 84;
inline constexpr DispId CardType = 85;
inline constexpr DispId CardTypeList = 86;
inline constexpr DispId DataEncryptionAlgorithm = 87;
inline constexpr DispId DeviceAuthenticated = 88;
inline constexpr DispId DeviceAuthenticationProtocol = 89;
inline constexpr DispId authenticateDevice = 91;
inline constexpr DispId deauthenticateDevice = 92;
inline constexpr DispId retrieveCardProperty = 93;
inline constexpr DispId retrieveDeviceAuthenticationData = 94;
inline constexpr DispId Track1EncryptedData = 110;
inline constexpr DispId Track1EncryptedDataLength = 111;
inline constexpr DispId Track2EncryptedData = 112;
inline constexpr DispId Track2EncryptedDataLength = 113;
inline constexpr DispId Track3EncryptedData = 114;
inline constexpr DispId Track3EncryptedDataLength = 115;
inline constexpr DispId Track4EncryptedData = 116;
inline constexpr DispId Track4EncryptedDataLength = 117;

// Events raised by the control.
inline constexpr DispId DataEvent = 1;
inline constexpr DispId DirectIOEvent = 2;
inline constexpr DispId ErrorEvent = 3;
inline constexpr DispId StatusUpdateEvent = 5;
} // namespace dispid

} // namespace korvane::control
