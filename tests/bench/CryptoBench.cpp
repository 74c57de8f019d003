// Crypto benchmarks: our code against OpenSSL's libcrypto on the same data in one run.
//   TdesCbcDecrypt1KiB/{ours,openssl}   two-key TDES CBC decrypt of 1 KiB (des-ede-cbc)
//   Aes128CbcDecrypt1KiB/{ours,openssl} AES-128 CBC decrypt of 1 KiB
//   DukptDataKey10Bits/{ours,baseline}  one data-key derivation for counter 0x1FF800 (ten one
//                                       bits): the replayed key registers against the direct
//                                       host-side form
// Every iteration installs the key as the pages do for each action (our calls derive the
// schedule inside; OpenSSL's context is re-keyed with EVP_DecryptInit_ex, its cheapest way).
// For OpenSSL's table-based AES run with OPENSSL_ia32cap=~0x200020200000000 (masks AES-NI,
// PCLMULQDQ and SSSE3); without it OpenSSL uses AES-NI.
#include "Aes.h"
#include "Des.h"
#include "Dukpt.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace korvane::crypto;

constexpr std::size_t kDataSize = 1024;

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(rng());
    return v;
}

struct Inputs {
    std::vector<std::uint8_t> tdesKey = randomBytes(16, 1);
    std::vector<std::uint8_t> aesKey = randomBytes(16, 2);
    std::vector<std::uint8_t> data = randomBytes(kDataSize, 3);
    std::uint8_t iv[16] = {}; // the readers' zero IV
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

void TdesOurs(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<std::uint8_t> buf(kDataSize);
    for (auto _ : state) {
        std::memcpy(buf.data(), in.data.data(), kDataSize);
        const CipherStatus status =
            cbcDecrypt(buf, TdesKey(in.tdesKey.data(), 16), DesIv(in.iv, kDesBlockSize));
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void OpenSslDecrypt(benchmark::State& state, const EVP_CIPHER* cipher,
                    const std::vector<std::uint8_t>& key) {
    const Inputs& in = inputs();
    std::vector<std::uint8_t> out(kDataSize + 32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), in.iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), in.iv);
        EVP_DecryptUpdate(ctx, out.data(), &n, in.data.data(), static_cast<int>(kDataSize));
        EVP_DecryptFinal_ex(ctx, out.data() + n, &m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void TdesOpenSsl(benchmark::State& state) {
    OpenSslDecrypt(state, EVP_des_ede_cbc(), inputs().tdesKey);
}

void AesOurs(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<std::uint8_t> buf(kDataSize);
    for (auto _ : state) {
        std::memcpy(buf.data(), in.data.data(), kDataSize);
        Aes aes;
        aes.setKey(std::span<const std::uint8_t, 16>(in.aesKey.data(), 16));
        aes.setIv(in.iv);
        const CipherStatus status =
            aes.decryptBuffer(buf.data(), buf.data(), kDataSize, AesMode::Cbc);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void AesOpenSsl(benchmark::State& state) {
    OpenSslDecrypt(state, EVP_aes_128_cbc(), inputs().aesKey);
}

const std::uint8_t kBdk[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
// Counter 0x1FF800: bits 20 down to 11, the last key a reader uses.
const std::uint8_t kKsn10Bits[10] = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xFF, 0xF8, 0x00};

void DukptOurs(benchmark::State& state) {
    std::uint8_t key[16];
    for (auto _ : state) {
        deriveDataKey(kBdk, kKsn10Bits, DukptKeyType::TdesData, key);
        benchmark::DoNotOptimize(key);
    }
}

void DukptBaseline(benchmark::State& state) {
    std::uint8_t key[16];
    for (auto _ : state) {
        deriveDataKeyDirect(kBdk, kKsn10Bits, static_cast<int>(KeyVariant::Data), key);
        benchmark::DoNotOptimize(key);
    }
}

} // namespace

BENCHMARK(TdesOurs)->Name("TdesCbcDecrypt1KiB/ours");
BENCHMARK(TdesOpenSsl)->Name("TdesCbcDecrypt1KiB/openssl");
BENCHMARK(AesOurs)->Name("Aes128CbcDecrypt1KiB/ours");
BENCHMARK(AesOpenSsl)->Name("Aes128CbcDecrypt1KiB/openssl");
BENCHMARK(DukptOurs)->Name("DukptDataKey10Bits/ours");
BENCHMARK(DukptBaseline)->Name("DukptDataKey10Bits/baseline");
