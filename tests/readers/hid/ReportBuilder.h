#pragma once
// Builds HID card-reader reports from their layouts, for the tests and the
// recordings generator: plain-337 reports from track texts, and secure
// reports whose tracks are encrypted under DUKPT with the project's own
// crypto (data key of the KSN, triple DES CBC from a zero IV, zero padding),
// as an encrypting reader does.

#include "HidReport.h"
#include "TrackFormat.h"

#include "Des.h"
#include "Dukpt.h"
#include "Hex.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace korvane::readers::testing {

// The published ANSI X9.24 test key and its first KSN.
inline constexpr const char* kTestBdk = "0123456789ABCDEFFEDCBA9876543210";
inline constexpr const char* kTestKsn = "FFFF9876543210E00001";

struct PlainTrack {
    std::string data; // as the reader sends it, sentinels included
    uint8_t status = 0;
    int length = -1; // the length byte; -1: data's length
};

inline void put(std::string& report, size_t at, std::string_view bytes) {
    report.replace(at, bytes.size(), bytes);
}

inline std::string plainReport(const std::array<PlainTrack, 3>& tracks, uint8_t cardType = 0) {
    using namespace hidlayout;
    std::string r(kPlainSize, '\0');
    for (size_t t = 0; t < 3; ++t) {
        r[t] = static_cast<char>(tracks[t].status);
        r[3 + t] = static_cast<char>(
            tracks[t].length >= 0 ? tracks[t].length : static_cast<int>(tracks[t].data.size()));
        put(r, kPlainTrackAt + t * kPlainTrackField,
            std::string_view(tracks[t].data).substr(0, kPlainTrackField));
    }
    r[6] = static_cast<char>(cardType);
    return r;
}

struct SecureSwipe {
    std::array<std::string, 3> clear; // tracks with sentinels; empty: not on the card
    std::array<uint8_t, 3> status{};
    std::string bdkHex = kTestBdk;
    std::string ksnHex = kTestKsn;
    bool shortForm = false; // the 856-byte report
};

// The track as a secure reader masks it: sentinels kept, content masked.
inline std::string maskedWithSentinels(int t, const std::string& clear) {
    if (clear.size() < 2)
        return clear;
    return clear.front() + maskTrack(t, clear.substr(1, clear.size() - 2)) + clear.back();
}

// Zero-padded to whole blocks and encrypted with the KSN's data key.
inline std::string encryptTrack(const std::string& bdkHex, const std::string& ksnHex,
                                const std::string& clear) {
    const auto bdk = crypto::hexToBytesLenient(bdkHex);
    const auto ksn = crypto::hexToBytesLenient(ksnHex);
    uint8_t key[16];
    if (crypto::deriveDataKey(bdk.data(), ksn.data(), crypto::DukptKeyType::TdesData, key) !=
        crypto::DataKeyResult::Ok)
        return {};
    std::vector<uint8_t> buffer((clear.size() + 7) / 8 * 8, 0);
    std::memcpy(buffer.data(), clear.data(), clear.size());
    const uint8_t iv[8] = {};
    if (crypto::cbcEncrypt(std::span<uint8_t>(buffer), crypto::TdesKey(key, 16), iv) !=
        crypto::CipherStatus::Ok)
        return {};
    return std::string(buffer.begin(), buffer.end());
}

inline std::string secureReport(const SecureSwipe& s) {
    using namespace hidlayout;
    std::string r(kSecureSize, '\0');
    const auto ksn = crypto::hexToBytesLenient(s.ksnHex);
    for (size_t t = 0; t < 3; ++t) {
        const std::string& clear = s.clear[t];
        r[t] = static_cast<char>(s.status[t]);
        r[6] = 0; // ISO/ABA
        if (clear.empty())
            continue;
        const std::string cipher = encryptTrack(s.bdkHex, s.ksnHex, clear);
        r[3 + t] = static_cast<char>(cipher.size());
        put(r, kCipherAt + t * kSecureTrackField, cipher);
        const std::string masked = maskedWithSentinels(static_cast<int>(t), clear);
        r[kMaskedLengthsAt + t] = static_cast<char>(masked.size());
        put(r, kMaskedAt + t * kSecureTrackField, masked);
        r[kClearLengthsAt + t] = static_cast<char>(clear.size());
    }
    put(r, kDeviceSerialAt, "B1234567");
    put(r, kKsnAt, std::string(ksn.begin(), ksn.end()));
    put(r, kSessionIdAt, std::string(8, '\x5A'));
    if (s.shortForm)
        return r.substr(0, kSecureShortSize);
    r[kRemainingTransactionsAt + 2] = 100;
    put(r, kFirmwareAt, "21042803");
    put(r, kReportVersionAt, "secure report v1");
    return r;
}

// A vendor-page report descriptor with one input report of size bytes.
inline std::string vendorDescriptor(int size) {
    const std::string d = {'\x06',
                           '\x00',
                           '\xFF',
                           '\x09',
                           '\x01',
                           '\xA1',
                           '\x01',
                           '\x15',
                           '\x00',
                           '\x26',
                           '\xFF',
                           '\x00',
                           '\x75',
                           '\x08',
                           '\x96',
                           static_cast<char>(size & 0xFF),
                           static_cast<char>(size >> 8),
                           '\x09',
                           '\x20',
                           '\x81',
                           '\x02',
                           '\xC0'};
    return d;
}

// Cards used across the tests.
inline const std::string kTrack1 = "%B4111111111111111^SMITH/JOHN^2512101123456789?";
inline const std::string kTrack2 = ";4111111111111111=25121011234567890?";
inline const std::string kTrack3 = ";011234567890123456789?";

} // namespace korvane::readers::testing
