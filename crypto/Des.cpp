// DES after FIPS 46-3 in the classic "combined S-box and P permutation" form: eight
// 64-entry tables give, for one 6-bit group of the expanded right half, the S-box output
// already permuted by P; the halves are kept rotated left by one bit between the initial
// and final permutations so that the expansion is two rotations and masks. The initial and
// final permutations are done with bit swaps. Key schedules are built from precomputed
// PC-1 and PC-2 tables into the packed form used by the round function.
#include "Des.h"

#include "BigEndian.h"
#include "Wipe.h"

#include <array>

namespace korvane::crypto {

namespace {

// ---- Tables of the standard (FIPS 46-3) ----

// S-boxes S1..S8, row-major (row 0..3, column 0..15).
constexpr std::uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// P permutation: output bit i (1-based, 1 = most significant) is input bit kP[i-1].
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// PC-1 (0-based key bit numbers; bit 0 is the most significant bit of key byte 0).
constexpr std::uint8_t kPc1[56] = {56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17,
                                   9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35,
                                   62, 54, 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21,
                                   13, 5,  60, 52, 44, 36, 28, 20, 12, 4,  27, 19, 11, 3};

// PC-2 (0-based indexes into C||D).
constexpr std::uint8_t kPc2[48] = {13, 16, 10, 23, 0,  4,  2,  27, 14, 5,  20, 9,  22, 18, 11, 3,
                                   25, 7,  15, 6,  26, 19, 12, 1,  40, 51, 30, 36, 46, 54, 29, 39,
                                   50, 44, 32, 47, 43, 48, 38, 55, 33, 52, 45, 41, 49, 35, 28, 31};

// Left rotations of C and D: one bit in rounds 1, 2, 9 and 16, two in the others.
constexpr std::uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// ---- Derived tables, computed at compile time ----

constexpr std::uint32_t rotl32(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// kSp[k][v]: S-box k+1 applied to the 6-bit group v (first expanded bit most significant),
// its 4-bit output placed at its position, permuted by P and rotated left by one bit.
using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;
constexpr SpTables makeSpTables() {
    SpTables sp{};
    for (int k = 0; k < 8; ++k) {
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 0xF;
            const std::uint32_t s = static_cast<std::uint32_t>(kSBox[k][row * 16 + col])
                                    << (28 - 4 * k);
            std::uint32_t p = 0;
            for (int i = 0; i < 32; ++i) {
                if (s & (0x80000000u >> (kP[i] - 1)))
                    p |= 0x80000000u >> i;
            }
            sp[static_cast<std::size_t>(k)][static_cast<std::size_t>(v)] = rotl32(p, 1);
        }
    }
    return sp;
}
constexpr SpTables kSp = makeSpTables();

// kPc1Table[b][v]: the bits of C||D (56 bits, index 0 at bit 55) that key byte b with value
// v sets.
using Pc1Table = std::array<std::array<std::uint64_t, 256>, 8>;
constexpr Pc1Table makePc1Table() {
    Pc1Table t{};
    for (int b = 0; b < 8; ++b) {
        for (int v = 0; v < 256; ++v) {
            std::uint64_t cd = 0;
            for (int j = 0; j < 56; ++j) {
                if (kPc1[j] >> 3 == b && (v & (0x80 >> (kPc1[j] & 7))))
                    cd |= std::uint64_t{1} << (55 - j);
            }
            t[static_cast<std::size_t>(b)][static_cast<std::size_t>(v)] = cd;
        }
    }
    return t;
}
constexpr Pc1Table kPc1Table = makePc1Table();

// Packs a 48-bit PC-2 output (bit o at 1 << (47 - o)) into the two round-key words: the
// 6-bit groups of S1, S3, S5, S7 in the first word and S2, S4, S6, S8 in the second, each at
// bits 24, 16, 8 and 0; returned as first << 32 | second.
constexpr std::uint64_t packSubkey(std::uint64_t k48) {
    std::uint64_t words = 0;
    for (int g = 0; g < 8; ++g) {
        const std::uint64_t group = (k48 >> (42 - 6 * g)) & 0x3F;
        const int word = g & 1;             // S1 (g 0) first word, S2 (g 1) second, ...
        const int slot = 24 - 8 * (g >> 1); // S1/S2 at 24, S3/S4 at 16, ...
        words |= group << (slot + (word == 0 ? 32 : 0));
    }
    return words;
}

// kPc2Table[c][v]: the packed round-key bits that bits 7c..7c+6 of C||D with value v give.
using Pc2Table = std::array<std::array<std::uint64_t, 128>, 8>;
constexpr Pc2Table makePc2Table() {
    Pc2Table t{};
    for (int c = 0; c < 8; ++c) {
        for (int v = 0; v < 128; ++v) {
            std::uint64_t k48 = 0;
            for (int o = 0; o < 48; ++o) {
                const int j = kPc2[o];
                if (j / 7 == c && (v & (0x40 >> (j % 7))))
                    k48 |= std::uint64_t{1} << (47 - o);
            }
            t[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = packSubkey(k48);
        }
    }
    return t;
}
constexpr Pc2Table kPc2Table = makePc2Table();

// ---- Key schedule ----

// 16 rounds of two packed words. Lives on the caller's stack and wipes itself.
struct Schedule {
    std::uint32_t k[32];
    ~Schedule() { secureWipe(k, sizeof k); }
};

void makeSchedule(Schedule& ks, const std::uint8_t* key) noexcept {
    std::uint64_t cd = 0;
    for (int b = 0; b < 8; ++b)
        cd |= kPc1Table[static_cast<std::size_t>(b)][key[b]];
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFF;
    std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
    for (int i = 0; i < 16; ++i) {
        const int r = kRotations[i];
        c = ((c << r) | (c >> (28 - r))) & 0x0FFFFFFF;
        d = ((d << r) | (d >> (28 - r))) & 0x0FFFFFFF;
        const std::uint64_t rot = std::uint64_t{c} << 28 | d;
        std::uint64_t words = 0;
        for (int chunk = 0; chunk < 8; ++chunk)
            words |= kPc2Table[static_cast<std::size_t>(chunk)]
                              [static_cast<std::size_t>((rot >> (49 - 7 * chunk)) & 0x7F)];
        ks.k[2 * i] = static_cast<std::uint32_t>(words >> 32);
        ks.k[2 * i + 1] = static_cast<std::uint32_t>(words);
    }
}

// ---- Block function ----

using detail::load32;
using detail::store32;

// Initial permutation of the halves (l, r), leaving both rotated left by one bit.
inline void initialPermutation(std::uint32_t& l, std::uint32_t& r) noexcept {
    std::uint32_t w;
    w = ((l >> 4) ^ r) & 0x0F0F0F0Fu;
    r ^= w;
    l ^= w << 4;
    w = ((l >> 16) ^ r) & 0x0000FFFFu;
    r ^= w;
    l ^= w << 16;
    w = ((r >> 2) ^ l) & 0x33333333u;
    l ^= w;
    r ^= w << 2;
    w = ((r >> 8) ^ l) & 0x00FF00FFu;
    l ^= w;
    r ^= w << 8;
    r = rotl32(r, 1);
    w = (l ^ r) & 0xAAAAAAAAu;
    l ^= w;
    r ^= w;
    l = rotl32(l, 1);
}

// Final permutation of the pre-output (r, l) (halves rotated left by one bit); the output
// block is (first, second).
inline void finalPermutation(std::uint32_t l, std::uint32_t r, std::uint32_t& first,
                             std::uint32_t& second) noexcept {
    std::uint32_t w;
    r = rotl32(r, 31);
    w = (l ^ r) & 0xAAAAAAAAu;
    l ^= w;
    r ^= w;
    l = rotl32(l, 31);
    w = ((l >> 8) ^ r) & 0x00FF00FFu;
    r ^= w;
    l ^= w << 8;
    w = ((l >> 2) ^ r) & 0x33333333u;
    r ^= w;
    l ^= w << 2;
    w = ((r >> 16) ^ l) & 0x0000FFFFu;
    l ^= w;
    r ^= w << 16;
    w = ((r >> 4) ^ l) & 0x0F0F0F0Fu;
    l ^= w;
    r ^= w << 4;
    first = r;
    second = l;
}

inline std::uint32_t feistel(std::uint32_t r, std::uint32_t k0, std::uint32_t k1) noexcept {
    std::uint32_t w = rotl32(r, 28) ^ k0;
    std::uint32_t f = kSp[6][w & 0x3F] | kSp[4][(w >> 8) & 0x3F] | kSp[2][(w >> 16) & 0x3F] |
                      kSp[0][(w >> 24) & 0x3F];
    w = r ^ k1;
    f |= kSp[7][w & 0x3F] | kSp[5][(w >> 8) & 0x3F] | kSp[3][(w >> 16) & 0x3F] |
         kSp[1][(w >> 24) & 0x3F];
    return f;
}

// The 16 rounds on (l, r), subkeys in encryption order or reversed. Afterwards l and r hold
// L16 and R16; the DES pre-output is (r, l).
template <bool Decrypt>
inline void rounds(std::uint32_t& l, std::uint32_t& r, const std::uint32_t* k) noexcept {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const int a = Decrypt ? 30 - 4 * i : 4 * i;
        const int b = Decrypt ? 28 - 4 * i : 4 * i + 2;
        l ^= feistel(r, k[a], k[a + 1]);
        r ^= feistel(l, k[b], k[b + 1]);
    }
}

inline void desBlock(std::uint32_t& first, std::uint32_t& second, const Schedule& ks,
                     bool decrypt) noexcept {
    std::uint32_t l = first, r = second;
    initialPermutation(l, r);
    if (decrypt)
        rounds<true>(l, r, ks.k);
    else
        rounds<false>(l, r, ks.k);
    finalPermutation(l, r, first, second);
}

// E(K1, D(K2, E(K1, x))) or, decrypting, D(K1, E(K2, D(K1, x))), with one initial and one
// final permutation.
template <bool Decrypt>
inline void tdesBlock(std::uint32_t& first, std::uint32_t& second, const Schedule& k1,
                      const Schedule& k2) noexcept {
    std::uint32_t l = first, r = second;
    initialPermutation(l, r);
    rounds<Decrypt>(l, r, k1.k);
    rounds<!Decrypt>(r, l, k2.k);
    rounds<Decrypt>(l, r, k1.k);
    finalPermutation(l, r, first, second);
}

void blockOp(std::uint8_t* block, const std::uint8_t* key, bool triple, bool decrypt) noexcept {
    std::uint32_t a = load32(block), b = load32(block + 4);
    Schedule k1;
    makeSchedule(k1, key);
    if (triple) {
        Schedule k2;
        makeSchedule(k2, key + 8);
        if (decrypt)
            tdesBlock<true>(a, b, k1, k2);
        else
            tdesBlock<false>(a, b, k1, k2);
    } else {
        desBlock(a, b, k1, decrypt);
    }
    store32(block, a);
    store32(block + 4, b);
}

// The one CBC routine: single or triple DES, either direction.
template <bool Triple, bool Decrypt>
CipherStatus cbc(std::span<std::uint8_t> data, const std::uint8_t* key, DesIv iv) noexcept {
    if (data.empty() || data.size() % kDesBlockSize != 0)
        return CipherStatus::BadLength;
    Schedule k1, k2;
    makeSchedule(k1, key);
    if (Triple)
        makeSchedule(k2, key + 8);
    std::uint32_t va = load32(iv.data()), vb = load32(iv.data() + 4);
    for (std::size_t at = 0; at < data.size(); at += kDesBlockSize) {
        std::uint8_t* p = data.data() + at;
        const std::uint32_t ca = load32(p), cb = load32(p + 4);
        std::uint32_t a = Decrypt ? ca : ca ^ va, b = Decrypt ? cb : cb ^ vb;
        if (Triple)
            tdesBlock<Decrypt>(a, b, k1, k2);
        else
            desBlock(a, b, k1, Decrypt);
        if (Decrypt) {
            store32(p, a ^ va);
            store32(p + 4, b ^ vb);
            va = ca;
            vb = cb;
        } else {
            store32(p, a);
            store32(p + 4, b);
            va = a;
            vb = b;
        }
    }
    return CipherStatus::Ok;
}

} // namespace

void desEncryptBlock(DesBlock block, DesKey key) noexcept {
    blockOp(block.data(), key.data(), false, false);
}

void desDecryptBlock(DesBlock block, DesKey key) noexcept {
    blockOp(block.data(), key.data(), false, true);
}

void tdesEncryptBlock(DesBlock block, TdesKey key) noexcept {
    blockOp(block.data(), key.data(), true, false);
}

void tdesDecryptBlock(DesBlock block, TdesKey key) noexcept {
    blockOp(block.data(), key.data(), true, true);
}

CipherStatus cbcEncrypt(std::span<std::uint8_t> data, DesKey key, DesIv iv) noexcept {
    return cbc<false, false>(data, key.data(), iv);
}

CipherStatus cbcEncrypt(std::span<std::uint8_t> data, TdesKey key, DesIv iv) noexcept {
    return cbc<true, false>(data, key.data(), iv);
}

CipherStatus cbcDecrypt(std::span<std::uint8_t> data, DesKey key, DesIv iv) noexcept {
    return cbc<false, true>(data, key.data(), iv);
}

CipherStatus cbcDecrypt(std::span<std::uint8_t> data, TdesKey key, DesIv iv) noexcept {
    return cbc<true, true>(data, key.data(), iv);
}

void xorBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i)
        destination[i] ^= source[i];
}

} // namespace korvane::crypto
