// DUKPT (ANSI X9.24-1, double-length TDES keys): initial key derivation, the
// emulated originating device (future key registers, request key) and the data key for a
// reader's KSN, derived by replaying the device's key registers. Every key state and
// temporary key is wiped before the function that used it returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::crypto {

inline constexpr std::size_t kBdkSize = 16;
inline constexpr std::size_t kKsnSize = 10;
inline constexpr std::size_t kDukptKeySize = 16;
inline constexpr int kFutureKeyRegisterCount = 21;
inline constexpr std::uint32_t kKsnCounterMask = 0x1FFFFF; // 21 counter bits
inline constexpr int kMaxCounterOneBits = 10;

// Recorded in the state; the derivation is the same for both.
enum class DukptKeyType : std::uint8_t {
    TdesData = 1, // DataEncryptionAlgorithm 2 ("3DEA")
    AesData = 2,  // DataEncryptionAlgorithm 3 ("AES")
};

// Variant selectors of requestKey (any other int: no variant).
enum class KeyVariant : int {
    Data = 0, // bytes 5 and 13 complemented, then the one-way step
    Pin = 1,  // bytes 7 and 15
    Mac = 2,  // bytes 6 and 14
};

// Results of requestKey.
enum class RequestResult : int {
    Delivered = 1,        // key and KSN written, state advanced
    Exhausted = -7,       // state counter above 0x200000: nothing written, state unchanged
    RegisterInvalid = -8, // register of N fails its LRC: nothing written, state unchanged
    BadCounter = -9,      // N is 0 or above 0x1FFFFF: nothing written, state unchanged
};

// Results of deriveDataKey / deriveTransactionKey / deriveDataKeyDirect.
enum class DataKeyResult : int {
    Ok = 0,
    CounterZero = 1,    // the KSN's counter is 0: it names no transaction key
    TooManyOneBits = 2, // the counter has more than 10 one bits: no reader uses it
    Failed = 3,         // a request in the walk failed (cannot happen; reported, not asserted)
};

// One-line English text for a result ("" for Ok), e.g. "KSN counter is 0".
const char* dataKeyResultMessage(DataKeyResult result) noexcept;

// One future key register: bytes 0..15 a key, byte 16 its LRC.
struct FutureKeyRegister {
    std::uint8_t key[16];
    std::uint8_t lrc;
};

// The emulated originating device. Zeroed when constructed; wipes itself when destroyed.
// Fields are public so tests can inspect and damage them.
struct DukptState {
    DukptState() noexcept;
    ~DukptState();
    DukptState(const DukptState&) = delete;
    DukptState& operator=(const DukptState&) = delete;
    // Zeroes every field now.
    void wipe() noexcept;

    DukptKeyType keyType;
    std::uint32_t encryptionCounter;
    FutureKeyRegister registers[kFutureKeyRegisterCount]; // register i: counter bit 20 - i
    std::uint8_t ksnRegister[kKsnSize];
};

// ---- Small helpers ----
// The 21-bit counter of a KSN: (ksn[7] & 0x1F) << 16 | ksn[8] << 8 | ksn[9].
std::uint32_t ksnCounter(const std::uint8_t* ksn10) noexcept;
// out10 = ksn10 with the 21 counter bits cleared (out10 may equal ksn10).
void initialKsn(const std::uint8_t* ksn10, std::uint8_t* out10) noexcept;
// Number of one bits of value.
int countOneBits(std::uint32_t value) noexcept;
// XOR of the 16 key bytes.
std::uint8_t lrc(const std::uint8_t* key16) noexcept;
// Sets a register's key bytes to 0 and its LRC to 0xFF (invalid).
void eraseRegister(FutureKeyRegister& reg) noexcept;
// True when the register's stored LRC equals the XOR of its key bytes.
bool registerValid(const FutureKeyRegister& reg) noexcept;

// ---- X9.24-1 operations ----
// Key form 3: writes the 16-byte IPEK to out; key form 2: writes only its left 8 bytes;
// any other form writes nothing and returns false. The KSN's counter bits are ignored.
bool deriveInitialKey(const std::uint8_t* bdk16, const std::uint8_t* ksn10, int keyForm,
                      std::uint8_t* out) noexcept;

// Prepares state from the IPEK and the initial KSN (its counter bits are ignored): 21 future
// keys generated, counter 1. Always succeeds.
void loadInitialKey(DukptState& state, DukptKeyType keyType, const std::uint8_t* ipek16,
                    const std::uint8_t* initialKsn10) noexcept;

// Requests the key for counter value N with the variant selector (see KeyVariant; others:
// none). On Delivered writes the 16-byte variant key to keyOut and the 10-byte KSN carrying
// N to ksnOut (either may be null) and advances the state; otherwise writes nothing.
RequestResult requestKey(DukptState& state, std::uint32_t counter, int variantSelector,
                         std::uint8_t* keyOut16, std::uint8_t* ksnOut10) noexcept;

// The 16-byte data key (data variant with the one-way step) for a reader's KSN, by loading
// the IPEK and replaying the requests for the prefixes of the counter.
// Refuses a counter of 0 or with more than 10 one bits (writes nothing). This is the
// operation the pages call.
DataKeyResult deriveDataKey(const std::uint8_t* bdk16, const std::uint8_t* ksn10,
                            DukptKeyType keyType, std::uint8_t* out16) noexcept;

// The same walk with any variant selector for the delivered key (Data gives deriveDataKey).
DataKeyResult deriveTransactionKey(const std::uint8_t* bdk16, const std::uint8_t* ksn10,
                                   int variantSelector, DukptKeyType keyType,
                                   std::uint8_t* out16) noexcept;

// The direct host-side form with the same refusals, for tests and
// benchmarks: one key generation per one bit of the counter.
DataKeyResult deriveDataKeyDirect(const std::uint8_t* bdk16, const std::uint8_t* ksn10,
                                  int variantSelector, std::uint8_t* out16) noexcept;

} // namespace korvane::crypto
