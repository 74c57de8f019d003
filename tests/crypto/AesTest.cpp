#include "Aes.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

namespace {

struct BlockVector {
    const char* source;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// FIPS-197 Appendix B and Appendix C.1-C.3.
const BlockVector kFips197[] = {
    {"FIPS-197 App. B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

struct ModeVector {
    const char* source;
    AesMode mode;
    const char* key;
    const char* iv; // "" for ECB
    const char* plaintext;
    const char* ciphertext;
};

constexpr const char* kSp800Plain = "6bc1bee22e409f96e93d7e117393172a"
                                    "ae2d8a571e03ac9c9eb76fac45af8e51"
                                    "30c81c46a35ce411e5fbc1191a0a52ef"
                                    "f69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
constexpr const char* kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* kIv = "000102030405060708090a0b0c0d0e0f";

// NIST SP 800-38A Appendix F (F.1 ECB, F.2 CBC, F.3.13-F.3.18 CFB128, F.4 OFB).
const ModeVector kSp80038a[] = {
    {"SP 800-38A F.1.1 ECB-AES128", AesMode::Ecb, kKey128, "", kSp800Plain,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"SP 800-38A F.1.3 ECB-AES192", AesMode::Ecb, kKey192, "", kSp800Plain,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"SP 800-38A F.1.5 ECB-AES256", AesMode::Ecb, kKey256, "", kSp800Plain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"SP 800-38A F.2.1 CBC-AES128", AesMode::Cbc, kKey128, kIv, kSp800Plain,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"SP 800-38A F.2.3 CBC-AES192", AesMode::Cbc, kKey192, kIv, kSp800Plain,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"SP 800-38A F.2.5 CBC-AES256", AesMode::Cbc, kKey256, kIv, kSp800Plain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"SP 800-38A F.3.13 CFB128-AES128", AesMode::Cfb, kKey128, kIv, kSp800Plain,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"SP 800-38A F.4.1 OFB-AES128", AesMode::Ofb, kKey128, kIv, kSp800Plain,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
};

} // namespace

TEST(AesKnownAnswer, Fips197Blocks) {
    for (const BlockVector& v : kFips197) {
        SCOPED_TRACE(v.source);
        const auto key = hex(v.key);
        const auto pt = hex(v.plaintext);
        Aes aes;
        ASSERT_EQ(aes.setKeyOfLength(key), CipherStatus::Ok);
        ASSERT_TRUE(aes.isKeyed());
        std::uint8_t out[16];
        EXPECT_EQ(aes.encryptBlock(pt.data(), out), CipherStatus::Ok);
        EXPECT_EQ(toHex(out, 16), upper(v.ciphertext));
        EXPECT_EQ(aes.decryptBlock(out, out), CipherStatus::Ok); // in place
        EXPECT_EQ(toHex(out, 16), upper(v.plaintext));
    }
}

TEST(AesKnownAnswer, KeyLengthsGiveRounds) {
    const auto key = randomBytes(32);
    for (int len : {16, 24, 32}) {
        Aes aes;
        ASSERT_EQ(aes.setKeyOfLength({key.data(), static_cast<std::size_t>(len)}),
                  CipherStatus::Ok);
        EXPECT_EQ(aes.keyLength(), len);
        EXPECT_EQ(aes.rounds(), len / 4 + 6);
    }
}

TEST(AesKnownAnswer, Sp80038aModesWholeBuffer) {
    for (const ModeVector& v : kSp80038a) {
        SCOPED_TRACE(v.source);
        const auto key = hex(v.key);
        const auto pt = hex(v.plaintext);
        const auto ct = hex(v.ciphertext);
        Aes aes;
        ASSERT_EQ(aes.setKeyOfLength(key), CipherStatus::Ok);
        if (*v.iv) {
            const auto iv = hex(v.iv);
            aes.setIv(iv.data());
        }
        std::vector<std::uint8_t> out(pt.size(), 0);
        EXPECT_EQ(aes.encryptBuffer(pt.data(), out.data(), pt.size(), v.mode), CipherStatus::Ok);
        EXPECT_EQ(toHex(out), toHex(ct)); // the whole output, every block of the chain
        std::vector<std::uint8_t> back(ct.size(), 0);
        EXPECT_EQ(aes.decryptBuffer(ct.data(), back.data(), ct.size(), v.mode), CipherStatus::Ok);
        EXPECT_EQ(toHex(back), toHex(pt));
        // In place.
        std::vector<std::uint8_t> inplace = pt;
        EXPECT_EQ(aes.encryptBuffer(inplace.data(), inplace.data(), inplace.size(), v.mode),
                  CipherStatus::Ok);
        EXPECT_EQ(toHex(inplace), toHex(ct));
        EXPECT_EQ(aes.decryptBuffer(inplace.data(), inplace.data(), inplace.size(), v.mode),
                  CipherStatus::Ok);
        EXPECT_EQ(toHex(inplace), toHex(pt));
    }
}

TEST(AesModes, CbcInOneCallEqualsBlockByBlock) {
    const auto key = randomBytes(16), iv = randomBytes(16), pt = randomBytes(16 * 7);
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    aes.setIv(iv.data());
    std::vector<std::uint8_t> whole(pt.size());
    EXPECT_EQ(aes.encryptBuffer(pt.data(), whole.data(), pt.size(), AesMode::Cbc),
              CipherStatus::Ok);
    std::uint8_t v[16];
    std::memcpy(v, iv.data(), 16);
    for (std::size_t b = 0; b < 7; ++b) {
        std::uint8_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = pt[16 * b + i] ^ v[i];
        EXPECT_EQ(aes.encryptBlock(x, v), CipherStatus::Ok);
        EXPECT_EQ(toHex(v, 16), toHex(whole.data() + 16 * b, 16)) << "block " << b;
    }
}

TEST(AesModes, CounterModeIsLittleEndianFromByteZero) {
    const auto key = randomBytes(16);
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    std::uint8_t counter[16];
    std::memset(counter, 0, 16);
    counter[0] = 0xFE;
    counter[1] = 0xFF;
    counter[2] = 0x07;
    aes.setCounter(counter);
    std::vector<std::uint8_t> zeros(48, 0), ks(48, 0);
    EXPECT_EQ(aes.encryptBuffer(zeros.data(), ks.data(), zeros.size(), AesMode::Ctr),
              CipherStatus::Ok);
    // T, T+1 (byte 0 overflows: FE -> FF), T+2 (FF -> 00 carries through byte 1 into byte 2).
    const char* expectedCounters[] = {"FEFF0700000000000000000000000000",
                                      "FFFF0700000000000000000000000000",
                                      "00000800000000000000000000000000"};
    for (int b = 0; b < 3; ++b) {
        const auto t = hex(expectedCounters[b]);
        std::uint8_t e[16];
        EXPECT_EQ(aes.encryptBlock(t.data(), e), CipherStatus::Ok);
        EXPECT_EQ(toHex(e, 16), toHex(ks.data() + 16 * b, 16)) << "block " << b;
    }
    // Decryption is the same operation; the stored counter is not advanced.
    std::vector<std::uint8_t> again(48, 0);
    EXPECT_EQ(aes.decryptBuffer(zeros.data(), again.data(), 48, AesMode::Ctr), CipherStatus::Ok);
    EXPECT_EQ(toHex(again), toHex(ks));
}

TEST(AesModes, CounterWrapsFromAllOnesToZero) {
    const auto key = randomBytes(16);
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    std::uint8_t counter[16];
    std::memset(counter, 0xFF, 16);
    aes.setCounter(counter);
    std::vector<std::uint8_t> zeros(32, 0), ks(32, 0);
    EXPECT_EQ(aes.encryptBuffer(zeros.data(), ks.data(), 32, AesMode::Ctr), CipherStatus::Ok);
    std::uint8_t zero[16] = {}, e[16];
    EXPECT_EQ(aes.encryptBlock(zero, e), CipherStatus::Ok);
    EXPECT_EQ(toHex(e, 16), toHex(ks.data() + 16, 16));
}

// ---- Edge cases and silent preconditions ----

TEST(AesPreconditions, KeyOfTwentyBytesIsRefusedAndLeavesObjectUnkeyed) {
    const auto key = randomBytes(20), iv = randomBytes(16);
    Aes aes;
    EXPECT_EQ(aes.setKeyOfLength(key), CipherStatus::BadKeyLength);
    EXPECT_FALSE(aes.isKeyed());
    aes.setIv(iv.data());
    std::vector<std::uint8_t> in(32, 0x11), out(32, 0xEE);
    EXPECT_EQ(aes.decryptBuffer(in.data(), out.data(), 32, AesMode::Cbc), CipherStatus::NoKey);
    EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0xEE));
    std::uint8_t block[16] = {};
    EXPECT_EQ(aes.encryptBlock(block, block), CipherStatus::NoKey);
}

TEST(AesPreconditions, BadLengthKeepsEarlierKey) {
    const auto key = randomBytes(16), other = randomBytes(64);
    Aes aes;
    aes.setKey(std::span<const std::uint8_t, 16>(key.data(), 16));
    std::uint8_t pt[16] = {1, 2, 3}, a[16], b[16];
    ASSERT_EQ(aes.encryptBlock(pt, a), CipherStatus::Ok);
    for (std::size_t len : {0, 1, 15, 17, 20, 31, 33, 64})
        EXPECT_EQ(aes.setKeyOfLength({other.data(), len}), CipherStatus::BadKeyLength) << len;
    ASSERT_EQ(aes.encryptBlock(pt, b), CipherStatus::Ok);
    EXPECT_EQ(toHex(a, 16), toHex(b, 16));
    EXPECT_EQ(aes.keyLength(), 16);
}

// Each refusal names its reason and writes nothing.
TEST(AesPreconditions, EveryFailedPreconditionSaysWhyAndWritesNothing) {
    const auto key = randomBytes(16), iv = randomBytes(16);
    const std::vector<std::uint8_t> untouched(64, 0xEE);
    std::vector<std::uint8_t> in(64, 0x5A), out;

    auto check = [&](const Aes& aes, std::size_t len, AesMode mode, CipherStatus expected,
                     const char* what) {
        out = untouched;
        EXPECT_EQ(aes.encryptBuffer(in.data(), out.data(), len, mode), expected)
            << "encrypt: " << what;
        EXPECT_EQ(out, untouched) << "encrypt: " << what;
        out = untouched;
        EXPECT_EQ(aes.decryptBuffer(in.data(), out.data(), len, mode), expected)
            << "decrypt: " << what;
        EXPECT_EQ(out, untouched) << "decrypt: " << what;
    };

    Aes unkeyed;
    unkeyed.setIv(iv.data());
    check(unkeyed, 32, AesMode::Ecb, CipherStatus::NoKey, "unkeyed");

    Aes aes;
    aes.setKey(std::span<const std::uint8_t, 16>(key.data(), 16));
    check(aes, 0, AesMode::Ecb, CipherStatus::BadLength, "length 0");
    check(aes, 24, AesMode::Ecb, CipherStatus::BadLength, "length 24");
    check(aes, 15, AesMode::Ecb, CipherStatus::BadLength, "length 15");
    check(aes, 32, AesMode::Cbc, CipherStatus::NoIv, "CBC without IV");
    check(aes, 32, AesMode::Cfb, CipherStatus::NoIv, "CFB without IV");
    check(aes, 32, AesMode::Ofb, CipherStatus::NoIv, "OFB without IV");
    check(aes, 32, AesMode::Ctr, CipherStatus::NoCounter, "counter mode without counter block");
    check(aes, 32, static_cast<AesMode>(5), CipherStatus::BadMode, "mode 5");
    check(aes, 32, static_cast<AesMode>(-1), CipherStatus::BadMode, "mode -1");

    aes.setIv(iv.data());
    aes.setIv(nullptr); // clears the flag again
    EXPECT_FALSE(aes.hasIv());
    check(aes, 32, AesMode::Cbc, CipherStatus::NoIv, "IV cleared");

    std::uint8_t ctr[16] = {};
    aes.setCounter(ctr);
    aes.setCounter(nullptr);
    check(aes, 32, AesMode::Ctr, CipherStatus::NoCounter, "counter cleared");

    // Absent buffers: no crash, nothing written.
    out = untouched;
    EXPECT_EQ(aes.encryptBuffer(nullptr, out.data(), 32, AesMode::Ecb), CipherStatus::NullBuffer);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(aes.encryptBuffer(in.data(), nullptr, 32, AesMode::Ecb), CipherStatus::NullBuffer);
    EXPECT_EQ(aes.decryptBuffer(nullptr, out.data(), 32, AesMode::Ecb), CipherStatus::NullBuffer);
    EXPECT_EQ(aes.decryptBuffer(in.data(), nullptr, 32, AesMode::Ecb), CipherStatus::NullBuffer);
    EXPECT_EQ(out, untouched);
}

TEST(AesEdgeCases, CbcDecryptInPlaceFirstBlockEqualsPlainDecryption) {
    const auto key = randomBytes(16), data = randomBytes(32);
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    const std::uint8_t zeroIv[16] = {};
    aes.setIv(zeroIv);
    std::vector<std::uint8_t> buf = data;
    EXPECT_EQ(aes.decryptBuffer(buf.data(), buf.data(), 32, AesMode::Cbc), CipherStatus::Ok);
    std::uint8_t plain[16];
    EXPECT_EQ(aes.decryptBlock(data.data(), plain), CipherStatus::Ok);
    EXPECT_EQ(toHex(buf.data(), 16), toHex(plain, 16));
    // The second block chains on the first ciphertext block (not on the overwritten buffer).
    std::uint8_t second[16];
    EXPECT_EQ(aes.decryptBlock(data.data() + 16, second), CipherStatus::Ok);
    for (int i = 0; i < 16; ++i)
        second[i] ^= data[i];
    EXPECT_EQ(toHex(buf.data() + 16, 16), toHex(second, 16));
}

TEST(AesEdgeCases, EveryCallRestartsTheChainFromTheStoredIv) {
    const auto key = randomBytes(16), iv = randomBytes(16), data = randomBytes(64);
    for (AesMode mode : {AesMode::Cbc, AesMode::Cfb, AesMode::Ofb, AesMode::Ctr}) {
        Aes aes;
        ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
        aes.setIv(iv.data());
        aes.setCounter(iv.data());
        std::vector<std::uint8_t> a(64), b(64), c(64), d(64);
        EXPECT_EQ(aes.decryptBuffer(data.data(), a.data(), 64, mode), CipherStatus::Ok);
        EXPECT_EQ(aes.decryptBuffer(data.data(), b.data(), 64, mode), CipherStatus::Ok);
        EXPECT_EQ(a, b) << "decrypt, mode " << static_cast<int>(mode);
        EXPECT_EQ(aes.encryptBuffer(data.data(), c.data(), 64, mode), CipherStatus::Ok);
        EXPECT_EQ(aes.encryptBuffer(data.data(), d.data(), 64, mode), CipherStatus::Ok);
        EXPECT_EQ(c, d) << "encrypt, mode " << static_cast<int>(mode);
    }
}

TEST(AesPadding, PaddedLengths) {
    EXPECT_EQ(Aes::paddedLength(0), 16u);
    EXPECT_EQ(Aes::paddedLength(1), 32u);
    EXPECT_EQ(Aes::paddedLength(15), 32u);
    EXPECT_EQ(Aes::paddedLength(16), 32u);
    EXPECT_EQ(Aes::paddedLength(17), 48u);
    EXPECT_EQ(Aes::paddedLength(32), 48u);
    EXPECT_EQ(Aes::paddedLength(SIZE_MAX), 0u);
    EXPECT_EQ(Aes::paddedLength(SIZE_MAX - 16), 0u);
    EXPECT_EQ(Aes::paddedLength(SIZE_MAX - 40), SIZE_MAX - 15);
}

TEST(AesPadding, SixteenBytesInCbcGiveThirtyTwo) {
    const auto key = randomBytes(16), in = randomBytes(16);
    const std::uint8_t zeroIv[16] = {};
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    aes.setIv(zeroIv);
    std::vector<std::uint8_t> out(32, 0);
    EXPECT_EQ(aes.encryptWithPadding(in.data(), out.data(), 16, AesMode::Cbc), 32u);
    // First block: the CBC encryption of the input alone.
    std::vector<std::uint8_t> alone(16);
    EXPECT_EQ(aes.encryptBuffer(in.data(), alone.data(), 16, AesMode::Cbc), CipherStatus::Ok);
    EXPECT_EQ(toHex(out.data(), 16), toHex(alone));
    // Last block: 0x10 and fifteen zeros, chained on the first.
    std::uint8_t last[16] = {0x10};
    for (int i = 0; i < 16; ++i)
        last[i] ^= out[i];
    std::uint8_t expected[16];
    EXPECT_EQ(aes.encryptBlock(last, expected), CipherStatus::Ok);
    EXPECT_EQ(toHex(out.data() + 16, 16), toHex(expected, 16));
}

TEST(AesPadding, PartialAndEmptyInputs) {
    const auto key = randomBytes(16);
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{31}}) {
        const auto in = randomBytes(len);
        const std::size_t n = Aes::paddedLength(len);
        std::vector<std::uint8_t> out(n, 0xEE);
        EXPECT_EQ(aes.encryptWithPadding(in.data(), out.data(), len, AesMode::Ecb), n);
        std::vector<std::uint8_t> plain(n);
        EXPECT_EQ(aes.decryptBuffer(out.data(), plain.data(), n, AesMode::Ecb), CipherStatus::Ok);
        std::vector<std::uint8_t> expected(n, 0);
        std::copy(in.begin(), in.end(), expected.begin());
        expected[n - 16] = static_cast<std::uint8_t>(len % 16 == 0 ? 16 : len % 16);
        EXPECT_EQ(toHex(plain), toHex(expected)) << "length " << len;
    }
}

TEST(AesPadding, FailedPreconditionsWriteNothing) {
    const auto in = randomBytes(16);
    Aes unkeyed;
    std::vector<std::uint8_t> out(32, 0xEE);
    EXPECT_EQ(unkeyed.encryptWithPadding(in.data(), out.data(), 16, AesMode::Ecb), 0u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0xEE));
    const auto key = randomBytes(16);
    Aes noIv;
    ASSERT_EQ(noIv.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    EXPECT_EQ(noIv.encryptWithPadding(in.data(), out.data(), 16, AesMode::Cbc), 0u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0xEE));
}

TEST(AesPadding, UnallocatableBufferRaisesTheError) {
    const auto key = randomBytes(16);
    Aes aes;
    ASSERT_EQ(aes.setKeyOfLength({key.data(), 16}), CipherStatus::Ok);
    std::uint8_t in[16] = {}, out[32];
    std::memset(out, 0xEE, sizeof out);
    try {
        (void)aes.encryptWithPadding(in, out, SIZE_MAX - 7, AesMode::Ecb);
        FAIL() << "no error raised";
    } catch (const AesAllocationError& e) {
        EXPECT_STREQ(e.what(), "Allocating memory failed.");
    }
    for (std::uint8_t b : out)
        EXPECT_EQ(b, 0xEE);
    // It is a std::runtime_error for callers that catch broadly.
    EXPECT_THROW((void)aes.encryptWithPadding(in, out, SIZE_MAX, AesMode::Ecb), std::runtime_error);
}
