#include "SecureDevice.h"

#include "Aes.h"
#include "Compare.h"
#include "Des.h"
#include "Dukpt.h"
#include "Hex.h"
#include "Wipe.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace korvane::readers {

namespace crypto = korvane::crypto;

namespace {
constexpr uint32_t kLastCounter = 0x1FFFFF;

bool useTdes(int32_t algorithm) {
    return algorithm == 2;
}

// CBC with a zero IV over whole blocks, in place. The lengths are ours and
// always whole blocks; a refusal would leave clear bytes, so it cannot pass.
bool cbc(bool encrypt, bool tdes, const uint8_t* key16, uint8_t* data, size_t length) {
    const crypto::TdesKey key(key16, 16);
    const std::span<uint8_t> bytes(data, length);
    crypto::CipherStatus status;
    if (tdes) {
        const uint8_t iv[8] = {};
        status = encrypt ? crypto::cbcEncrypt(bytes, key, iv) : crypto::cbcDecrypt(bytes, key, iv);
    } else {
        const uint8_t iv[16] = {};
        crypto::Aes aes;
        aes.setKey(key);
        aes.setIv(iv);
        status = encrypt ? aes.encryptBuffer(data, data, length, crypto::AesMode::Cbc)
                         : aes.decryptBuffer(data, data, length, crypto::AesMode::Cbc);
    }
    return status == crypto::CipherStatus::Ok;
}

void variantKey(const uint8_t* key, uint8_t mask, uint8_t* out) {
    for (int i = 0; i < 16; ++i)
        out[i] = key[i] ^ mask;
}
} // namespace

uint32_t nextDukptCounter(uint32_t n) {
    uint32_t next = n + 1;
    while (next <= kLastCounter && crypto::countOneBits(next) > crypto::kMaxCounterOneBits)
        next += next & (~next + 1); // add the lowest one bit
    return next;
}

SecureDevice::SecureDevice(const std::string& bdkHex, const std::string& initialKsnHex) {
    const auto bdk = crypto::hexToBytesLenient(bdkHex);
    const auto ksn = crypto::hexToBytesLenient(initialKsnHex);
    std::memcpy(m_bdk, bdk.data(), std::min<size_t>(bdk.size(), 16));
    std::memcpy(m_initialKsn, ksn.data(), std::min<size_t>(ksn.size(), 10));
    std::memcpy(m_currentKsn, m_initialKsn, 10);
    const uint32_t start = crypto::ksnCounter(m_initialKsn);
    crypto::initialKsn(m_initialKsn, m_initialKsn);
    m_counter = start == 0 ? 1 : start;
    if (crypto::countOneBits(m_counter) > crypto::kMaxCounterOneBits)
        m_counter = nextDukptCounter(m_counter);
}

SecureDevice::~SecureDevice() {
    crypto::secureWipe(m_bdk, sizeof m_bdk);
    crypto::secureWipe(m_challenge, sizeof m_challenge);
}

bool SecureDevice::exhausted() const {
    return m_counter > kLastCounter;
}

void SecureDevice::ksnFor(uint32_t counter, uint8_t* ksn10) const {
    std::memcpy(ksn10, m_initialKsn, 10);
    ksn10[7] = static_cast<uint8_t>((ksn10[7] & 0xE0) | ((counter >> 16) & 0x1F));
    ksn10[8] = static_cast<uint8_t>(counter >> 8);
    ksn10[9] = static_cast<uint8_t>(counter);
}

std::string SecureDevice::nextKsnHex() const {
    if (exhausted())
        return {};
    uint8_t ksn[10];
    ksnFor(m_counter, ksn);
    return crypto::bytesToHex(ksn, 10);
}

std::string SecureDevice::currentKsnHex() const {
    return crypto::bytesToHex(m_currentKsn, 10);
}

void SecureDevice::advance() {
    ksnFor(m_counter, m_currentKsn);
    m_counter = nextDukptCounter(m_counter);
}

bool SecureDevice::dataKey(const uint8_t* ksn, uint8_t* key16) const {
    // Both key types derive the same key; the type is only recorded.
    return crypto::deriveDataKey(m_bdk, ksn, crypto::DukptKeyType::TdesData, key16) ==
           crypto::DataKeyResult::Ok;
}

std::optional<SecureDevice::EncryptedTracks>
SecureDevice::encryptTracks(const std::array<std::string, 4>& clear, int32_t algorithm) {
    if (exhausted())
        return std::nullopt;
    uint8_t ksn[10];
    ksnFor(m_counter, ksn);
    crypto::SecretBytes<16> key;
    if (!dataKey(ksn, key.data()))
        return std::nullopt;
    advance();
    const bool tdes = useTdes(algorithm);
    const size_t block = tdes ? 8 : 16;
    EncryptedTracks out;
    out.ksnHex = crypto::bytesToHex(ksn, 10);
    for (size_t t = 0; t < 4; ++t) {
        out.lengths[t] = static_cast<int32_t>(clear[t].size());
        if (clear[t].empty())
            continue;
        std::vector<uint8_t> buffer((clear[t].size() + block - 1) / block * block, 0);
        std::memcpy(buffer.data(), clear[t].data(), clear[t].size());
        const bool sealed = cbc(true, tdes, key.data(), buffer.data(), buffer.size());
        if (sealed)
            out.hex[t] = crypto::bytesToHex(buffer);
        crypto::secureWipe(buffer.data(), buffer.size());
        if (!sealed)
            return std::nullopt;
    }
    return out;
}

std::optional<std::string> SecureDevice::newChallenge(int32_t algorithm) {
    if (exhausted())
        return std::nullopt;
    uint8_t ksn[10];
    ksnFor(m_counter, ksn);
    crypto::SecretBytes<16> key;
    if (!dataKey(ksn, key.data()))
        return std::nullopt;
    advance();
    std::random_device random;
    for (auto& b : m_challenge)
        b = static_cast<uint8_t>(random());
    std::memcpy(m_challengeKsn, ksn, 10);
    m_challengeValid = true;
    crypto::SecretBytes<16> challengeKey;
    variantKey(key.data(), 0xF0, challengeKey.data());
    crypto::SecretBytes<16> sealed(m_challenge);
    if (!cbc(true, useTdes(algorithm), challengeKey.data(), sealed.data(), 16))
        return std::nullopt;
    return crypto::bytesToHex(ksn, 10) + crypto::bytesToHex(sealed.data(), 16);
}

void SecureDevice::forgetChallenge() {
    m_challengeValid = false;
    crypto::secureWipe(m_challenge, sizeof m_challenge);
}

bool SecureDevice::decryptResponse(const std::string& hex, size_t bytes, int32_t algorithm,
                                   uint8_t* out) const {
    if (!m_challengeValid || hex.size() != bytes * 2 || !crypto::isHexText(hex))
        return false;
    crypto::SecretBytes<16> key;
    if (!dataKey(m_challengeKsn, key.data()))
        return false;
    crypto::SecretBytes<16> responseKey;
    variantKey(key.data(), 0x3C, responseKey.data());
    auto cipher = crypto::hexToBytesLenient(hex);
    std::memcpy(out, cipher.data(), bytes);
    crypto::secureWipe(cipher.data(), cipher.size());
    return cbc(false, useTdes(algorithm), responseKey.data(), out, bytes);
}

// The decrypted response and the expected block both hold challenge bytes:
// they wipe themselves, and are compared in constant time.
bool SecureDevice::checkAuthenticate(const std::string& responseHex, int32_t algorithm) const {
    crypto::SecretBytes<16> block;
    if (!decryptResponse(responseHex, 16, algorithm, block.data()))
        return false;
    crypto::SecretBytes<16> expected;
    std::memcpy(expected.data(), m_challenge, 6);
    std::memset(expected.data() + 8, 0xAA, 8);
    return crypto::constantTimeEqual(block.data(), expected.data(), 16);
}

bool SecureDevice::checkDeauthenticate(const std::string& responseHex, int32_t algorithm) const {
    // Eight defined bytes; under AES the rest of the block is the sender's choice.
    const size_t bytes = useTdes(algorithm) ? 8 : 16;
    crypto::SecretBytes<16> block;
    if (!decryptResponse(responseHex, bytes, algorithm, block.data()))
        return false;
    crypto::SecretBytes<8> expected;
    std::memcpy(expected.data(), m_challenge + 8, 7);
    expected[7] = 0x01;
    return crypto::constantTimeEqual(block.data(), expected.data(), 8);
}

} // namespace korvane::readers
