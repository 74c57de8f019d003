/*
 * Checks the DUKPT key derivations against published transaction keys and against each other, then
 * drives an emulated device state through loading and key requests. Host-side calls take a 16-byte
 * base derivation key and a 10-byte KSN. The helper replayed goes through deriveTransactionKey and
 * the helper direct goes through deriveDataKeyDirect, and the two must agree for every selector
 * and counter shape tried. Device tests call loadInitialKey once and then requestKey per counter.
 * They check the future key registers, their LRC, how the counter advances, and the refusals,
 * which must leave output buffers and state untouched. The 0xEE fills mark bytes that a call must
 * not write.
 */
#include "Dukpt.h"
#include "Des.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

namespace {

// The base derivation key shared by every known-answer and device test here.
constexpr const char* kBdk = "0123456789ABCDEFFEDCBA9876543210";
// The initial key that kBdk yields for the KSN FFFF9876543210E00000 with form 3; form 2 yields
// only its first 16 hex digits.
constexpr const char* kIpek = "6AC292FAA1315B4D858AB3A3D7D5933A";

// ANSI X9.24-1 (2009) Annex A test data for BDK 0123456789ABCDEFFEDCBA9876543210, initial
// KSN FFFF9876543210E00000: keys for the first transactions. current = the transaction key
// before any variant; pin, mac = PIN and MAC (request) variants; data = data (request)
// variant with the one-way step.
struct AnnexVector {
    // Each field is hex text: 20 digits for the KSN and 32 for each key, decoded with hex() inside
    // the tests.
    const char* ksn;
    const char* current;
    const char* pin;
    const char* mac;
    const char* data;
};

// Counters 1 to 5. The pin and mac columns each differ from current in two bytes, which
// SelectorsComplementExactlyTheirBytes checks as whole-byte complements on the device side.
const AnnexVector kAnnex[] = {
    {"FFFF9876543210E00001", "042666B49184CFA368DE9628D0397BC9", "042666B49184CF5C68DE9628D0397B36",
     "042666B4918430A368DE9628D03984C9", "448D3F076D8304036A55A3D7E0055A78"},
    {"FFFF9876543210E00002", "C46551CEF9FD24B0AA9AD834130D3BC7", "C46551CEF9FD244FAA9AD834130D3B38",
     "C46551CEF9FDDBB0AA9AD834130DC4C7", "F1BE73B36135C5C26CF937D50ABBE5AF"},
    {"FFFF9876543210E00003", "0DF3D9422ACA56E547676D07AD6BADFA", "0DF3D9422ACA561A47676D07AD6BAD05",
     "0DF3D9422ACAA9E547676D07AD6B52FA", "EEEEF522C67239E4A2A65FEBF4C511F4"},
    {"FFFF9876543210E00004", "279C0F6AEED0BE652B2C733E1383AE91", "279C0F6AEED0BE9A2B2C733E1383AE6E",
     "279C0F6AEED041652B2C733E13835191", "BCF2610997C3AC3C5F13AE965A1B773B"},
    {"FFFF9876543210E00005", "5F8DC6D2C845C125508DDC048093B83F", "5F8DC6D2C845C1DA508DDC048093B8C0",
     "5F8DC6D2C8453E25508DDC048093473F", "F3054D8B7471284BDB4EE18AFC3B091B"},
};

// Data (request) keys for the counters 6 to 0x15 of the same device.
struct DataVector {
    const char* ksn;
    const char* data;
};
// Only the data variant is listed, so these entries are checked through deriveDataKey alone, for
// counters 6 to 21 decimal.
const DataVector kAnnexData[] = {
    {"FFFF9876543210E00006", "BAF444BBC5D02752D6CEC9C51226AF53"},
    {"FFFF9876543210E00007", "E613858B288B6ACAA7AE454931B21C56"},
    {"FFFF9876543210E00008", "C39B2778B058AC376FB18DC906F75CBA"},
    {"FFFF9876543210E00009", "BC6612B3A4FAB5B165AC928BBD9DB6F0"},
    {"FFFF9876543210E0000A", "BC9C848366B1F9997656DD8004C5C43B"},
    {"FFFF9876543210E0000B", "0D790AC0C7E16699F235293F546D29CD"},
    {"FFFF9876543210E0000C", "D57E353ABF3F0CB0B951B5D8820AD741"},
    {"FFFF9876543210E0000D", "ACAEAA2E23F9900552C2132890CE5390"},
    {"FFFF9876543210E0000E", "F42D46659549ED0ADADF6AB332815A7B"},
    {"FFFF9876543210E0000F", "F331F347ADD182B7CDC5208F62CA1233"},
    {"FFFF9876543210E00010", "82D613B1742B19C55F653616A47DF1A0"},
    {"FFFF9876543210E00011", "5090137BD2EE830588765B84F7DA9F91"},
    {"FFFF9876543210E00012", "91E5A8B18169A9532DF547D6AFE6087C"},
    {"FFFF9876543210E00013", "44893E3434ABDD6A817CE2841825E1FD"},
    {"FFFF9876543210E00014", "E0D4C7B3EA32A8F108A83C1844ED6FD8"},
    {"FFFF9876543210E00015", "D9AE3E62F5E3CA2C357E37F500D9F314"},
};

// A later published transaction: counter 0x0FF800 (nine one bits, bits 19 to 11).
constexpr const char* kKsnFf800 = "FFFF9876543210EFF800";
// Only the key with no variant is stored; the PIN variant for this counter is written inline in
// AnnexKeyForCounter0FF800.
constexpr const char* kCurrentFf800 = "F9CDFEBF4F5B1D9EB3EC12454527E176";

// With this selector every derivation route returns the transaction key with no variant applied,
// matching the current column.
constexpr int kNoVariant = 3; // any selector other than 0, 1, 2

// Replaces the 21-bit counter at the end of a 10-byte KSN. The low 5 bits of byte 7 take counter
// bits 20 to 16, bytes 8 and 9 take bits 15 to 0, and the top 3 bits of byte 7 stay as in base.
// Example: base ...E00000 with c = 0x0FF800 gives byte 7 = 0xE0 | 0x0F = 0xEF, byte 8 = 0xF8 and
// byte 9 = 0x00, that is ...EFF800. Counter bits above bit 20 are dropped.
std::vector<std::uint8_t> ksnWithCounter(const std::vector<std::uint8_t>& base, std::uint32_t c) {
    std::vector<std::uint8_t> k = base;
    k[7] = static_cast<std::uint8_t>((k[7] & 0xE0) | ((c >> 16) & 0x1F));
    k[8] = static_cast<std::uint8_t>(c >> 8);
    k[9] = static_cast<std::uint8_t>(c);
    return k;
}

// Derives through deriveTransactionKey; the defaults select the data variant for the TDES key
// type. The Ok check is non-fatal, so the caller's comparison still runs and reports the mismatch.
std::string replayed(const std::vector<std::uint8_t>& bdk, const std::vector<std::uint8_t>& ksn,
                     int selector = 0, DukptKeyType type = DukptKeyType::TdesData) {
    std::uint8_t out[16];
    const DataKeyResult r = deriveTransactionKey(bdk.data(), ksn.data(), selector, type, out);
    EXPECT_EQ(r, DataKeyResult::Ok);
    return toHex(out, 16);
}

// The same as replayed but through deriveDataKeyDirect, which takes no key type; the tests treat
// agreement of the two routes as their main cross-check.
std::string direct(const std::vector<std::uint8_t>& bdk, const std::vector<std::uint8_t>& ksn,
                   int selector = 0) {
    std::uint8_t out[16];
    const DataKeyResult r = deriveDataKeyDirect(bdk.data(), ksn.data(), selector, out);
    EXPECT_EQ(r, DataKeyResult::Ok);
    return toHex(out, 16);
}

// Sets random bit positions 0 to 20 until exactly ones bits are set. Picking a bit that is already
// set just loops again, so ones must stay between 0 and 21 or the loop never ends; callers pass 1
// to 10.
std::uint32_t randomCounter(int ones) {
    std::uint32_t c = 0;
    while (countOneBits(c) < ones)
        c |= std::uint32_t{1} << (rng()() % 21);
    return c;
}

} // namespace

// ---- Helpers ----

TEST(DukptHelpers, CounterOfKsnAndInitialKsn) {
    // The counter is the low 21 bits: byte 7 = 0xEF gives 0x0F, and bytes 8 and 9 give 0xF805.
    const auto ksn = hex("FFFF9876543210EFF805");
    EXPECT_EQ(ksnCounter(ksn.data()), 0x0FF805u);
    std::uint8_t init[10];
    // initialKsn zeroes only the counter bits, so the top bits of byte 7 (0xE0) survive.
    initialKsn(ksn.data(), init);
    EXPECT_EQ(toHex(init, 10), "FFFF9876543210E00000");
    // With all 24 low bits set, only 21 count, giving 0x1FFFFF.
    EXPECT_EQ(ksnCounter(hex("00000000000000FFFFFF").data()), 0x1FFFFFu);
    auto same = ksn;
    // The same buffer as source and destination must also work.
    initialKsn(same.data(), same.data());
    EXPECT_EQ(toHex(same), "FFFF9876543210E00000");
}

TEST(DukptHelpers, OneBitsAndLrc) {
    EXPECT_EQ(countOneBits(0), 0);
    // 0x1FF800 is bits 20 down to 11, ten bits.
    EXPECT_EQ(countOneBits(0x1FF800), 10);
    EXPECT_EQ(countOneBits(0x1FFFFF), 21);
    // The expected 0x01 matches the XOR of all 16 bytes: the eight single-bit bytes give 0xFF, the
    // FF byte cancels it, and the final 01 remains.
    const auto key = hex("0102040810204080FF00000000000001");
    EXPECT_EQ(lrc(key.data()), 0x01);
    FutureKeyRegister reg{};
    std::memcpy(reg.key, key.data(), 16);
    reg.lrc = 0x01;
    EXPECT_TRUE(registerValid(reg));
    // Changing a key bit without updating lrc must make the register invalid.
    reg.key[3] ^= 1;
    EXPECT_FALSE(registerValid(reg));
    // Erasing zeroes the key and sets lrc to 0xFF, a value that does not match the zero key.
    eraseRegister(reg);
    EXPECT_EQ(toHex(reg.key, 16), std::string(32, '0'));
    EXPECT_EQ(reg.lrc, 0xFF);
    EXPECT_FALSE(registerValid(reg)); // an erased register is invalid
}

// ---- Initial key ----

TEST(DukptInitialKey, PublishedIpekForm3AndLeftHalfForm2) {
    const auto bdk = hex(kBdk);
    const auto ksn = hex("FFFF9876543210E00000");
    std::uint8_t ipek[16];
    // Form 3 writes all 16 bytes of the initial key.
    ASSERT_TRUE(deriveInitialKey(bdk.data(), ksn.data(), 3, ipek));
    EXPECT_EQ(toHex(ipek, 16), kIpek);
    std::uint8_t left[16];
    // The 0xEE fill shows that form 2 writes only the first 8 bytes and leaves the rest alone.
    std::memset(left, 0xEE, 16);
    ASSERT_TRUE(deriveInitialKey(bdk.data(), ksn.data(), 2, left));
    EXPECT_EQ(toHex(left, 16), std::string(kIpek).substr(0, 16) + std::string(16, 'E'));
}

TEST(DukptInitialKey, OtherFormsFailAndWriteNothing) {
    const auto bdk = hex(kBdk);
    const auto ksn = hex("FFFF9876543210E00000");
    // Forms other than 2 and 3, negatives included, return false and must not touch out.
    for (int form : {0, 1, 4, -3, 100}) {
        std::uint8_t out[16];
        std::memset(out, 0xEE, 16);
        EXPECT_FALSE(deriveInitialKey(bdk.data(), ksn.data(), form, out));
        EXPECT_EQ(toHex(out, 16), std::string(32, 'E'));
    }
}

// Counter bits, even all 21 set, have no effect on the initial key.
TEST(DukptInitialKey, IgnoresCounterBits) {
    const auto bdk = hex(kBdk);
    for (const char* k : {"FFFF9876543210E00001", "FFFF9876543210FFFFFF", "FFFF9876543210E12345"}) {
        std::uint8_t ipek[16];
        ASSERT_TRUE(deriveInitialKey(bdk.data(), hex(k).data(), 3, ipek));
        EXPECT_EQ(toHex(ipek, 16), kIpek) << k;
    }
}

// ---- Published transaction keys ----

TEST(DukptKnownAnswer, AnnexKeysForEveryVariant) {
    const auto bdk = hex(kBdk);
    // Each entry is checked by three routes: deriveDataKey for the data key, and replayed and
    // direct for all four selectors.
    for (const AnnexVector& v : kAnnex) {
        SCOPED_TRACE(v.ksn);
        const auto ksn = hex(v.ksn);
        std::uint8_t key[16];
        ASSERT_EQ(deriveDataKey(bdk.data(), ksn.data(), DukptKeyType::TdesData, key),
                  DataKeyResult::Ok);
        EXPECT_EQ(toHex(key, 16), v.data);
        EXPECT_EQ(replayed(bdk, ksn, 0), v.data);
        EXPECT_EQ(replayed(bdk, ksn, 1), v.pin);
        EXPECT_EQ(replayed(bdk, ksn, 2), v.mac);
        EXPECT_EQ(replayed(bdk, ksn, kNoVariant), v.current);
        EXPECT_EQ(direct(bdk, ksn, 0), v.data);
        EXPECT_EQ(direct(bdk, ksn, 1), v.pin);
        EXPECT_EQ(direct(bdk, ksn, 2), v.mac);
        EXPECT_EQ(direct(bdk, ksn, kNoVariant), v.current);
    }
}

TEST(DukptKnownAnswer, AnnexDataKeysUpToCounter21) {
    const auto bdk = hex(kBdk);
    for (const DataVector& v : kAnnexData) {
        SCOPED_TRACE(v.ksn);
        std::uint8_t key[16];
        ASSERT_EQ(deriveDataKey(bdk.data(), hex(v.ksn).data(), DukptKeyType::TdesData, key),
                  DataKeyResult::Ok);
        EXPECT_EQ(toHex(key, 16), v.data);
    }
}

// 0x0FF800 has nine one bits. Its data key has no published value here, so it is checked only by
// agreement of the two routes.
TEST(DukptKnownAnswer, AnnexKeyForCounter0FF800) {
    const auto bdk = hex(kBdk);
    const auto ksn = hex(kKsnFf800);
    EXPECT_EQ(replayed(bdk, ksn, kNoVariant), kCurrentFf800);
    EXPECT_EQ(replayed(bdk, ksn, 1), "F9CDFEBF4F5B1D61B3EC12454527E189");
    EXPECT_EQ(replayed(bdk, ksn, 0), direct(bdk, ksn, 0));
}

// ---- The replayed walk equals the direct form ----

TEST(DukptReplay, EqualsDirectFormForEveryNamedCounterShape) {
    const auto bdk = hex(kBdk);
    const auto base = hex("FFFF9876543210E00000");
    // The last entry keeps the alternating bits within bits 20 to 11: 0x155555 & 0x1FF800 =
    // 0x155000, five one bits.
    std::vector<std::uint32_t> counters = {
        0x000001, // counter 1
        0x100000, // bit 20 alone: a single request after loading
        0x1FF800, // bits 20 down to 11: ten one bits, the last usable counter
        0x0FF800, // bits 19 down to 11
        0x000105, // the Part's example: requests for 0x100, 0x104, 0x105
        0x0003FF, // ten lowest bits
        0x155400, // alternating bits, ten of them
        0x000002, 0x000003, 0x1FFFFF & 0x155555 & 0x1FF800,
    };
    // Adds the 21 single-bit counters, 0x1 through 0x100000.
    for (std::uint32_t bit = 1; bit <= 0x100000; bit <<= 1)
        counters.push_back(bit); // every single bit
    // Every run of ten consecutive one bits, and of 1 to 10 bits from bit 20 down.
    for (int low = 0; low + 10 <= 21; ++low)
        counters.push_back(0x3FFu << low);
    // Prefixes from bit 20 down: n = 1 gives 0x100000 and n = 10 gives 0x1FF800.
    for (int n = 1; n <= 10; ++n)
        counters.push_back((0x1FFFFFu >> (21 - n)) << (21 - n));
    // The guards keep every listed counter within 1 to 10 one bits, so a bad list entry fails
    // loudly instead of quietly testing a refusal.
    for (std::uint32_t c : counters) {
        ASSERT_GE(countOneBits(c), 1);
        ASSERT_LE(countOneBits(c), 10) << std::hex << c;
        const auto ksn = ksnWithCounter(base, c);
        SCOPED_TRACE(toHex(ksn));
        for (int selector : {0, 1, 2, kNoVariant})
            EXPECT_EQ(replayed(bdk, ksn, selector), direct(bdk, ksn, selector));
    }
}

TEST(DukptReplay, EqualsDirectFormForRandomBdkAndKsn) {
    SCOPED_TRACE("random seed 0x4B6F7276616E65 (TestUtil.h)");
    // ones cycles from 1 to 10. Odd rounds pass AesData and even rounds TdesData to the replayed
    // route, while direct takes no type, so this also shows the type does not change the key.
    for (int i = 0; i < 300; ++i) {
        const auto bdk = randomBytes(16);
        // Only the counter is overwritten; the random upper 59 bits of the KSN stay.
        const auto ksn = ksnWithCounter(randomBytes(10), randomCounter(1 + i % 10));
        SCOPED_TRACE(toHex(bdk) + " " + toHex(ksn));
        EXPECT_EQ(replayed(bdk, ksn, 0, i % 2 ? DukptKeyType::AesData : DukptKeyType::TdesData),
                  direct(bdk, ksn, 0));
    }
}

TEST(DukptReplay, KeyTypeDoesNotChangeTheKey) {
    const auto bdk = hex(kBdk);
    for (std::uint32_t c : {0x000001u, 0x1FF800u, 0x012345u}) {
        const auto ksn = ksnWithCounter(hex("FFFF9876543210E00000"), c);
        std::uint8_t a[16], b[16];
        ASSERT_EQ(deriveDataKey(bdk.data(), ksn.data(), DukptKeyType::TdesData, a),
                  DataKeyResult::Ok);
        ASSERT_EQ(deriveDataKey(bdk.data(), ksn.data(), DukptKeyType::AesData, b),
                  DataKeyResult::Ok);
        EXPECT_EQ(toHex(a, 16), toHex(b, 16));
    }
}

TEST(DukptReplay, RefusesCounterZeroAndMoreThanTenOneBits) {
    const auto bdk = hex(kBdk);
    struct Case {
        std::uint32_t counter;
        DataKeyResult expected;
    };
    // 0x1FFC00 is bits 20 to 10 and 0x0007FF is bits 10 to 0, eleven one bits each; 0x1FFFFF has
    // 21.
    for (const Case& c :
         {Case{0, DataKeyResult::CounterZero}, Case{0x1FFC00, DataKeyResult::TooManyOneBits},
          Case{0x0007FF, DataKeyResult::TooManyOneBits},
          Case{0x1FFFFF, DataKeyResult::TooManyOneBits}}) {
        const auto ksn = ksnWithCounter(hex("FFFF9876543210E00000"), c.counter);
        std::uint8_t out[16];
        // The one fill is checked after all three calls, so none of the routes may write on
        // refusal.
        std::memset(out, 0xEE, 16);
        EXPECT_EQ(deriveDataKey(bdk.data(), ksn.data(), DukptKeyType::TdesData, out), c.expected);
        EXPECT_EQ(deriveDataKeyDirect(bdk.data(), ksn.data(), 0, out), c.expected);
        EXPECT_EQ(deriveTransactionKey(bdk.data(), ksn.data(), 1, DukptKeyType::AesData, out),
                  c.expected);
        EXPECT_EQ(toHex(out, 16), std::string(32, 'E')) << "nothing written";
    }
    // Ok maps to an empty message, each error to a nonempty one, and the two errors to different
    // text.
    EXPECT_STREQ(dataKeyResultMessage(DataKeyResult::Ok), "");
    EXPECT_STRNE(dataKeyResultMessage(DataKeyResult::CounterZero), "");
    EXPECT_STRNE(dataKeyResultMessage(DataKeyResult::TooManyOneBits),
                 dataKeyResultMessage(DataKeyResult::CounterZero));
}

// ---- The emulated device ----

TEST(DukptDevice, LoadInitialKeyFillsAllRegistersAndSetsCounterOne) {
    const auto ipek = hex(kIpek);
    DukptState state;
    // The KSN given has counter 7, yet the stored KSN starts at counter 1, so loading discards the
    // incoming counter bits.
    loadInitialKey(state, DukptKeyType::AesData, ipek.data(), hex("FFFF9876543210E00007").data());
    EXPECT_EQ(state.keyType, DukptKeyType::AesData);
    EXPECT_EQ(state.encryptionCounter, 1u);
    EXPECT_EQ(toHex(state.ksnRegister, 10), "FFFF9876543210E00001");
    for (int i = 0; i < kFutureKeyRegisterCount; ++i)
        EXPECT_TRUE(registerValid(state.registers[i])) << "register " << i;
    // Register 20 (bit 1) was overwritten by the last generated key: the current key of
    // counter 1.
    EXPECT_EQ(toHex(state.registers[20].key, 16), kAnnex[0].current);
}

TEST(DukptDevice, SingleRequestAfterLoadingForCounterOneAndBitTwenty) {
    const auto bdk = hex(kBdk);
    const auto ipek = hex(kIpek);
    const auto base = hex("FFFF9876543210E00000");
    // Both counter 1 and a lone bit 20 can be requested right after loading, without stepping
    // through lower counters.
    for (std::uint32_t c : {0x000001u, 0x100000u}) {
        DukptState state;
        loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), base.data());
        std::uint8_t key[16], ksn[10];
        ASSERT_EQ(requestKey(state, c, 0, key, ksn), RequestResult::Delivered);
        const auto expectedKsn = ksnWithCounter(base, c);
        EXPECT_EQ(toHex(ksn, 10), toHex(expectedKsn));
        EXPECT_EQ(toHex(key, 16), direct(bdk, expectedKsn, 0));
    }
}

TEST(DukptDevice, RequestErasesItsRegisterAndAdvances) {
    const auto ipek = hex(kIpek);
    DukptState state;
    loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), hex("FFFF9876543210E00000").data());
    // Null key and KSN outputs are accepted when only the state change is wanted.
    ASSERT_EQ(requestKey(state, 1, 0, nullptr, nullptr), RequestResult::Delivered);
    // The register just used is erased, hence the 0xFF lrc checked next.
    EXPECT_FALSE(registerValid(state.registers[20]));
    EXPECT_EQ(state.registers[20].lrc, 0xFF);
    EXPECT_EQ(state.encryptionCounter, 2u);
    EXPECT_EQ(toHex(state.ksnRegister, 10), "FFFF9876543210E00002");
    // Counter 2 reads register 19, then regenerates register 20 from it.
    std::uint8_t key[16];
    ASSERT_EQ(requestKey(state, 2, kNoVariant, key, nullptr), RequestResult::Delivered);
    EXPECT_EQ(toHex(key, 16), kAnnex[1].current);
    EXPECT_FALSE(registerValid(state.registers[19]));
    EXPECT_TRUE(registerValid(state.registers[20]));
    EXPECT_EQ(state.encryptionCounter, 3u);
}

TEST(DukptDevice, TenOneBitsSkipAhead) {
    // After a counter with ten one bits the device adds the counter's lowest bit instead of 1.
    const auto bdk = hex(kBdk);
    const auto base = hex("FFFF9876543210E00000");
    std::uint8_t ipek[16];
    // Derived rather than taken from kIpek; the initial key tests show the two are equal.
    deriveInitialKey(bdk.data(), base.data(), 3, ipek);
    DukptState state;
    loadInitialKey(state, DukptKeyType::TdesData, ipek, base.data());
    std::uint32_t prefix = 0;
    // Requests the ten prefixes 0x100000, 0x180000 and so on down to 0x1FF800, in that order.
    for (std::uint32_t bit = 0x100000; bit >= 0x800; bit >>= 1) {
        prefix |= bit;
        ASSERT_EQ(requestKey(state, prefix, 0, nullptr, nullptr), RequestResult::Delivered);
    }
    EXPECT_EQ(state.encryptionCounter, 0x200000u);                   // 0x1FF800 + 0x800
    // 0x200000 lies just past the 21-bit field, so the KSN shows counter 0.
    EXPECT_EQ(toHex(state.ksnRegister, 10), "FFFF9876543210E00000"); // low 21 bits
}

TEST(DukptDevice, SequentialTransactionsMatchTheDirectForm) {
    // Drive the state as a reader does: request the state's own counter each time. Every
    // delivered key equals the host's direct derivation for that counter, and counters with
    // more than ten one bits never occur.
    const auto bdk = hex(kBdk);
    const auto base = hex("FFFF9876543210E00000");
    std::uint8_t ipek[16];
    deriveInitialKey(bdk.data(), base.data(), 3, ipek);
    DukptState state;
    loadInitialKey(state, DukptKeyType::TdesData, ipek, base.data());
    // Each step checks the returned KSN counter as well as the key, so a skip-ahead that lands on
    // a wrong counter is caught at once.
    for (int t = 0; t < 1500; ++t) {
        const std::uint32_t c = state.encryptionCounter;
        ASSERT_LE(countOneBits(c), 10);
        std::uint8_t key[16], ksn[10];
        ASSERT_EQ(requestKey(state, c, 0, key, ksn), RequestResult::Delivered);
        ASSERT_EQ(ksnCounter(ksn), c);
        ASSERT_EQ(toHex(key, 16), direct(bdk, std::vector<std::uint8_t>(ksn, ksn + 10), 0))
            << "counter " << c;
    }
}

// Each selector gets a freshly loaded state, because a request erases its register and the same
// counter is refused a second time.
TEST(DukptDevice, SelectorsComplementExactlyTheirBytes) {
    const auto ipek = hex(kIpek);
    const auto base = hex("FFFF9876543210E00000");
    for (std::uint32_t c : {0x000001u, 0x100000u, 0x000400u}) {
        std::uint8_t keys[4][16];
        for (int s = 0; s < 4; ++s) {
            DukptState state;
            loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), base.data());
            ASSERT_EQ(requestKey(state, c, s == 3 ? kNoVariant : s, keys[s], nullptr),
                      RequestResult::Delivered);
        }
        const std::uint8_t* plain = keys[3];
        // Returns the byte indexes where k differs from the plain key, and requires each such byte
        // to be the full complement 0xFF of the plain byte.
        auto diffBytes = [&](const std::uint8_t* k) {
            std::vector<int> d;
            for (int i = 0; i < 16; ++i) {
                if (k[i] != plain[i]) {
                    EXPECT_EQ(k[i] ^ plain[i], 0xFF) << "byte " << i;
                    d.push_back(i);
                }
            }
            return d;
        };
        EXPECT_EQ(diffBytes(keys[1]), (std::vector<int>{7, 15})); // PIN
        EXPECT_EQ(diffBytes(keys[2]), (std::vector<int>{6, 14})); // MAC
        // Data: bytes 5 and 13, then the one-way step with V the complemented key.
        std::uint8_t v[16];
        std::memcpy(v, plain, 16);
        v[5] ^= 0xFF;
        v[13] ^= 0xFF;
        // The data key is each 8-byte half of V TDES-encrypted under V itself, in place.
        std::uint8_t expected[16];
        std::memcpy(expected, v, 16);
        tdesEncryptBlock(DesBlock(expected, 8), TdesKey(v));
        tdesEncryptBlock(DesBlock(expected + 8, 8), TdesKey(v));
        EXPECT_EQ(toHex(keys[0], 16), toHex(expected, 16));
        // Other selectors: no variant at all.
        DukptState state;
        loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), base.data());
        std::uint8_t other[16];
        // -1, like kNoVariant, must give the plain key.
        ASSERT_EQ(requestKey(state, c, -1, other, nullptr), RequestResult::Delivered);
        EXPECT_EQ(toHex(other, 16), toHex(plain, 16));
    }
}

TEST(DukptDevice, RegisterFailingLrcDeliversNoKey) {
    const auto ipek = hex(kIpek);
    DukptState state;
    loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), hex("FFFF9876543210E00000").data());
    // A one-bit change in lrc invalidates register 20, which counter 1 reads.
    state.registers[20].lrc ^= 0x01; // damage the register of counter 1
    // The registers and KSN are copied so the test can show the refusal changes neither.
    DukptState before;
    std::memcpy(&before.registers, &state.registers, sizeof state.registers);
    std::memcpy(before.ksnRegister, state.ksnRegister, sizeof state.ksnRegister);
    std::uint8_t key[16], ksn[10];
    std::memset(key, 0xEE, 16);
    std::memset(ksn, 0xEE, 10);
    EXPECT_EQ(requestKey(state, 1, 0, key, ksn), RequestResult::RegisterInvalid);
    EXPECT_EQ(toHex(key, 16), std::string(32, 'E'));
    EXPECT_EQ(toHex(ksn, 10), std::string(20, 'E'));
    EXPECT_EQ(state.encryptionCounter, 1u);
    EXPECT_EQ(std::memcmp(&before.registers, &state.registers, sizeof state.registers), 0);
    EXPECT_EQ(std::memcmp(before.ksnRegister, state.ksnRegister, 10), 0);
    // A damaged key byte is caught the same way; an undamaged register still works.
    state.registers[20].lrc ^= 0x01;
    state.registers[19].key[0] ^= 0x80;
    EXPECT_EQ(requestKey(state, 2, 0, key, ksn), RequestResult::RegisterInvalid);
    // Counter 1 still works after counter 2 was refused, so a refusal does not block other
    // counters.
    EXPECT_EQ(requestKey(state, 1, 0, key, ksn), RequestResult::Delivered);
    // An erased register (the one just used) is refused too.
    EXPECT_EQ(requestKey(state, 1, 0, key, ksn), RequestResult::RegisterInvalid);
}

TEST(DukptDevice, ExhaustedStateDeliversNothing) {
    const auto ipek = hex(kIpek);
    DukptState state;
    loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), hex("FFFF9876543210E00000").data());
    // One past 0x200000, which the end of the test shows is still accepted.
    state.encryptionCounter = 0x200001;
    std::uint8_t key[16];
    std::memset(key, 0xEE, 16);
    EXPECT_EQ(requestKey(state, 1, 0, key, nullptr), RequestResult::Exhausted);
    // Pins the numeric values of two results.
    EXPECT_EQ(static_cast<int>(RequestResult::Exhausted), -7);
    EXPECT_EQ(static_cast<int>(RequestResult::Delivered), 1);
    EXPECT_EQ(toHex(key, 16), std::string(32, 'E'));
    EXPECT_EQ(state.encryptionCounter, 0x200001u);
    state.encryptionCounter = 0x200000; // not yet past 0x200000
    EXPECT_EQ(requestKey(state, 1, 0, key, nullptr), RequestResult::Delivered);
}

TEST(DukptDevice, BadCounterValuesAreRefused) {
    const auto ipek = hex(kIpek);
    DukptState state;
    loadInitialKey(state, DukptKeyType::TdesData, ipek.data(), hex("FFFF9876543210E00000").data());
    std::uint8_t key[16];
    // Counter 0 and 0x200000, which lies outside the 21-bit field, are refused before any register
    // is read, and the counter stays at 1.
    EXPECT_EQ(requestKey(state, 0, 0, key, nullptr), RequestResult::BadCounter);
    EXPECT_EQ(requestKey(state, 0x200000, 0, key, nullptr), RequestResult::BadCounter);
    EXPECT_EQ(state.encryptionCounter, 1u);
}
