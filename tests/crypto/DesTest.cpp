/*
 * Checks single DES and two-key TDES against fixed known-answer vectors, and CBC mode against the
 * block routines it is built on. Each block test encrypts in place, compares with the expected
 * hex, then decrypts the result and expects the plaintext back. Random keys and data then check
 * that TDES is encrypt-decrypt-encrypt over the two key halves, that CBC chaining equals manual
 * XOR and block encryption, and that buffers which are empty or not a whole number of blocks are
 * refused and left unchanged. cbcWith lets the CBC tests run the same cases for both key sizes.
 */
#include "Des.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

namespace {

// Hex strings for key, plaintext and ciphertext; source only labels the failing vector through
// SCOPED_TRACE.
struct DesVector {
    const char* source;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// Single-DES known answers: FIPS 46-3 validation tables as published in NIST SP 500-20
// (variable plaintext, variable key, permutation and substitution tests; they are also the
// TDES KATs of SP 800-20 / SP 800-67 with K1 = K2 = K3), and the FIPS 81 "Now is t" block.
const DesVector kDesVectors[] = {
    {"SP 500-20 variable plaintext 1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"SP 500-20 variable plaintext 2", "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"SP 500-20 variable plaintext 3", "0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"SP 500-20 variable plaintext 4", "0101010101010101", "1000000000000000", "4BD388FF6CD81D4F"},
    {"SP 500-20 variable plaintext 5", "0101010101010101", "0800000000000000", "20B9E767B2FB1456"},
    {"SP 500-20 variable plaintext 6", "0101010101010101", "0400000000000000", "55579380D77138EF"},
    {"SP 500-20 variable plaintext 64", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"SP 500-20 variable key 1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"SP 500-20 variable key 2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"SP 500-20 variable key 3", "2001010101010101", "0000000000000000", "7AD16FFB79C45926"},
    {"SP 500-20 permutation 1", "1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"SP 500-20 permutation 2", "1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
    {"SP 500-20 substitution 1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"SP 500-20 substitution 2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"SP 500-20 substitution 3", "07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"FIPS 81 ECB example", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"textbook (Stallings/Grabbe)", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
};

// Two-key TDES known answers: the ANSI X9.24-1 IPEK halves for BDK
// 0123456789ABCDEFFEDCBA9876543210 and KSN FFFF9876543210E00000 are TDES-E(BDK, KSN8) and
// TDES-E(BDK xor C0C0C0C000000000C0C0C0C000000000, KSN8).
const DesVector kTdesVectors[] = {
    {"X9.24-1 IPEK left", "0123456789ABCDEFFEDCBA9876543210", "FFFF9876543210E0",
     "6AC292FAA1315B4D"},
    {"X9.24-1 IPEK right", "C1E385A789ABCDEF3E1C7A5876543210", "FFFF9876543210E0",
     "858AB3A3D7D5933A"},
};

} // namespace

TEST(DesKnownAnswer, SingleDesBlocks) {
    for (const DesVector& v : kDesVectors) {
        SCOPED_TRACE(v.source);
        const auto key = hex(v.key);
        auto block = hex(v.plaintext);
        // Both block calls work in place on the buffer, so the decryption undoes the encryption
        // just checked.
        desEncryptBlock(block8(block), desKey(key));
        EXPECT_EQ(toHex(block), v.ciphertext);
        desDecryptBlock(block8(block), desKey(key));
        EXPECT_EQ(toHex(block), v.plaintext);
    }
}

// With both halves equal, the second-step decryption cancels the first encryption, leaving one
// single-DES encryption, so the single-DES vectors must also hold for TDES.
TEST(DesKnownAnswer, TdesWithEqualHalvesIsSingleDes) {
    for (const DesVector& v : kDesVectors) {
        SCOPED_TRACE(v.source);
        auto key = hex(v.key);
        key.insert(key.end(), key.begin(), key.end()); // K1 = K2
        auto block = hex(v.plaintext);
        tdesEncryptBlock(block8(block), tdesKey(key));
        EXPECT_EQ(toHex(block), v.ciphertext);
        tdesDecryptBlock(block8(block), tdesKey(key));
        EXPECT_EQ(toHex(block), v.plaintext);
    }
}

TEST(DesKnownAnswer, TwoKeyTdesBlocks) {
    for (const DesVector& v : kTdesVectors) {
        SCOPED_TRACE(v.source);
        const auto key = hex(v.key);
        auto block = hex(v.plaintext);
        tdesEncryptBlock(block8(block), tdesKey(key));
        EXPECT_EQ(toHex(block), v.ciphertext);
        tdesDecryptBlock(block8(block), tdesKey(key));
        EXPECT_EQ(toHex(block), v.plaintext);
    }
}

TEST(DesKnownAnswer, Fips81CbcExample) {
    // FIPS 81 Appendix C, CBC: "Now is the time for all ".
    const auto key = hex("0123456789ABCDEF");
    const auto iv = hex("1234567890ABCDEF");
    auto buf = hex("4E6F77206973207468652074696D6520666F7220616C6C20");
    // CBC works in place on buf; decryption starts from the same IV bytes, which must still be
    // unchanged after encryption.
    ASSERT_EQ(cbcEncrypt(buf, desKey(key), desIv(iv.data())), CipherStatus::Ok);
    EXPECT_EQ(toHex(buf), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");
    ASSERT_EQ(cbcDecrypt(buf, desKey(key), desIv(iv.data())), CipherStatus::Ok);
    EXPECT_EQ(toHex(buf), "4E6F77206973207468652074696D6520666F7220616C6C20");
    EXPECT_EQ(toHex(iv), "1234567890ABCDEF"); // the IV is never modified
}

// desKey(key) takes the first 8 bytes and desKey(key, 8) the next 8, so expected is E(K1), D(K2),
// E(K1); decryption reverses it as D(K1), E(K2), D(K1).
TEST(DesKnownAnswer, TdesIsEncryptDecryptEncrypt) {
    for (int i = 0; i < 50; ++i) {
        const auto key = randomBytes(16);
        const auto pt = randomBytes(8);
        auto expected = pt;
        desEncryptBlock(block8(expected), desKey(key));
        desDecryptBlock(block8(expected), desKey(key, 8));
        desEncryptBlock(block8(expected), desKey(key));
        auto block = pt;
        tdesEncryptBlock(block8(block), tdesKey(key));
        EXPECT_EQ(toHex(block), toHex(expected));
        desDecryptBlock(block8(expected), desKey(key));
        desEncryptBlock(block8(expected), desKey(key, 8));
        desDecryptBlock(block8(expected), desKey(key));
        tdesDecryptBlock(block8(block), tdesKey(key));
        EXPECT_EQ(toHex(block), toHex(expected));
        // The decrypted block must also equal the original plaintext, not just agree with the
        // manual chain.
        EXPECT_EQ(toHex(block), toHex(pt));
    }
}

TEST(DesKey, ParityBitsAreIgnored) {
    const auto key = randomBytes(8);
    auto flipped = key;
    // Flipping the low bit of every key byte changes only the parity bits, so the ciphertext must
    // not change.
    for (auto& b : flipped)
        b ^= 0x01;
    auto a = hex("0123456789ABCDEF"), b = a;
    desEncryptBlock(block8(a), desKey(key));
    desEncryptBlock(block8(b), desKey(flipped));
    EXPECT_EQ(toHex(a), toHex(b));
}

// CBC through the one routine, single DES (8-byte key) or two-key TDES.
CipherStatus cbcWith(bool encrypt, bool triple, std::vector<std::uint8_t>& buf,
                     const std::vector<std::uint8_t>& key, const std::uint8_t* iv) {
    // Two-key TDES uses all 16 bytes; single DES uses desKey on the same vector, which takes the
    // first 8 (as at 390).
    if (triple)
        return encrypt ? cbcEncrypt(buf, tdesKey(key), desIv(iv))
                       : cbcDecrypt(buf, tdesKey(key), desIv(iv));
    return encrypt ? cbcEncrypt(buf, desKey(key), desIv(iv))
                   : cbcDecrypt(buf, desKey(key), desIv(iv));
}

TEST(DesCbc, OneBlockWithZeroIvEqualsBlockDecryption) {
    const std::uint8_t zero[8] = {};
    for (bool triple : {false, true}) {
        const auto key = randomBytes(16);
        const auto ct = randomBytes(8);
        auto buf = ct, plain = ct;
        // With a zero IV, CBC decryption of one block is the block decryption XORed with zero,
        // that is the block decryption alone.
        ASSERT_EQ(cbcWith(false, triple, buf, key, zero), CipherStatus::Ok);
        if (triple)
            tdesDecryptBlock(block8(plain), tdesKey(key));
        else
            desDecryptBlock(block8(plain), desKey(key));
        EXPECT_EQ(toHex(buf), toHex(plain)) << "triple " << triple;
    }
}

TEST(DesCbc, EncryptThenDecryptGivesPlaintextBack) {
    for (bool triple : {false, true}) {
        // 70000 blocks is 560000 bytes, a long chain that crosses many blocks.
        for (std::size_t n : {1, 2, 7, 40, 70000}) {
            const auto key = randomBytes(16), iv = randomBytes(8), pt = randomBytes(8u * n);
            auto buf = pt;
            ASSERT_EQ(cbcWith(true, triple, buf, key, iv.data()), CipherStatus::Ok);
            EXPECT_NE(toHex(buf), toHex(pt));
            ASSERT_EQ(cbcWith(false, triple, buf, key, iv.data()), CipherStatus::Ok);
            EXPECT_EQ(buf, pt) << "triple " << triple << " blocks " << n;
        }
    }
}

// Rebuilds CBC by hand: each plaintext block is XORed with the previous ciphertext block, starting
// from the IV, then encrypted; all five 8-byte blocks of 40 bytes must match.
TEST(DesCbc, ChainingMatchesBlockOperations) {
    for (bool triple : {false, true}) {
        const auto key = randomBytes(16), iv = randomBytes(8), pt = randomBytes(40);
        auto buf = pt;
        ASSERT_EQ(cbcWith(true, triple, buf, key, iv.data()), CipherStatus::Ok);
        std::vector<std::uint8_t> v = iv;
        for (int b = 0; b < 5; ++b) {
            std::vector<std::uint8_t> x(pt.begin() + 8 * b, pt.begin() + 8 * b + 8);
            xorBytes(x.data(), v.data(), 8);
            if (triple)
                tdesEncryptBlock(block8(x), tdesKey(key));
            else
                desEncryptBlock(block8(x), desKey(key));
            EXPECT_EQ(toHex(x), toHex(buf.data() + 8 * b, 8)) << "block " << b;
            v = x;
        }
    }
}

// Data that is not a whole, non-empty number of blocks is refused and left as it was.
TEST(DesCbc, PartialOrEmptyDataIsRefusedUntouched) {
    const auto key = randomBytes(16), iv = randomBytes(8);
    for (bool triple : {false, true}) {
        // Lengths 0, 1, 7, 9 and 15 are empty or not multiples of 8; the buffer is compared only
        // after both calls, so neither direction may touch it.
        for (std::size_t length : {0, 1, 7, 9, 15}) {
            auto buf = randomBytes(length);
            const auto before = buf;
            EXPECT_EQ(cbcWith(true, triple, buf, key, iv.data()), CipherStatus::BadLength);
            EXPECT_EQ(cbcWith(false, triple, buf, key, iv.data()), CipherStatus::BadLength);
            EXPECT_EQ(buf, before) << "length " << length;
        }
    }
}

TEST(DesXor, XorsLengthBytes) {
    std::uint8_t d[5] = {0x00, 0xFF, 0x0F, 0xAA, 0x11};
    const std::uint8_t s[5] = {0xFF, 0xFF, 0xF0, 0x55, 0x22};
    // Only the first 4 bytes change: 00^FF=FF, FF^FF=00, 0F^F0=FF, AA^55=FF, while the fifth byte
    // stays 11.
    xorBytes(d, s, 4);
    EXPECT_EQ(toHex(d, 5), "FF00FFFF11");
    // A zero length is a no-op, so the buffer keeps its previous value.
    xorBytes(d, s, 0);
    EXPECT_EQ(toHex(d, 5), "FF00FFFF11");
}
