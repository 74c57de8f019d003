// Secure readers checked against OpenSSL, not against our own ciphers: the
// data key is derived here independently (the host-side DUKPT form, with
// OpenSSL's DES), the tracks are decrypted with OpenSSL, and the
// authentication responses are built the way the console builds them.

#include "OposTestSupport.h"
#include "SecureDevice.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>

namespace korvane::opos::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// One OpenSSL cipher run without padding.
Bytes runCipher(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& data, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const uint8_t iv[16] = {};
    Bytes out(data.size() + 32);
    int n = 0, m = 0;
    EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &m), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

Bytes tdesEcb(const Bytes& key16, const Bytes& block) {
    return runCipher(EVP_des_ede_ecb(), key16, block, true);
}
// Single DES as two-key EDE with both halves equal.
Bytes desEcb(const Bytes& key8, const Bytes& block) {
    Bytes k = key8;
    k.insert(k.end(), key8.begin(), key8.end());
    return tdesEcb(k, block);
}

Bytes xorWith(Bytes a, const Bytes& b) {
    for (size_t i = 0; i < a.size(); ++i)
        a[i] ^= b[i];
    return a;
}

Bytes half(const Bytes& k, int which) {
    return Bytes(k.begin() + which * 8, k.begin() + which * 8 + 8);
}

const Bytes kC0 = fromHex("C0C0C0C000000000C0C0C0C000000000");

Bytes ipek(const Bytes& bdk, const Bytes& ksn) {
    Bytes ksn8(ksn.begin(), ksn.begin() + 8);
    ksn8[7] &= 0xE0;
    Bytes left = tdesEcb(bdk, ksn8);
    Bytes right = tdesEcb(xorWith(bdk, kC0), ksn8);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes nonReversible(const Bytes& key, const Bytes& reg) {
    const Bytes r2 = xorWith(desEcb(half(key, 0), xorWith(reg, half(key, 1))), half(key, 1));
    const Bytes k2 = xorWith(key, kC0);
    Bytes r1 = xorWith(desEcb(half(k2, 0), xorWith(reg, half(k2, 1))), half(k2, 1));
    r1.insert(r1.end(), r2.begin(), r2.end());
    return r1;
}

// Host-side data key: one key generation per one bit of the counter, then
// the data variant and its one-way step.
Bytes dataKey(const Bytes& bdk, const Bytes& ksn) {
    Bytes key = ipek(bdk, ksn);
    const uint32_t counter = ((ksn[7] & 0x1Fu) << 16) | (ksn[8] << 8) | ksn[9];
    uint32_t accumulated = 0;
    for (uint32_t bit = 0x100000; bit != 0; bit >>= 1) {
        if ((counter & bit) == 0)
            continue;
        accumulated |= bit;
        Bytes reg(ksn.begin() + 2, ksn.end());
        reg[5] = static_cast<uint8_t>((reg[5] & 0xE0) | (accumulated >> 16));
        reg[6] = static_cast<uint8_t>(accumulated >> 8);
        reg[7] = static_cast<uint8_t>(accumulated);
        key = nonReversible(key, reg);
    }
    key[5] ^= 0xFF;
    key[13] ^= 0xFF;
    Bytes left = tdesEcb(key, half(key, 0));
    Bytes right = tdesEcb(key, half(key, 1));
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

const EVP_CIPHER* cbcFor(int32_t algorithm) {
    return algorithm == MSR_DE_3DEA_DUKPT ? EVP_des_ede_cbc() : EVP_aes_128_cbc();
}

const Bytes kBdk = fromHex("7B21E94C05DA3F86C2907A1D4E6B5F38");

TEST(SecureReader, OurOracleMatchesThePublishedIpekVector) {
    // ANSI X9.24-1 sample: BDK 0123...3210, KSN FFFF9876543210E00000.
    EXPECT_EQ(
        toHex(ipek(fromHex("0123456789ABCDEFFEDCBA9876543210"), fromHex("FFFF9876543210E00000"))),
        "6AC292FAA1315B4D858AB3A3D7D5933A");
}

struct AlgorithmCase {
    const char* reader;
    int32_t algorithm;
    size_t block;
};

TEST(SecureReader, EncryptedTracksDecryptWithOpenSslToTheClearTracks) {
    const AlgorithmCase cases[] = {{"SimSecureTDES", MSR_DE_3DEA_DUKPT, 8},
                                   {"SimSecureAES", MSR_DE_AES_DUKPT, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        Device d;
        d.ready(c.reader);
        EXPECT_EQ(d.msr.GetDataEncryptionAlgorithm(), c.algorithm);
        EXPECT_TRUE(d.msr.GetCapTrackDataMasking());
        EXPECT_EQ(d.reader().currentKsn(), "629949012C0000000000");
        d.reader().swipe(0);
        ASSERT_TRUE(d.waitForEvents(1));
        const std::string ksn = d.msr.GetAdditionalSecurityInformation();
        EXPECT_EQ(ksn, "629949012C0000000001") << "the first swipe carries counter 1";
        EXPECT_EQ(d.reader().currentKsn(), ksn);
        const Bytes key = dataKey(kBdk, fromHex(ksn));
        // Sealed with their sentinels, as real secure readers seal them.
        const std::string clear[] = {"%B4111111111111111^TEST/CARD^3012101123400000000?",
                                     ";4111111111111111=30121011234?"};
        const std::string cipherText[] = {d.msr.GetTrack1EncryptedData(),
                                          d.msr.GetTrack2EncryptedData()};
        const int32_t lengths[] = {d.msr.GetTrack1EncryptedDataLength(),
                                   d.msr.GetTrack2EncryptedDataLength()};
        for (int t = 0; t < 2; ++t) {
            ASSERT_EQ(lengths[t], static_cast<int32_t>(clear[t].size()));
            const size_t padded = (clear[t].size() + c.block - 1) / c.block * c.block;
            ASSERT_EQ(cipherText[t].size(), padded * 2);
            const Bytes plain = runCipher(cbcFor(c.algorithm), key, fromHex(cipherText[t]), false);
            EXPECT_EQ(std::string(plain.begin(), plain.begin() + lengths[t]), clear[t]);
            EXPECT_TRUE(std::all_of(plain.begin() + lengths[t], plain.end(), [](uint8_t b) {
                return b == 0;
            })) << "zero padding";
        }
        EXPECT_EQ(d.msr.GetTrack3EncryptedDataLength(), 0);
        EXPECT_EQ(d.msr.GetTrack3EncryptedData(), "");
        // Clear tracks are masked; the parsed number follows the mask.
        EXPECT_EQ(d.msr.GetTrack1Data(), "B411111******1111^TEST/CARD^3012101************");
        EXPECT_EQ(d.msr.GetTrack2Data(), "4111110000001111=30121010000");
        EXPECT_EQ(d.msr.GetAccountNumber(), "411111******1111");

        // The next swipe advances the counter.
        d.msr.SetDataEventEnabled(true);
        d.reader().swipe(0);
        ASSERT_TRUE(d.waitForEvents(2));
        EXPECT_EQ(d.msr.GetAdditionalSecurityInformation(), "629949012C0000000002");
    }
}

TEST(SecureReader, NoEncryptionMeansClearUnmaskedTracks) {
    Device d;
    ASSERT_EQ(d.msr.Open("SimSecureAES"), OPOS_SUCCESS);
    ASSERT_EQ(d.msr.Claim(100), OPOS_SUCCESS);
    d.msr.SetDataEncryptionAlgorithm(MSR_DE_NONE); // between Claim and enabling
    ASSERT_EQ(d.msr.GetResultCode(), OPOS_SUCCESS);
    d.msr.SetDeviceEnabled(true);
    d.msr.SetDataEventEnabled(true);
    d.reader().swipe(0);
    ASSERT_TRUE(d.waitForEvents(1));
    EXPECT_EQ(d.msr.GetAccountNumber(), "4111111111111111");
    EXPECT_EQ(d.msr.GetAdditionalSecurityInformation(), "");
    EXPECT_EQ(d.msr.GetTrack1EncryptedDataLength(), 0);
}

TEST(SecureReader, CounterSkipsValuesWithMoreThanTenOneBits) {
    EXPECT_EQ(nextDukptCounter(1), 2u);
    EXPECT_EQ(nextDukptCounter(0x3FE), 0x3FFu) << "ten one bits is still usable";
    EXPECT_EQ(nextDukptCounter(0x3FF), 0x400u) << "0x3FF + lowest bit";
    EXPECT_EQ(nextDukptCounter(0x1FF800), 0x200000u) << "bits 20..11: the last counter";
    SecureDevice device("7B21E94C05DA3F86C2907A1D4E6B5F38", "629949012C00001FF800");
    EXPECT_FALSE(device.exhausted());
    EXPECT_TRUE(device.encryptTracks({"B1", "", "", ""}, 2).has_value());
    EXPECT_TRUE(device.exhausted());
    EXPECT_FALSE(device.encryptTracks({"B1", "", "", ""}, 2).has_value());
}

// The responses exactly as the console computes them from the 52 digits.
struct Responses {
    std::string authenticate;
    std::string deauthenticate;
};

Responses respond(const std::string& data, int32_t algorithm) {
    const Bytes ksn = fromHex(data.substr(0, 20));
    const Bytes key = dataKey(kBdk, ksn);
    const Bytes challengeKey = xorWith(key, Bytes(16, 0xF0));
    const Bytes responseKey = xorWith(key, Bytes(16, 0x3C));
    const Bytes challenge =
        runCipher(cbcFor(algorithm), challengeKey, fromHex(data.substr(20)), false);
    Bytes auth(16, 0xAA);
    std::copy(challenge.begin(), challenge.begin() + 6, auth.begin());
    auth[6] = auth[7] = 0;
    Bytes deauth(challenge.begin() + 8, challenge.begin() + 15);
    deauth.push_back(0x01);
    if (algorithm != MSR_DE_3DEA_DUKPT)
        deauth.resize(16, 0x5A); // the sender's choice
    return {toHex(runCipher(cbcFor(algorithm), responseKey, auth, true)),
            toHex(runCipher(cbcFor(algorithm), responseKey, deauth, true))};
}

std::string damaged(std::string hex) {
    hex[0] = hex[0] == '0' ? '1' : '0';
    return hex;
}

TEST(SecureReader, AuthenticationHandshakeAcceptsOnlyTheRightResponses) {
    const AlgorithmCase cases[] = {{"SimSecureTDES", MSR_DE_3DEA_DUKPT, 8},
                                   {"SimSecureAES", MSR_DE_AES_DUKPT, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        Device d;
        d.ready(c.reader);
        EXPECT_EQ(d.msr.GetCapDeviceAuthentication(), MSR_DA_OPTIONAL);
        EXPECT_EQ(d.msr.GetDeviceAuthenticationProtocol(), MSR_AP_CHALLENGERESPONSE);
        EXPECT_EQ(d.msr.authenticateDevice(std::string(32, '0')), OPOS_E_ILLEGAL)
            << "no challenge yet";
        std::string data;
        ASSERT_EQ(d.msr.retrieveDeviceAuthenticationData(data), OPOS_SUCCESS);
        ASSERT_EQ(data.size(), 52u);
        EXPECT_EQ(data.substr(0, 20), "629949012C0000000001");
        const Responses r = respond(data, c.algorithm);
        EXPECT_EQ(r.deauthenticate.size(), c.block * 2);

        EXPECT_EQ(d.msr.authenticateDevice(damaged(r.authenticate)), OPOS_E_EXTENDED);
        EXPECT_EQ(d.msr.GetResultCodeExtended(), OPOS_EMSR_DEVICE_AUTHENTICATION_FAILED);
        EXPECT_EQ(d.msr.authenticateDevice(r.authenticate.substr(2)), OPOS_E_EXTENDED);
        EXPECT_FALSE(d.msr.GetDeviceAuthenticated());
        EXPECT_EQ(d.msr.authenticateDevice(r.authenticate), OPOS_SUCCESS);
        EXPECT_EQ(d.msr.GetResultCodeExtended(), 0);
        EXPECT_TRUE(d.msr.GetDeviceAuthenticated());

        EXPECT_EQ(d.msr.deauthenticateDevice(damaged(r.deauthenticate)), OPOS_E_EXTENDED);
        EXPECT_EQ(d.msr.GetResultCodeExtended(), OPOS_EMSR_DEVICE_DEAUTHENTICATION_FAILED);
        EXPECT_TRUE(d.msr.GetDeviceAuthenticated());
        EXPECT_EQ(d.msr.deauthenticateDevice(r.deauthenticate), OPOS_SUCCESS);
        EXPECT_FALSE(d.msr.GetDeviceAuthenticated());
        // Each change of DeviceAuthenticated is announced, the failures are not.
        ASSERT_TRUE(d.waitForEvents(2));
        d.settle();
        ASSERT_EQ(d.sink.events.size(), 2u);
        EXPECT_EQ(d.sink.events[0].longs, std::vector<int32_t>{MSR_SUE_DEVICE_AUTHENTICATED});
        EXPECT_EQ(d.sink.events[1].longs, std::vector<int32_t>{MSR_SUE_DEVICE_DEAUTHENTICATED});
    }
}

TEST(SecureReader, RequiredAuthenticationHoldsBackData) {
    ReaderCatalog catalog = builtinCatalog();
    catalog.readers[1].name = "StrictTDES";
    catalog.readers[1].capDeviceAuthentication = MSR_DA_REQUIRED;
    Device d(catalog);
    d.ready("StrictTDES");
    EXPECT_EQ(d.reader().swipe(0), SwipeOutcome::NotAuthenticated);
    std::string data;
    ASSERT_EQ(d.msr.retrieveDeviceAuthenticationData(data), OPOS_SUCCESS);
    ASSERT_EQ(d.msr.authenticateDevice(respond(data, MSR_DE_3DEA_DUKPT).authenticate),
              OPOS_SUCCESS);
    EXPECT_EQ(d.reader().swipe(0), SwipeOutcome::Queued);
    ASSERT_TRUE(d.waitForEvents(2)); // "authenticated", then the data
    EXPECT_EQ(d.sink.events[0].longs, std::vector<int32_t>{MSR_SUE_DEVICE_AUTHENTICATED});
    EXPECT_EQ(d.msr.GetAdditionalSecurityInformation(), "629949012C0000000002");
}

TEST(SecureReader, PlainReaderHasNoAuthentication) {
    Device d;
    d.ready("SimMSR");
    std::string data = "untouched";
    EXPECT_EQ(d.msr.retrieveDeviceAuthenticationData(data), OPOS_E_ILLEGAL);
    EXPECT_EQ(data, "untouched");
    EXPECT_EQ(d.reader().currentKsn(), "");
}

} // namespace
} // namespace korvane::opos::testing
