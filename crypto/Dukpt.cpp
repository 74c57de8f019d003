// DUKPT after ANSI X9.24-1 (Annex A). The data key of a reader's KSN is derived
// by replaying the originating device's future key registers from the initial key up to the
// reader's counter; deriveDataKeyDirect is the host-side direct form the replay must equal.
#include "Dukpt.h"

#include "Des.h"
#include "Wipe.h"

#include <bit>
#include <cstring>

namespace korvane::crypto {

namespace {

// XORed into a 16-byte key to form the second key used by non-reversible key generation and by the
// right half of the initial key derivation.
constexpr std::uint8_t kKeyMask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0,
                                       0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};

using Key16 = SecretBytes<16>;
using Half8 = SecretBytes<8>;

// Register index (0..20) belonging to a single counter bit.
int registerOfBit(std::uint32_t bit) noexcept {
    // bit must be a single one bit no higher than 0x100000: bit 20 (0x100000) gives register 0 and
    // bit 0 (1) gives register 20.
    return 20 - std::countr_zero(bit);
}

void setKsnCounter(std::uint8_t* ksn10, std::uint32_t counter) noexcept {
    // Keeps the top three bits of byte 7 and replaces the 21 counter bits; counter 0x12345 gives
    // low bits 0x01 in byte 7, 0x23 in byte 8 and 0x45 in byte 9, and bits above 20 are dropped.
    ksn10[7] = static_cast<std::uint8_t>((ksn10[7] & 0xE0) | ((counter >> 16) & 0x1F));
    ksn10[8] = static_cast<std::uint8_t>(counter >> 8);
    ksn10[9] = static_cast<std::uint8_t>(counter);
}

// Non-reversible key generation: the new key from key K and the 8-byte crypto register R1.
void nonReversibleKeyGeneration(const std::uint8_t* key16, const std::uint8_t* r1,
                                std::uint8_t* out16) noexcept {
    // key16 is read only here and r1 only before the final copies, so out16 may be the same buffer
    // as either input.
    Key16 k(key16);
    Half8 r2;
    // R2 = DES-E(K left, R1 xor K right) xor K right.
    for (int i = 0; i < 8; ++i)
        r2[i] = r1[i] ^ k[8 + i];
    desEncryptBlock(r2.span(), k.span().first<8>());
    xorBytes(r2.data(), k.data() + 8, 8);
    // K' = K xor C0C0C0C000000000C0C0C0C000000000; R1' likewise under K'.
    xorBytes(k.data(), kKeyMask, 16);
    Half8 r1p;
    for (int i = 0; i < 8; ++i)
        r1p[i] = r1[i] ^ k[8 + i];
    desEncryptBlock(r1p.span(), k.span().first<8>());
    xorBytes(r1p.data(), k.data() + 8, 8);
    std::memcpy(out16, r1p.data(), 8);
    std::memcpy(out16 + 8, r2.data(), 8);
}

// Applies the variant of a selector to key in place (selector 0 with the one-way step).
void applyVariant(std::uint8_t* key16, int selector) noexcept {
    switch (selector) {
    // The data variant is the only one with a one-way step: both halves are TDES-encrypted under
    // the complemented key.
    case static_cast<int>(KeyVariant::Data): {
        key16[5] ^= 0xFF;
        key16[13] ^= 0xFF;
        Key16 v(key16); // V as it stood before either half is replaced
        tdesEncryptBlock(DesBlock(key16, 8), v.span());
        tdesEncryptBlock(DesBlock(key16 + 8, 8), v.span());
        break;
    }
    case static_cast<int>(KeyVariant::Pin):
        key16[7] ^= 0xFF;
        key16[15] ^= 0xFF;
        break;
    case static_cast<int>(KeyVariant::Mac):
        key16[6] ^= 0xFF;
        key16[14] ^= 0xFF;
        break;
    // Any other selector, such as the -1 deriveTransactionKey passes for prefixes it discards,
    // leaves the key unchanged.
    default:
        break;
    }
}

// Generate future keys: registers of the bits of S downwards from the key of register c.
void generateFutureKeys(DukptState& state, std::uint32_t shift, int current) noexcept {
    // The copy matters when current is 20: the last shift, 1, targets register 20 itself, so
    // without it the final generation would read a key already replaced.
    Key16 base(state.registers[current].key); // register c as it stood at the start
    std::uint8_t r1[8];
    while (shift != 0) {
        // R1 is the rightmost 8 bytes of the KSN register, whose counter is the current one, with
        // the target bit ORed into its counter bits (r1 bytes 5..7 are KSN bytes 7..9).
        std::memcpy(r1, state.ksnRegister + 2, 8);
        r1[5] |= static_cast<std::uint8_t>(shift >> 16);
        r1[6] |= static_cast<std::uint8_t>(shift >> 8);
        r1[7] |= static_cast<std::uint8_t>(shift);
        FutureKeyRegister& target = state.registers[registerOfBit(shift)];
        nonReversibleKeyGeneration(base.data(), r1, target.key);
        // Stored so that registerValid can later tell a generated register from an erased or
        // damaged one.
        target.lrc = lrc(target.key);
        shift >>= 1;
    }
}

// Runs before any key work, so a refused counter leaves the output untouched.
DataKeyResult checkCounter(std::uint32_t counter) noexcept {
    if (counter == 0)
        return DataKeyResult::CounterZero;
    if (countOneBits(counter) > kMaxCounterOneBits)
        return DataKeyResult::TooManyOneBits;
    return DataKeyResult::Ok;
}

} // namespace

const char* dataKeyResultMessage(DataKeyResult result) noexcept {
    switch (result) {
    case DataKeyResult::Ok:
        return "";
    case DataKeyResult::CounterZero:
        return "KSN counter is 0: it names no transaction key";
    case DataKeyResult::TooManyOneBits:
        return "KSN counter has more than 10 one bits: no reader uses it";
    case DataKeyResult::Failed:
        return "DUKPT key request failed";
    }
    return "DUKPT derivation failed";
}

DukptState::DukptState() noexcept
    : keyType(DukptKeyType::TdesData), encryptionCounter(0), registers{}, ksnRegister{} {}

DukptState::~DukptState() {
    wipe();
}

void DukptState::wipe() noexcept {
    secureWipe(registers, sizeof registers);
    secureWipe(ksnRegister, sizeof ksnRegister);
    encryptionCounter = 0;
    keyType = DukptKeyType::TdesData;
    secureWipe(this, sizeof *this);
}

// KSN bytes 7..9 of E1 23 45 give counter 0x012345, since only the low five bits of byte 7 count.
std::uint32_t ksnCounter(const std::uint8_t* ksn10) noexcept {
    return (std::uint32_t{ksn10[7]} & 0x1F) << 16 | std::uint32_t{ksn10[8]} << 8 | ksn10[9];
}

void initialKsn(const std::uint8_t* ksn10, std::uint8_t* out10) noexcept {
    // The copy is skipped when both pointers are the same buffer, since memcpy may not be given
    // overlapping ranges.
    if (out10 != ksn10)
        std::memcpy(out10, ksn10, kKsnSize);
    setKsnCounter(out10, 0);
}

int countOneBits(std::uint32_t value) noexcept {
    return std::popcount(value);
}

std::uint8_t lrc(const std::uint8_t* key16) noexcept {
    std::uint8_t x = 0;
    for (int i = 0; i < 16; ++i)
        x ^= key16[i];
    return x;
}

void eraseRegister(FutureKeyRegister& reg) noexcept {
    secureWipe(reg.key, sizeof reg.key);
    // A zeroed key has LRC 0, so 0xFF makes registerValid fail for an erased register.
    reg.lrc = 0xFF;
}

bool registerValid(const FutureKeyRegister& reg) noexcept {
    return reg.lrc == lrc(reg.key);
}

bool deriveInitialKey(const std::uint8_t* bdk16, const std::uint8_t* ksn10, int keyForm,
                      std::uint8_t* out) noexcept {
    // Refused before anything is written to out.
    if (keyForm != 2 && keyForm != 3)
        return false;
    std::uint8_t ksn8[10];
    initialKsn(ksn10, ksn8);
    Half8 left(ksn8);
    // The left half is the counter-cleared KSN prefix encrypted under the BDK; the right half, for
    // key form 3, is the same block encrypted under the BDK XORed with kKeyMask.
    tdesEncryptBlock(left.span(), TdesKey(bdk16, 16));
    std::memcpy(out, left.data(), 8);
    if (keyForm == 3) {
        Key16 masked(bdk16);
        xorBytes(masked.data(), kKeyMask, 16);
        Half8 right(ksn8);
        tdesEncryptBlock(right.span(), masked.span());
        std::memcpy(out + 8, right.data(), 8);
    }
    return true;
}

void loadInitialKey(DukptState& state, DukptKeyType keyType, const std::uint8_t* ipek16,
                    const std::uint8_t* initialKsn10) noexcept {
    state.keyType = keyType;
    secureWipe(state.registers, sizeof state.registers);
    // Register 20 briefly holds the IPEK because generateFutureKeys reads it as its base.
    std::memcpy(state.registers[20].key, ipek16, 16);
    state.registers[20].lrc = lrc(ipek16);
    state.encryptionCounter = 0;
    initialKsn(initialKsn10, state.ksnRegister);
    // Afterwards register i holds the key for counter 1 << (20 - i); register 20 is overwritten
    // last, from the IPEK copy.
    generateFutureKeys(state, 0x100000, 20);
    state.encryptionCounter = 1;
    setKsnCounter(state.ksnRegister, 1);
}

RequestResult requestKey(DukptState& state, std::uint32_t counter, int variantSelector,
                         std::uint8_t* keyOut16, std::uint8_t* ksnOut10) noexcept {
    if (state.encryptionCounter > 0x200000)
        return RequestResult::Exhausted;
    if (counter == 0 || counter > kKsnCounterMask)
        return RequestResult::BadCounter;
    // The lowest set bit of counter; for example 0x0C gives 0x04, register 18.
    const std::uint32_t shift = counter & (~counter + 1); // the bit of N
    const int r = registerOfBit(shift);
    // The variant is applied to this copy, so the register keeps its plain key.
    Key16 key(state.registers[r].key);
    if (!registerValid(state.registers[r]))
        return RequestResult::RegisterInvalid; // no key delivered, state unchanged
    // The state takes the requested counter as given, not the previous counter plus one.
    state.encryptionCounter = counter;
    setKsnCounter(state.ksnRegister, counter);
    applyVariant(key.data(), variantSelector);
    if (keyOut16 != nullptr)
        std::memcpy(keyOut16, key.data(), 16);
    if (ksnOut10 != nullptr)
        std::memcpy(ksnOut10, state.ksnRegister, kKsnSize);
    // New key step.
    if (countOneBits(state.encryptionCounter & kKsnCounterMask) >= kMaxCounterOneBits) {
        eraseRegister(state.registers[r]);
        state.encryptionCounter += shift;
    } else {
        // Otherwise register r's key fills the registers of every lower bit before it is erased;
        // counter 0x04 fills registers 19 and 20 and the counter becomes 5.
        generateFutureKeys(state, shift >> 1, r);
        eraseRegister(state.registers[r]);
        state.encryptionCounter += 1;
    }
    // The mask keeps the KSN register to the 21 counter bits even when the counter reaches
    // 0x200000.
    setKsnCounter(state.ksnRegister, state.encryptionCounter & kKsnCounterMask);
    return RequestResult::Delivered;
}

DataKeyResult deriveTransactionKey(const std::uint8_t* bdk16, const std::uint8_t* ksn10,
                                   int variantSelector, DukptKeyType keyType,
                                   std::uint8_t* out16) noexcept {
    const std::uint32_t target = ksnCounter(ksn10);
    if (const DataKeyResult check = checkCounter(target); check != DataKeyResult::Ok)
        return check;
    std::uint8_t ksn[10];
    initialKsn(ksn10, ksn);
    DukptState state;
    {
        Key16 ipek;
        // Key form 3 is fixed here, so deriveInitialKey cannot refuse it and its result is not
        // checked.
        deriveInitialKey(bdk16, ksn, 3, ipek.data());
        loadInitialKey(state, keyType, ipek.data(), ksn);
    }
    // Walk the prefixes of the counter from bit 20 down. The keys of the earlier prefixes
    // are discarded, so they are requested without a variant (the variant never changes
    // the state); the last one carries the requested variant.
    Key16 key;
    std::uint32_t prefix = 0;
    // For target 0x0C the requests are 0x08, which generates register 18 from counter 0x0C, and
    // then 0x0C, which delivers that register.
    for (std::uint32_t bit = 0x100000; bit != 0; bit >>= 1) {
        if (!(target & bit))
            continue;
        prefix |= bit;
        const bool last = prefix == target;
        const RequestResult result =
            requestKey(state, prefix, last ? variantSelector : -1, key.data(), nullptr);
        if (result != RequestResult::Delivered)
            return DataKeyResult::Failed;
        if (last)
            break;
    }
    // Reached only after the last prefix, equal to target, was delivered.
    std::memcpy(out16, key.data(), 16);
    return DataKeyResult::Ok;
}

DataKeyResult deriveDataKey(const std::uint8_t* bdk16, const std::uint8_t* ksn10,
                            DukptKeyType keyType, std::uint8_t* out16) noexcept {
    return deriveTransactionKey(bdk16, ksn10, static_cast<int>(KeyVariant::Data), keyType, out16);
}

DataKeyResult deriveDataKeyDirect(const std::uint8_t* bdk16, const std::uint8_t* ksn10,
                                  int variantSelector, std::uint8_t* out16) noexcept {
    const std::uint32_t target = ksnCounter(ksn10);
    if (const DataKeyResult check = checkCounter(target); check != DataKeyResult::Ok)
        return check;
    std::uint8_t ksn[10];
    initialKsn(ksn10, ksn);
    // key starts as the IPEK and becomes the key of each longer prefix of the counter.
    Key16 key;
    deriveInitialKey(bdk16, ksn, 3, key.data());
    Key16 next;
    std::uint32_t a = 0;
    for (std::uint32_t bit = 0x100000; bit != 0; bit >>= 1) {
        if (!(target & bit))
            continue;
        a |= bit;
        setKsnCounter(ksn, a);
        // Uses the rightmost 8 bytes of the KSN carrying prefix a as R1; with target 0x0C this
        // runs for 0x08 and then 0x0C, the same generations the replay performs.
        nonReversibleKeyGeneration(key.data(), ksn + 2, next.data());
        key = next;
    }
    // The variant is applied once, to the final key only.
    applyVariant(key.data(), variantSelector);
    std::memcpy(out16, key.data(), 16);
    return DataKeyResult::Ok;
}

} // namespace korvane::crypto
