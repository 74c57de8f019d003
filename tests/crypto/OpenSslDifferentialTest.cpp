// Differential tests against OpenSSL's libcrypto (a test-only dependency): random keys, IVs
// and lengths; every output compared in full.
#include "Aes.h"
#include "Des.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

namespace {

// Lets unique_ptr free the OpenSSL context on every return path.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// One-shot OpenSSL cipher operation without padding.
std::vector<std::uint8_t> openssl(const EVP_CIPHER* cipher, bool encrypt,
                                  const std::vector<std::uint8_t>& key,
                                  const std::vector<std::uint8_t>& iv,
                                  const std::vector<std::uint8_t>& in) {
    // The checks are non-fatal, so a failed OpenSSL step still returns the bytes produced, and the
    // caller's comparison reports the difference.
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    EXPECT_TRUE(ctx);
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(),
                                iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0),
              1);
    // With padding off, the output length equals the input length; every caller passes whole
    // blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // 32 spare bytes are more than one block for any cipher used here.
    std::vector<std::uint8_t> out(in.size() + 32);
    int n = 0, m = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m), 1);
    // Shrinks to the bytes that Update and Final actually wrote.
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

// Picks the OpenSSL cipher by key length, treating any length other than 16 or 24 as 256-bit. CFB
// maps to the 128-bit feedback variant. Ctr has no entry and returns null; the test builds CTR
// from ECB in opensslLittleEndianCtr.
const EVP_CIPHER* aesCipher(int keyLength, AesMode mode) {
    switch (mode) {
    case AesMode::Ecb:
        return keyLength == 16   ? EVP_aes_128_ecb()
               : keyLength == 24 ? EVP_aes_192_ecb()
                                 : EVP_aes_256_ecb();
    case AesMode::Cbc:
        return keyLength == 16   ? EVP_aes_128_cbc()
               : keyLength == 24 ? EVP_aes_192_cbc()
                                 : EVP_aes_256_cbc();
    case AesMode::Cfb:
        return keyLength == 16   ? EVP_aes_128_cfb128()
               : keyLength == 24 ? EVP_aes_192_cfb128()
                                 : EVP_aes_256_cfb128();
    case AesMode::Ofb:
        return keyLength == 16   ? EVP_aes_128_ofb()
               : keyLength == 24 ? EVP_aes_192_ofb()
                                 : EVP_aes_256_ofb();
    case AesMode::Ctr:
        break;
    }
    return nullptr;
}

// OpenSSL's side of the little-endian counter mode: ECB encryption of the counter blocks
// T, T+1, ... (byte 0 least significant), XORed onto the input.
std::vector<std::uint8_t> opensslLittleEndianCtr(const std::vector<std::uint8_t>& key,
                                                 const std::vector<std::uint8_t>& counter,
                                                 const std::vector<std::uint8_t>& in) {
    // Only whole 16-byte blocks get counters; callers pass multiples of 16.
    const std::size_t blocks = in.size() / 16;
    std::vector<std::uint8_t> counters(in.size());
    std::vector<std::uint8_t> t = counter;
    // Adds 1 with carry starting at byte 0. Example: FF FF 00 ... becomes 00 00 01 ...; the break
    // stops at the first byte that does not wrap to zero.
    for (std::size_t b = 0; b < blocks; ++b) {
        std::memcpy(counters.data() + 16 * b, t.data(), 16);
        for (int i = 0; i < 16; ++i)
            if (++t[static_cast<std::size_t>(i)] != 0)
                break;
    }
    const int keyLength = static_cast<int>(key.size());
    std::vector<std::uint8_t> out =
        openssl(aesCipher(keyLength, AesMode::Ecb), true, key, {}, counters);
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] ^= in[i];
    return out;
}

} // namespace

TEST(OpenSslDifferential, AesEveryKeySizeAndMode) {
    SCOPED_TRACE("random seed 0x4B6F7276616E65 (TestUtil.h)");
    for (int keyLength : {16, 24, 32}) {
        for (AesMode mode :
             {AesMode::Ecb, AesMode::Cbc, AesMode::Cfb, AesMode::Ofb, AesMode::Ctr}) {
            // 60 rounds for each key length and mode, with lengths of 1 to 40 blocks.
            for (int round = 0; round < 60; ++round) {
                const auto key = randomBytes(static_cast<std::size_t>(keyLength));
                const auto iv = randomBytes(16);
                const std::size_t length = 16 * (1 + rng()() % 40);
                const auto data = randomBytes(length);
                SCOPED_TRACE("key " + toHex(key) + " iv " + toHex(iv) + " mode " +
                             std::to_string(static_cast<int>(mode)) + " length " +
                             std::to_string(length));
                Aes aes;
                ASSERT_EQ(aes.setKeyOfLength(key), CipherStatus::Ok);
                // The same 16 random bytes serve as IV and as initial counter, so each mode reads
                // whichever one it uses.
                aes.setIv(iv.data());
                aes.setCounter(iv.data());
                std::vector<std::uint8_t> ours(length), back(length);
                ASSERT_EQ(aes.encryptBuffer(data.data(), ours.data(), length, mode),
                          CipherStatus::Ok);
                const auto theirs =
                    mode == AesMode::Ctr
                        ? opensslLittleEndianCtr(key, iv, data)
                        : openssl(aesCipher(keyLength, mode), true, key,
                                  mode == AesMode::Ecb ? std::vector<std::uint8_t>{} : iv, data);
                ASSERT_EQ(toHex(ours), toHex(theirs));
                ASSERT_EQ(aes.decryptBuffer(ours.data(), back.data(), length, mode),
                          CipherStatus::Ok);
                ASSERT_EQ(toHex(back), toHex(data));
                // Decrypting random data, not ciphertext, compares the decrypt direction itself
                // with OpenSSL. CTR decryption is the same keystream XOR, so the round trip above
                // already covers it.
                if (mode != AesMode::Ctr) {
                    const auto theirsBack =
                        openssl(aesCipher(keyLength, mode), false, key,
                                mode == AesMode::Ecb ? std::vector<std::uint8_t>{} : iv, data);
                    std::vector<std::uint8_t> oursBack(length);
                    ASSERT_EQ(aes.decryptBuffer(data.data(), oursBack.data(), length, mode),
                              CipherStatus::Ok);
                    ASSERT_EQ(toHex(oursBack), toHex(theirsBack));
                }
            }
        }
    }
}

TEST(OpenSslDifferential, TwoKeyTdesCbc) {
    // des-ede-cbc is in OpenSSL 3's default provider.
    for (int round = 0; round < 300; ++round) {
        // A 16-byte key is two-key TDES, matching des-ede.
        const auto key = randomBytes(16), iv = randomBytes(8);
        const std::size_t blocks = 1 + rng()() % 64;
        const auto data = randomBytes(8 * blocks);
        SCOPED_TRACE("key " + toHex(key) + " iv " + toHex(iv));
        auto ours = data;
        // cbcEncrypt works in place on the vector.
        ASSERT_EQ(cbcEncrypt(ours, tdesKey(key), desIv(iv.data())), CipherStatus::Ok);
        ASSERT_EQ(toHex(ours), toHex(openssl(EVP_des_ede_cbc(), true, key, iv, data)));
        auto oursBack = data;
        ASSERT_EQ(cbcDecrypt(oursBack, tdesKey(key), desIv(iv.data())), CipherStatus::Ok);
        ASSERT_EQ(toHex(oursBack), toHex(openssl(EVP_des_ede_cbc(), false, key, iv, data)));
    }
}

TEST(OpenSslDifferential, TwoKeyTdesBlocks) {
    for (int round = 0; round < 300; ++round) {
        const auto key = randomBytes(16), block = randomBytes(8);
        auto ours = block;
        // block8 wraps ours, so the block is encrypted in place.
        tdesEncryptBlock(block8(ours), tdesKey(key));
        ASSERT_EQ(toHex(ours), toHex(openssl(EVP_des_ede_ecb(), true, key, {}, block)));
        ours = block;
        tdesDecryptBlock(block8(ours), tdesKey(key));
        ASSERT_EQ(toHex(ours), toHex(openssl(EVP_des_ede_ecb(), false, key, {}, block)));
    }
}

TEST(OpenSslDifferential, SingleDesNeedsTheLegacyProvider) {
    // The default provider is loaded explicitly as well, because loading any provider by hand
    // stops OpenSSL from loading the default one on its own.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy == nullptr) {
        if (deflt)
            OSSL_PROVIDER_unload(deflt);
        // GTEST_SKIP returns from the test, so the default provider is unloaded before it.
        GTEST_SKIP() << "OpenSSL legacy provider not available: single DES not compared";
    }
    EVP_CIPHER* desCbc = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    EVP_CIPHER* desEcb = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    ASSERT_NE(desCbc, nullptr);
    ASSERT_NE(desEcb, nullptr);
    for (int round = 0; round < 300; ++round) {
        const auto key = randomBytes(8), iv = randomBytes(8);
        const std::size_t blocks = 1 + rng()() % 32;
        const auto data = randomBytes(8 * blocks);
        auto ours = data;
        ASSERT_EQ(cbcEncrypt(ours, desKey(key), desIv(iv.data())), CipherStatus::Ok);
        ASSERT_EQ(toHex(ours), toHex(openssl(desCbc, true, key, iv, data)));
        ours = data;
        ASSERT_EQ(cbcDecrypt(ours, desKey(key), desIv(iv.data())), CipherStatus::Ok);
        ASSERT_EQ(toHex(ours), toHex(openssl(desCbc, false, key, iv, data)));
        // The ECB check uses only the first 8 bytes of data.
        std::vector<std::uint8_t> block(data.begin(), data.begin() + 8);
        auto b = block;
        desEncryptBlock(block8(b), desKey(key));
        ASSERT_EQ(toHex(b), toHex(openssl(desEcb, true, key, {}, block)));
    }
    // Fetched ciphers and loaded providers are released in the order they were obtained.
    EVP_CIPHER_free(desCbc);
    EVP_CIPHER_free(desEcb);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(deflt);
}
