#pragma once
// One input report of a HID card reader, as a card read: the plain 337-byte
// report (decode status, lengths and ASCII tracks) and the secure report of
// encrypting readers (887 bytes, or 856 without the last three fields) whose
// masked tracks are shown and whose encrypted tracks, KSN and clear lengths
// are handed over sealed. Pure: bytes in, DecodedSwipe out.
//
// Track rules, shared by both formats:
//  - status 0 and length 0: nothing on the track (not read);
//  - a non-zero decode status: the track failed, 201 (start) when no data
//    came with it, else 203 (parity);
//  - a length beyond its field: 202 (end);
//  - no start sentinel: 201; no end sentinel: 202;
//  - characters a track may not hold: 203 (plain reports only; masked tracks
//    may carry the reader's mask character and need only be printable).
// A report with every status and length 0 is a swipe in which nothing was
// found: tracks 1 to 3 fail with 201, as a blank card does.
// A report one byte longer than the format's is taken to start with its
// report ID, which is dropped. Any other size fails the read as a whole.

#include "InputDecoder.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvane::readers {

enum class HidFormat { Plain337, Secure887 };

// "plain-337" / "secure-887".
std::optional<HidFormat> hidFormatNamed(std::string_view name);
const char* hidFormatName(HidFormat format);
// The format whose reports are this large (with or without a report ID byte);
// nullopt for any other size.
std::optional<HidFormat> hidFormatOfReportSize(int bytes);

namespace hidlayout {
inline constexpr size_t kPlainSize = 337;
inline constexpr size_t kPlainTrackAt = 7;
inline constexpr size_t kPlainTrackField = 110;

inline constexpr size_t kSecureShortSize = 856;
inline constexpr size_t kSecureSize = 887;
inline constexpr size_t kCipherAt = 7;
inline constexpr size_t kSecureTrackField = 112;
inline constexpr size_t kFingerprintStatusAt = 343;
inline constexpr size_t kFingerprintLengthAt = 348;
inline constexpr size_t kFingerprintAt = 349;
inline constexpr size_t kDeviceSerialAt = 477;
inline constexpr size_t kEncryptionStatusAt = 493;
inline constexpr size_t kKsnAt = 495;
inline constexpr size_t kKsnSize = 10;
inline constexpr size_t kMaskedLengthsAt = 505;
inline constexpr size_t kMaskedAt = 508;
inline constexpr size_t kSessionIdAt = 844;
inline constexpr size_t kClearLengthsAt = 852;
inline constexpr size_t kRemainingTransactionsAt = 856;
inline constexpr size_t kFirmwareAt = 859;
inline constexpr size_t kReportVersionAt = 867;
} // namespace hidlayout

// The report decoded; rawText is the report as received, in uppercase hex.
DecodedSwipe parseHidReport(HidFormat format, std::string_view report);

} // namespace korvane::readers
