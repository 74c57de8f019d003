// AES (FIPS-197) with the usual 32-bit table-driven round function: four 256-entry tables
// per direction combine SubBytes (or InvSubBytes), ShiftRows and MixColumns (or
// InvMixColumns); decryption uses the equivalent inverse cipher. All tables are computed at
// compile time from the field arithmetic.
#include "Aes.h"

#include "BigEndian.h"
#include "Wipe.h"

#include <array>
#include <cstring>
#include <new>

namespace korvane::crypto {

namespace {

// Multiplies by x in GF(2^8): shift left and, when the top bit falls off, reduce with 0x1B; for
// example, xtime(0x80) = 0x1B.
constexpr std::uint8_t xtime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add product: for each set bit of b, XOR in a times the matching power of x; for
// example, gmul(s, 3) = s ^ xtime(s).
constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

using ByteTable = std::array<std::uint8_t, 256>;
using WordTable = std::array<std::uint32_t, 256>;

constexpr ByteTable makeSBox() {
    // Powers and logarithms of the generator 3 give the multiplicative inverses cheaply.
    ByteTable powers{}, logs{};
    std::uint8_t p = 1;
    // Powers of 3 run through all 255 nonzero elements, so each logs entry for 1..255 is written
    // exactly once; logs[0] is never read.
    for (int i = 0; i < 255; ++i) {
        powers[static_cast<std::size_t>(i)] = p;
        logs[p] = static_cast<std::uint8_t>(i);
        p = static_cast<std::uint8_t>(p ^ xtime(p)); // p * 3
    }
    ByteTable s{};
    // If x = 3^k, its inverse is 3^(255-k); the % 255 maps k = 0 (x = 1) to powers[0] = 1.
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse (0 for 0), then the affine transformation.
        const std::uint8_t inv =
            x == 0
                ? 0
                : powers[static_cast<std::size_t>((255 - logs[static_cast<std::size_t>(x)]) % 255)];
        // XORs the inverse with its four left rotations and 0x63; for x = 0 the inverse is 0, so
        // the result is 0x63.
        std::uint8_t b = inv;
        std::uint8_t r = 0x63;
        for (int i = 0; i < 5; ++i) {
            r ^= b;
            b = static_cast<std::uint8_t>((b << 1) | (b >> 7));
        }
        s[static_cast<std::size_t>(x)] = r;
    }
    return s;
}
constexpr ByteTable kSBox = makeSBox();

constexpr ByteTable makeInvSBox() {
    ByteTable si{};
    // The S-box is a bijection, so every entry of si is written exactly once.
    for (int x = 0; x < 256; ++x)
        si[kSBox[static_cast<std::size_t>(x)]] = static_cast<std::uint8_t>(x);
    return si;
}
constexpr ByteTable kInvSBox = makeInvSBox();

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    // The n == 0 branch avoids a shift by 32, which is undefined for a 32-bit operand.
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

constexpr std::uint32_t word(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

// Each entry is the S-box output times the MixColumns column (2, 1, 1, 3), with the first byte in
// the top 8 bits; table r is table 0 rotated right by r bytes, placing the same products for input
// row r.
constexpr WordTable makeTe(int rotation) {
    WordTable t{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kSBox[static_cast<std::size_t>(x)];
        t[static_cast<std::size_t>(x)] = rotr(word(gmul(s, 2), s, s, gmul(s, 3)), 8 * rotation);
    }
    return t;
}

// The same layout for decryption, using the inverse S-box and the InvMixColumns coefficients 0x0E,
// 0x09, 0x0D and 0x0B.
constexpr WordTable makeTd(int rotation) {
    WordTable t{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kInvSBox[static_cast<std::size_t>(x)];
        t[static_cast<std::size_t>(x)] =
            rotr(word(gmul(s, 0x0E), gmul(s, 0x09), gmul(s, 0x0D), gmul(s, 0x0B)), 8 * rotation);
    }
    return t;
}

// InvMixColumns on round-key words: kKd[i][b] applies it to byte b in position i.
constexpr WordTable makeKd(int rotation) {
    WordTable t{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t b = static_cast<std::uint8_t>(x);
        t[static_cast<std::size_t>(x)] =
            rotr(word(gmul(b, 0x0E), gmul(b, 0x09), gmul(b, 0x0D), gmul(b, 0x0B)), 8 * rotation);
    }
    return t;
}

constexpr WordTable kTe0 = makeTe(0), kTe1 = makeTe(1), kTe2 = makeTe(2), kTe3 = makeTe(3);
constexpr WordTable kTd0 = makeTd(0), kTd1 = makeTd(1), kTd2 = makeTd(2), kTd3 = makeTd(3);
constexpr WordTable kKd0 = makeKd(0), kKd1 = makeKd(1), kKd2 = makeKd(2), kKd3 = makeKd(3);

// kRcon[k] is x^k: 0x80 doubled reduces to 0x1B, and 0x1B doubled is 0x36. Ten entries suffice:
// AES-128 reaches index 40/4 - 1 = 9, AES-192 reaches 48/6 - 1 = 7, and AES-256 reaches 56/8 - 1 =
// 6.
constexpr std::uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

using detail::load32;
using detail::store32;

struct Block {
    std::uint32_t w[4];
};

inline Block loadBlock(const std::uint8_t* p) noexcept {
    return {{load32(p), load32(p + 4), load32(p + 8), load32(p + 12)}};
}

inline void storeBlock(std::uint8_t* p, const Block& b) noexcept {
    store32(p, b.w[0]);
    store32(p + 4, b.w[1]);
    store32(p + 8, b.w[2]);
    store32(p + 12, b.w[3]);
}

// b0 takes the top byte, which is the first byte of the column in the packing that the tables and
// the key schedule use.
inline std::uint32_t b0(std::uint32_t x) {
    return x >> 24;
}
inline std::uint32_t b1(std::uint32_t x) {
    return (x >> 16) & 0xFF;
}
inline std::uint32_t b2(std::uint32_t x) {
    return (x >> 8) & 0xFF;
}
inline std::uint32_t b3(std::uint32_t x) {
    return x & 0xFF;
}

// rk must hold 4 * (rounds + 1) words: four are added before the loop, each of the rounds - 1 full
// rounds uses four, and the final round uses the last four.
inline Block encryptWords(Block in, const std::uint32_t* rk, int rounds) noexcept {
    std::uint32_t s0 = in.w[0] ^ rk[0], s1 = in.w[1] ^ rk[1], s2 = in.w[2] ^ rk[2],
                  s3 = in.w[3] ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Column c takes row r from column (c + r) mod 4, which is ShiftRows; XORing the four
        // table words applies SubBytes and MixColumns to the whole column at once.
        const std::uint32_t t0 = kTe0[b0(s0)] ^ kTe1[b1(s1)] ^ kTe2[b2(s2)] ^ kTe3[b3(s3)] ^ rk[0];
        const std::uint32_t t1 = kTe0[b0(s1)] ^ kTe1[b1(s2)] ^ kTe2[b2(s3)] ^ kTe3[b3(s0)] ^ rk[1];
        const std::uint32_t t2 = kTe0[b0(s2)] ^ kTe1[b1(s3)] ^ kTe2[b2(s0)] ^ kTe3[b3(s1)] ^ rk[2];
        const std::uint32_t t3 = kTe0[b0(s3)] ^ kTe1[b1(s0)] ^ kTe2[b2(s1)] ^ kTe3[b3(s2)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the bare S-box and puts each substituted byte
    // back in its own row position.
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t{kSBox[b0(a)]} << 24 | std::uint32_t{kSBox[b1(b)]} << 16 |
               std::uint32_t{kSBox[b2(c)]} << 8 | std::uint32_t{kSBox[b3(d)]};
    };
    return {{last(s0, s1, s2, s3) ^ rk[0], last(s1, s2, s3, s0) ^ rk[1],
             last(s2, s3, s0, s1) ^ rk[2], last(s3, s0, s1, s2) ^ rk[3]}};
}

// Works only with the transformed schedule in m_decKeys; passing m_encKeys would not invert
// encryptWords.
inline Block decryptWords(Block in, const std::uint32_t* rk, int rounds) noexcept {
    std::uint32_t s0 = in.w[0] ^ rk[0], s1 = in.w[1] ^ rk[1], s2 = in.w[2] ^ rk[2],
                  s3 = in.w[3] ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Inverse ShiftRows: column c takes row r from column (c - r) mod 4, which is why row 1 of
        // column 0 comes from s3.
        const std::uint32_t t0 = kTd0[b0(s0)] ^ kTd1[b1(s3)] ^ kTd2[b2(s2)] ^ kTd3[b3(s1)] ^ rk[0];
        const std::uint32_t t1 = kTd0[b0(s1)] ^ kTd1[b1(s0)] ^ kTd2[b2(s3)] ^ kTd3[b3(s2)] ^ rk[1];
        const std::uint32_t t2 = kTd0[b0(s2)] ^ kTd1[b1(s1)] ^ kTd2[b2(s0)] ^ kTd3[b3(s3)] ^ rk[2];
        const std::uint32_t t3 = kTd0[b0(s3)] ^ kTd1[b1(s2)] ^ kTd2[b2(s1)] ^ kTd3[b3(s0)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t{kInvSBox[b0(a)]} << 24 | std::uint32_t{kInvSBox[b1(b)]} << 16 |
               std::uint32_t{kInvSBox[b2(c)]} << 8 | std::uint32_t{kInvSBox[b3(d)]};
    };
    return {{last(s0, s3, s2, s1) ^ rk[0], last(s1, s0, s3, s2) ^ rk[1],
             last(s2, s1, s0, s3) ^ rk[2], last(s3, s2, s1, s0) ^ rk[3]}};
}

inline Block xorBlock(const Block& a, const Block& b) noexcept {
    return {{a.w[0] ^ b.w[0], a.w[1] ^ b.w[1], a.w[2] ^ b.w[2], a.w[3] ^ b.w[3]}};
}

// Adds one to the 16-byte block read as a little-endian number (byte 0 least significant).
inline void incrementLittleEndian(std::uint8_t* t) noexcept {
    // Carrying stops at the first byte that does not wrap, so FF 00 ... becomes 00 01 ...; sixteen
    // 0xFF bytes wrap to all zero.
    for (int i = 0; i < 16; ++i) {
        if (++t[i] != 0)
            break;
    }
}

} // namespace

AesAllocationError::AesAllocationError() : std::runtime_error("Allocating memory failed.") {}

Aes::Aes() noexcept
    : m_keySet(0), m_encKeys{}, m_decKeys{}, m_keyLength(0), m_rounds(0), m_ivSet(0), m_iv{},
      m_counterSet(0), m_counter{} {}

Aes::~Aes() {
    wipe();
}

// Afterwards isKeyed, hasIv and hasCounter are false, so every cipher call returns NoKey until a
// key is set again.
void Aes::wipe() noexcept {
    secureWipe(m_encKeys, sizeof m_encKeys);
    secureWipe(m_decKeys, sizeof m_decKeys);
    secureWipe(m_iv, sizeof m_iv);
    secureWipe(m_counter, sizeof m_counter);
    m_keySet = 0;
    m_ivSet = 0;
    m_counterSet = 0;
    m_keyLength = 0;
    m_rounds = 0;
    // Every byte of the object, padding included, ends up zero.
    secureWipe(this, sizeof *this);
}

void Aes::setIv(const std::uint8_t* iv) noexcept {
    if (iv == nullptr) {
        m_ivSet = 0;
        return;
    }
    // Copies exactly 16 bytes, so the caller's buffer must be at least that long.
    std::memcpy(m_iv, iv, sizeof m_iv);
    m_ivSet = 1;
}

void Aes::setCounter(const std::uint8_t* counter) noexcept {
    if (counter == nullptr) {
        m_counterSet = 0;
        return;
    }
    std::memcpy(m_counter, counter, sizeof m_counter);
    m_counterSet = 1;
}

// The fixed-extent span makes a wrong key length a compile error, so these overloads need no
// status.
void Aes::setKey(std::span<const std::uint8_t, 16> key) noexcept {
    expandKey(key.data(), 16);
}

void Aes::setKey(std::span<const std::uint8_t, 24> key) noexcept {
    expandKey(key.data(), 24);
}

void Aes::setKey(std::span<const std::uint8_t, 32> key) noexcept {
    expandKey(key.data(), 32);
}

CipherStatus Aes::setKeyOfLength(std::span<const std::uint8_t> key) noexcept {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        return CipherStatus::BadKeyLength;
    // The cast cannot narrow, because the size is already known to be 16, 24 or 32.
    expandKey(key.data(), static_cast<int>(key.size()));
    return CipherStatus::Ok;
}

void Aes::expandKey(const std::uint8_t* key, int length) noexcept {
    // nk key words give nk + 6 rounds and 4 * (rounds + 1) schedule words: 16 bytes give 4, 10 and
    // 44; 24 bytes give 6, 12 and 52; 32 bytes give 8, 14 and 60, which fills m_encKeys exactly.
    const int nk = length / 4;
    const int rounds = nk + 6;
    const int total = 4 * (rounds + 1);
    std::uint32_t* w = m_encKeys;
    for (int i = 0; i < nk; ++i)
        w[i] = load32(key + 4 * i);
    for (int i = nk; i < total; ++i) {
        std::uint32_t t = w[i - 1];
        // Every nk-th word gets RotWord (bytes 1, 2, 3, 0), then SubWord, then the round constant
        // XORed into its top byte.
        if (i % nk == 0) {
            t = std::uint32_t{kSBox[b1(t)]} << 24 | std::uint32_t{kSBox[b2(t)]} << 16 |
                std::uint32_t{kSBox[b3(t)]} << 8 | std::uint32_t{kSBox[b0(t)]};
            t ^= std::uint32_t{kRcon[i / nk - 1]} << 24;
        } else if (nk > 6 && i % nk == 4) {
            t = std::uint32_t{kSBox[b0(t)]} << 24 | std::uint32_t{kSBox[b1(t)]} << 16 |
                std::uint32_t{kSBox[b2(t)]} << 8 | std::uint32_t{kSBox[b3(t)]};
        }
        w[i] = w[i - nk] ^ t;
    }
    // Equivalent inverse cipher: round keys in reverse round order, InvMixColumns applied to
    // all but the first and last.
    for (int r = 0; r <= rounds; ++r) {
        for (int j = 0; j < 4; ++j) {
            // Decryption round r uses encryption round rounds - r; for AES-128, decryption round 0
            // is encryption words 40..43.
            const std::uint32_t k = w[4 * (rounds - r) + j];
            m_decKeys[4 * r + j] =
                (r == 0 || r == rounds) ? k : kKd0[b0(k)] ^ kKd1[b1(k)] ^ kKd2[b2(k)] ^ kKd3[b3(k)];
        }
    }
    // Words beyond this key size stay zero from any earlier, longer key.
    for (int i = total; i < 60; ++i) {
        m_encKeys[i] = 0;
        m_decKeys[i] = 0;
    }
    // These fields are set only after both schedules are complete.
    m_keyLength = length;
    m_rounds = rounds;
    m_keySet = 1;
}

// A null buffer is tested before the key, so it reports NullBuffer even while the object is
// unkeyed.
CipherStatus Aes::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const noexcept {
    if (in == nullptr || out == nullptr)
        return CipherStatus::NullBuffer;
    if (!m_keySet)
        return CipherStatus::NoKey;
    storeBlock(out, encryptWords(loadBlock(in), m_encKeys, m_rounds));
    return CipherStatus::Ok;
}

CipherStatus Aes::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const noexcept {
    if (in == nullptr || out == nullptr)
        return CipherStatus::NullBuffer;
    if (!m_keySet)
        return CipherStatus::NoKey;
    storeBlock(out, decryptWords(loadBlock(in), m_decKeys, m_rounds));
    return CipherStatus::Ok;
}

CipherStatus Aes::check(const std::uint8_t* in, const std::uint8_t* out, std::size_t length,
                        AesMode mode) const noexcept {
    // Returns the first failure in a fixed order: null buffers, then length, then key, then IV or
    // counter for the mode; for example, a 15-byte request on an unkeyed object reports BadLength.
    if (in == nullptr || out == nullptr)
        return CipherStatus::NullBuffer;
    if (length == 0 || length % 16 != 0)
        return CipherStatus::BadLength;
    if (!m_keySet)
        return CipherStatus::NoKey;
    switch (mode) {
    case AesMode::Ecb:
        return CipherStatus::Ok;
    case AesMode::Cbc:
    case AesMode::Cfb:
    case AesMode::Ofb:
        return m_ivSet != 0 ? CipherStatus::Ok : CipherStatus::NoIv;
    case AesMode::Ctr:
        return m_counterSet != 0 ? CipherStatus::Ok : CipherStatus::NoCounter;
    }
    return CipherStatus::BadMode; // a mode number outside 0..4
}

CipherStatus Aes::encryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                                AesMode mode) const noexcept {
    if (const CipherStatus status = check(in, out, length, mode); status != CipherStatus::Ok)
        return status;
    const std::size_t blocks = length / 16;
    const std::uint32_t* rk = m_encKeys;
    const int nr = m_rounds;
    switch (mode) {
    case AesMode::Ecb:
        for (std::size_t i = 0; i < blocks; ++i)
            storeBlock(out + 16 * i, encryptWords(loadBlock(in + 16 * i), rk, nr));
        break;
    case AesMode::Cbc: {
        // Each ciphertext block becomes the next chaining value; the input block is loaded before
        // its output is stored, so in == out works.
        Block v = loadBlock(m_iv);
        for (std::size_t i = 0; i < blocks; ++i) {
            v = encryptWords(xorBlock(loadBlock(in + 16 * i), v), rk, nr);
            storeBlock(out + 16 * i, v);
        }
        break;
    }
    case AesMode::Cfb: {
        Block v = loadBlock(m_iv);
        for (std::size_t i = 0; i < blocks; ++i) {
            // CFB feeds back the ciphertext block, which is v after the XOR.
            v = xorBlock(loadBlock(in + 16 * i), encryptWords(v, rk, nr));
            storeBlock(out + 16 * i, v);
        }
        break;
    }
    case AesMode::Ofb: {
        Block v = loadBlock(m_iv);
        for (std::size_t i = 0; i < blocks; ++i) {
            // OFB feeds back the keystream block itself, so the chain does not depend on the data.
            v = encryptWords(v, rk, nr);
            storeBlock(out + 16 * i, xorBlock(loadBlock(in + 16 * i), v));
        }
        break;
    }
    case AesMode::Ctr: {
        std::uint8_t t[16];
        // The running counter lives in a local copy because the method is const, so m_counter
        // stays as set.
        std::memcpy(t, m_counter, sizeof t);
        for (std::size_t i = 0; i < blocks; ++i) {
            const Block k = encryptWords(loadBlock(t), rk, nr);
            storeBlock(out + 16 * i, xorBlock(loadBlock(in + 16 * i), k));
            incrementLittleEndian(t);
        }
        break;
    }
    }
    return CipherStatus::Ok;
}

CipherStatus Aes::decryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                                AesMode mode) const noexcept {
    if (const CipherStatus status = check(in, out, length, mode); status != CipherStatus::Ok)
        return status;
    const std::size_t blocks = length / 16;
    switch (mode) {
    case AesMode::Ecb:
        for (std::size_t i = 0; i < blocks; ++i)
            storeBlock(out + 16 * i, decryptWords(loadBlock(in + 16 * i), m_decKeys, m_rounds));
        break;
    case AesMode::Cbc: {
        Block v = loadBlock(m_iv);
        for (std::size_t i = 0; i < blocks; ++i) {
            // x is saved before out is written, so that when in == out the ciphertext can still
            // serve as the next chaining value.
            const Block x = loadBlock(in + 16 * i);
            storeBlock(out + 16 * i, xorBlock(decryptWords(x, m_decKeys, m_rounds), v));
            v = x;
        }
        break;
    }
    case AesMode::Cfb: {
        Block v = loadBlock(m_iv);
        for (std::size_t i = 0; i < blocks; ++i) {
            const Block x = loadBlock(in + 16 * i);
            // CFB decryption runs the forward cipher on the previous ciphertext, so it needs
            // m_encKeys, not m_decKeys.
            storeBlock(out + 16 * i, xorBlock(x, encryptWords(v, m_encKeys, m_rounds)));
            v = x;
        }
        break;
    }
    case AesMode::Ofb:
    case AesMode::Ctr:
        // OFB and CTR XOR the same keystream in both directions; the arguments are already
        // checked, so the repeated check inside encryptBuffer passes.
        return encryptBuffer(in, out, length, mode); // the same operation both ways
    }
    return CipherStatus::Ok;
}

std::size_t Aes::paddedLength(std::size_t length) noexcept {
    // There is always one extra block: 20 bytes give 1 + 1 + 1 = 3 blocks (48 bytes), 32 bytes
    // give 2 + 0 + 1 = 3 blocks (48 bytes), and 0 bytes give 16.
    const std::size_t blocks = length / 16 + (length % 16 != 0 ? 1 : 0) + 1;
    // Compared before multiplying, so blocks * 16 cannot wrap around.
    if (blocks > SIZE_MAX / 16)
        return 0;
    return blocks * 16;
}

std::size_t Aes::encryptWithPadding(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                                    AesMode mode) const {
    const std::size_t n = paddedLength(length);
    if (n == 0) // the padded length does not even fit in size_t
        throw AesAllocationError();
    // The padded source does not exist yet, so out is passed as both arguments of check; a null
    // out, a missing key, IV or counter, or a bad mode is then reported before anything is
    // allocated. in may be null only when length is 0.
    if ((in == nullptr && length > 0) || check(out, out, n, mode) != CipherStatus::Ok)
        return 0;
    std::uint8_t* buffer = new (std::nothrow) std::uint8_t[n];
    if (buffer == nullptr)
        throw AesAllocationError();
    // Zeroing first makes every padding byte zero except the length marker.
    std::memset(buffer, 0, n);
    if (length > 0)
        std::memcpy(buffer, in, length);
    // The marker sits at the start of the last block: 20 bytes give n = 48 and buffer[32] = 4,
    // while 32 bytes give buffer[32] = 16.
    buffer[n - 16] = static_cast<std::uint8_t>(length % 16 == 0 ? 16 : length % 16);
    const CipherStatus status = encryptBuffer(buffer, out, n, mode); // checked above
    secureWipe(buffer, n); // the buffer held the plaintext
    delete[] buffer;
    return status == CipherStatus::Ok ? n : 0;
}

} // namespace korvane::crypto
