// Key material does not outlive its objects: after destruction (or wipe()) the storage that
// held an Aes object, a DUKPT state or a SecretBytes holds no key bytes.
#include "Wipe.h"
#include "Aes.h"
#include "Dukpt.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

namespace {

bool allZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

// True when `needle` occurs anywhere in the n bytes at p.
bool contains(const unsigned char* p, std::size_t n, const std::vector<std::uint8_t>& needle) {
    return std::search(p, p + n, needle.begin(), needle.end()) != p + n;
}

} // namespace

// The buffer is first filled with a non-zero pattern, so the all-zero check can pass only if
// secureWipe wrote every one of the 37 bytes; the null, zero-length call only has to return
// without crashing.
TEST(Wipe, SecureWipeZeroes) {
    std::uint8_t buf[37];
    std::memset(buf, 0xA5, sizeof buf);
    secureWipe(buf, sizeof buf);
    EXPECT_TRUE(allZero(buf, sizeof buf));
    secureWipe(nullptr, 0); // allowed
}

// The object is built with placement new in a raw byte array so the test can still read those
// bytes after calling the destructor, which a named object's storage would not allow.
TEST(Wipe, SecretBytesHoldsNoKeyAfterDestruction) {
    const auto key = randomBytes(16);
    alignas(SecretBytes<16>) unsigned char storage[sizeof(SecretBytes<16>)];
    auto* secret = new (storage) SecretBytes<16>(key.data());
    EXPECT_EQ(SecretBytes<16>::size(), 16u);
    EXPECT_EQ(toHex(secret->data(), 16), toHex(key));
    // Finding the key in the storage first shows the later all-zero check really tests the
    // destructor.
    EXPECT_TRUE(contains(storage, sizeof storage, key));
    secret->~SecretBytes<16>();
    EXPECT_TRUE(allZero(storage, sizeof storage));

    // A default-built SecretBytes starts zeroed, a copy carries the bytes over, and wipe() zeroes
    // only the copy it is called on.
    SecretBytes<8> s;
    EXPECT_TRUE(allZero(s.data(), 8));
    s[0] = 1;
    SecretBytes<8> copy = s;
    EXPECT_EQ(copy[0], 1);
    copy.wipe();
    EXPECT_TRUE(allZero(copy.data(), 8));
}

// The IV and the counter are set as well, so the final check covers every field the object keyed,
// not only the round keys.
TEST(Wipe, AesObjectHoldsNoKeyAfterDestruction) {
    const auto key = randomBytes(32), iv = randomBytes(16);
    alignas(Aes) unsigned char storage[sizeof(Aes)];
    auto* aes = new (storage) Aes();
    aes->setKey(std::span<const std::uint8_t, 32>(key.data(), 32));
    aes->setIv(iv.data());
    aes->setCounter(iv.data());
    // The first two round keys are the key itself (big-endian words): visible while keyed.
    std::vector<std::uint8_t> firstWord(key.begin(), key.begin() + 4);
    std::reverse(firstWord.begin(), firstWord.end()); // as a little-endian stored word
    EXPECT_TRUE(contains(storage, sizeof storage, firstWord));
    EXPECT_FALSE(allZero(storage, sizeof storage));
    // The destructor is called by hand because the object lives in raw storage; the storage is
    // then read as plain bytes.
    aes->~Aes();
    EXPECT_TRUE(allZero(storage, sizeof storage));
}

TEST(Wipe, AesWipeReturnsToUnkeyedState) {
    const auto key = randomBytes(16), iv = randomBytes(16);
    Aes aes;
    aes.setKey(std::span<const std::uint8_t, 16>(key.data(), 16));
    aes.setIv(iv.data());
    aes.wipe();
    EXPECT_FALSE(aes.isKeyed());
    EXPECT_FALSE(aes.hasIv());
    EXPECT_TRUE(allZero(reinterpret_cast<const unsigned char*>(&aes), sizeof aes));
    std::vector<std::uint8_t> out(16, 0xEE);
    // The output is pre-filled with 0xEE, so an unchanged buffer proves the unkeyed object
    // returned NoKey without writing anything.
    EXPECT_EQ(aes.encryptBuffer(iv.data(), out.data(), 16, AesMode::Ecb), CipherStatus::NoKey);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xEE));
}

// The first register's key is copied out before destruction, because afterwards that memory is
// zero and could no longer be compared.
TEST(Wipe, DukptStateHoldsNoKeyAfterDestruction) {
    const auto ipek = randomBytes(16);
    const auto ksn = randomBytes(10);
    alignas(DukptState) unsigned char storage[sizeof(DukptState)];
    auto* state = new (storage) DukptState();
    loadInitialKey(*state, DukptKeyType::AesData, ipek.data(), ksn.data());
    const std::vector<std::uint8_t> reg0(state->registers[0].key, state->registers[0].key + 16);
    EXPECT_TRUE(contains(storage, sizeof storage, reg0));
    state->~DukptState();
    EXPECT_TRUE(allZero(storage, sizeof storage));
    EXPECT_FALSE(contains(storage, sizeof storage, reg0));
}

TEST(Wipe, DukptStateWipeZeroesEverything) {
    const auto ipek = randomBytes(16);
    DukptState state;
    // The temporary from randomBytes(10) lives until the end of this full expression, so the KSN
    // pointer stays valid throughout the call.
    loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), randomBytes(10).data());
    state.wipe();
    EXPECT_TRUE(allZero(reinterpret_cast<const unsigned char*>(&state), sizeof state));
}
