/*
 * Tests the calculator's command-line entry point by calling runCalculator with a built argument
 * list and in-memory streams in place of standard input, output and error. calc captures the exit
 * status and both output streams so each test can compare them with values computed directly
 * through the DES and AES routines or with fixed expected keys. expectRefused fixes the shape of
 * every refusal: status 2, empty output and one prefixed line on the error stream. The tests cover
 * key derivation, CBC encryption and decryption, reading hex from standard input and its size cap,
 * an output that cannot be written, and refusals for bad hex, wrong lengths, unknown names and
 * counters with too many one bits.
 */
#include "Calculator.h"

#include "Aes.h"
#include "Des.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

namespace {

// kBdk is the derivation key for every ipek and key test; kDataKey1 is what the key command prints
// for this BDK and counter 1 (64), and it also serves as a 16-byte TDES or AES key in the encrypt
// and decrypt tests.
constexpr const char* kBdk = "0123456789ABCDEFFEDCBA9876543210";
constexpr const char* kDataKey1 = "448D3F076D8304036A55A3D7E0055A78";

// One calculator run: the returned status and everything written to the output and error streams.
struct CalcRun {
    int status;
    std::string out;
    std::string err;
};

// Places the program name at argv[0], so tests pass only the words after it; input becomes
// standard input and is empty by default.
CalcRun calc(std::initializer_list<const char*> args, const std::string& input = "") {
    std::vector<const char*> argv{"korvane-crypto"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = runCalculator(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

// A refused input: status 2, nothing on the output, one line on the error stream that
// contains `mentions`.
void expectRefused(const CalcRun& r, const std::string& mentions) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    // The first newline must be the last character, so the error is a single line that ends in a
    // newline.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    // rfind with start position 0 can only match at the start, so this checks that the line begins
    // with the program-name prefix.
    EXPECT_EQ(r.err.rfind("korvane-crypto: ", 0), 0u) << r.err;
}

} // namespace

TEST(Calculator, IpekPrintsPublishedKey) {
    // A successful run prints the key as upper-case hex with a newline and writes nothing to the
    // error stream.
    const CalcRun r = calc({"ipek", kBdk, "FFFF9876543210E00000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "6AC292FAA1315B4D858AB3A3D7D5933A\n");
    EXPECT_EQ(r.err, "");
    // Counter bits are ignored; lower-case input is fine.
    EXPECT_EQ(calc({"ipek", "0123456789abcdeffedcba9876543210", "ffff9876543210e00005"}).out,
              "6AC292FAA1315B4D858AB3A3D7D5933A\n");
}

TEST(Calculator, KeyWithEachVariant) {
    // With no --variant option the output matches --variant data, so data is the default.
    EXPECT_EQ(calc({"key", kBdk, "FFFF9876543210E00001"}).out, std::string(kDataKey1) + "\n");
    EXPECT_EQ(calc({"key", "--variant", "data", kBdk, "FFFF9876543210E00001"}).out,
              std::string(kDataKey1) + "\n");
    EXPECT_EQ(calc({"key", "--variant=pin", kBdk, "FFFF9876543210E00001"}).out,
              "042666B49184CF5C68DE9628D0397B36\n");
    EXPECT_EQ(calc({"key", kBdk, "FFFF9876543210E00001", "--variant", "mac"}).out,
              "042666B4918430A368DE9628D03984C9\n");
    EXPECT_EQ(calc({"key", kBdk, "FFFF9876543210E00015"}).out,
              "D9AE3E62F5E3CA2C357E37F500D9F314\n");
    // Under the 21-bit counter, FFF800 has ten one bits, the most allowed; FFFC00 at 230 has
    // eleven and is refused.
    const CalcRun tenBits = calc({"key", kBdk, "FFFF9876543210FFF800"});
    EXPECT_EQ(tenBits.status, 0);
    // 32 hex digits for a 16-byte key plus the newline.
    EXPECT_EQ(tenBits.out.size(), 33u);
}

TEST(Calculator, DecryptAndEncryptTdes) {
    const auto key = hex(kDataKey1);
    auto data = hex("2542343131313131313131313131313131315E544553542F434152445E33303132");
    // Zero-pads the data to 40 bytes, five whole 8-byte blocks, since partial blocks are refused
    // (196).
    data.resize(40, 0);
    auto ct = data;
    const std::uint8_t zero[8] = {};
    // The reference ciphertext uses a zero IV, so the calculator without --iv must match it; this
    // shows the default IV is all zero.
    ASSERT_EQ(cbcEncrypt(ct, tdesKey(key), desIv(zero)), CipherStatus::Ok);
    const CalcRun enc = calc({"encrypt", "--alg", "tdes", "--key", kDataKey1, toHex(data).c_str()});
    EXPECT_EQ(enc.status, 0);
    EXPECT_EQ(enc.out, toHex(ct) + "\n");
    const CalcRun dec = calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, toHex(ct).c_str()});
    EXPECT_EQ(dec.out, toHex(data) + "\n");
    // With an IV.
    const auto iv = hex("0102030405060708");
    auto ct2 = data;
    ASSERT_EQ(cbcEncrypt(ct2, tdesKey(key), desIv(iv.data())), CipherStatus::Ok);
    // The --key=VALUE form carries the key and its value in one argument.
    const std::string keyOption = std::string("--key=") + kDataKey1;
    EXPECT_EQ(calc({"encrypt", "--alg=tdes", keyOption.c_str(), "--iv", "0102030405060708",
                    toHex(data).c_str()})
                  .out,
              toHex(ct2) + "\n");
}

TEST(Calculator, DecryptAndEncryptAes) {
    const auto key = hex(kDataKey1);
    // 48 random bytes are three 16-byte AES blocks, and they change from run to run, so the match
    // cannot rest on one fixed input.
    const auto data = randomBytes(48);
    Aes aes;
    aes.setKey(std::span<const std::uint8_t, 16>(key.data(), 16));
    const std::uint8_t zero[16] = {};
    aes.setIv(zero);
    std::vector<std::uint8_t> ct(48);
    ASSERT_EQ(aes.encryptBuffer(data.data(), ct.data(), 48, AesMode::Cbc), CipherStatus::Ok);
    EXPECT_EQ(calc({"encrypt", "--alg", "aes", "--key", kDataKey1, toHex(data).c_str()}).out,
              toHex(ct) + "\n");
    EXPECT_EQ(calc({"decrypt", "--alg", "aes", "--key", kDataKey1, toHex(ct).c_str()}).out,
              toHex(data) + "\n");
    // AES-256 key and an IV.
    const auto key256 = randomBytes(32), iv = randomBytes(16);
    Aes aes256;
    aes256.setKey(std::span<const std::uint8_t, 32>(key256.data(), 32));
    aes256.setIv(iv.data());
    ASSERT_EQ(aes256.encryptBuffer(data.data(), ct.data(), 48, AesMode::Cbc), CipherStatus::Ok);
    // A 64-hex-digit key selects AES-256; the IV is given as 32 hex digits.
    EXPECT_EQ(calc({"encrypt", "--alg", "aes", "--key", toHex(key256).c_str(), "--iv",
                    toHex(iv).c_str(), toHex(data).c_str()})
                  .out,
              toHex(ct) + "\n");
}

TEST(Calculator, HexDashReadsStandardInput) {
    const CalcRun r =
        calc({"encrypt", "--alg", "tdes", "--key", kDataKey1, "-"}, "  0011223344556677\n");
    EXPECT_EQ(r.status, 0);
    const CalcRun back = calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "-"}, r.out);
    EXPECT_EQ(back.out, "0011223344556677\n");
    // Whitespace inside the hex is refused; positions count from 1, so the space after eight
    // digits is at position 9.
    expectRefused(
        calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "-"}, "00112233 44556677\n"),
        "non-hex character ' ' at position 9");
    expectRefused(calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "-"}, "\n"),
                  "no hex digits");
}

TEST(Calculator, RefusesStandardInputBeyondTheCap) {
    const std::string block = "0011223344556677";
    std::string atCap;
    // Fills whole 16-character blocks up to the cap, and the resize pads with spaces if the cap is
    // not a multiple of 16, giving exactly kMaxStandardInput bytes.
    while (atCap.size() + block.size() <= kMaxStandardInput)
        atCap += block;
    atCap.resize(kMaxStandardInput, ' ');
    EXPECT_EQ(calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "-"}, atCap).status, 0);
    // One byte over the cap is refused even though that byte is a hex digit.
    expectRefused(calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "-"}, atCap + "0"),
                  "standard input: more than 1048576 bytes");
}

// An output stream that takes nothing, as a full disk or a closed descriptor.
class RefusingBuffer : public std::streambuf {
protected:
    // Fails every write and sets errno to ENOSPC, whose system text is expected in the message at
    // 166.
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
};

TEST(Calculator, AnOutputThatCannotBeWrittenFailsWithStatus2) {
    std::vector<const char*> argv{"korvane-crypto", "key", kBdk, "FFFF9876543210E00001"};
    std::istringstream in;
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    // A write failure ends with the same status 2 as a refused input.
    EXPECT_EQ(runCalculator(static_cast<int>(argv.size()), argv.data(), in, out, err), 2);
    EXPECT_EQ(err.str(), "korvane-crypto: cannot write the output: No space left on device\n");
}

TEST(Calculator, RefusesBadHex) {
    // The bad character is named with its 1-based position, so the G that ends a 32-digit BDK is
    // at position 32; each message starts with the argument's label.
    expectRefused(calc({"ipek", "0123456789ABCDEFFEDCBA987654321G", "FFFF9876543210E00000"}),
                  "BDK: non-hex character 'G' at position 32");
    expectRefused(calc({"ipek", kBdk, "FFFF9876543210E0000"}), "KSN: odd number of hex digits");
    expectRefused(calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "001122334455667"}),
                  "HEX: odd number of hex digits");
    expectRefused(calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "--iv", "00000000000000xx",
                        "0011223344556677"}),
                  "IV: non-hex character 'x' at position 15");
}

TEST(Calculator, RefusesWrongLengths) {
    // Lengths are reported in hex digits: 30 digits is 15 bytes.
    expectRefused(calc({"ipek", "0123456789ABCDEFFEDCBA98765432", "FFFF9876543210E00000"}),
                  "BDK must be 32 hex digits (16 bytes), got 30");
    expectRefused(calc({"key", kBdk, "FFFF9876543210E0000100"}),
                  "KSN must be 20 hex digits (10 bytes), got 22");
    expectRefused(
        calc({"decrypt", "--alg", "tdes", "--key", "0011223344556677", "0011223344556677"}),
        "KEY must be 32 hex digits (16 bytes), got 16");
    // AES accepts 32, 48 or 64 hex digits, that is 16, 24 or 32-byte keys, while its IV must be 16
    // bytes (191).
    expectRefused(calc({"decrypt", "--alg", "aes", "--key", "00112233445566778899AABBCCDDEE",
                        "00112233445566778899AABBCCDDEEFF"}),
                  "KEY must be 32, 48 or 64 hex digits, got 30");
    expectRefused(calc({"decrypt", "--alg", "aes", "--key", kDataKey1, "--iv", "0011223344556677",
                        "00112233445566778899AABBCCDDEEFF"}),
                  "IV must be 32 hex digits (16 bytes), got 16");
    expectRefused(calc({"decrypt", "--alg", "aes", "--key", kDataKey1, "0011223344556677"}),
                  "HEX: 8 bytes is not a whole number of 16-byte blocks");
    expectRefused(calc({"encrypt", "--alg", "tdes", "--key", kDataKey1, "00112233445566"}),
                  "HEX: 7 bytes is not a whole number of 8-byte blocks");
    // An empty argument is reported as having no hex digits rather than as a wrong length.
    expectRefused(calc({"encrypt", "--alg", "tdes", "--key", kDataKey1, ""}), "HEX: no hex digits");
}

TEST(Calculator, RefusesUnknownNames) {
    expectRefused(calc({"decrypt", "--alg", "des", "--key", kDataKey1, "0011223344556677"}),
                  "unknown algorithm \"des\"");
    expectRefused(calc({"key", "--variant", "response", kBdk, "FFFF9876543210E00001"}),
                  "unknown variant \"response\"");
    expectRefused(calc({"sign", kBdk}), "unknown command \"sign\"");
    expectRefused(calc({"key", "--mode", "x", kBdk, "FFFF9876543210E00001"}),
                  "unknown option \"--mode\"");
    expectRefused(calc({"key", "-x", kBdk, "FFFF9876543210E00001"}), "unknown option \"-x\"");
    // Whatever was typed is echoed on one line, control characters escaped.
    expectRefused(calc({"key", "--x\ny", kBdk, "FFFF9876543210E00001"}),
                  "unknown option \"--x\\ny\"");
    // The escape byte is echoed as \x1B, so the error line carries no raw control characters.
    expectRefused(calc({"sign\x1B[2J"}), "unknown command \"sign\\x1B[2J\"");
    expectRefused(calc({}), "missing command");
    expectRefused(calc({"key", kBdk, "FFFF9876543210E00001", "--variant"}),
                  "option --variant needs a value");
    expectRefused(calc({"ipek", "--variant", "pin", kBdk, "FFFF9876543210E00000"}),
                  "option --variant does not apply to ipek");
    expectRefused(calc({"key", "--alg", "aes", kBdk, "FFFF9876543210E00001"}),
                  "option --alg does not apply to key");
    // Options may follow the positional arguments (69), but --alg and --key are still required for
    // decrypt.
    expectRefused(calc({"decrypt", "--key", kDataKey1, "0011223344556677"}), "needs --alg");
    expectRefused(calc({"decrypt", "--alg", "tdes", "0011223344556677"}), "needs --key");
    expectRefused(calc({"key", kBdk}), "key needs BDK and KSN");
    expectRefused(calc({"decrypt", "--alg", "tdes", "--key", kDataKey1, "00", "11"}),
                  "exactly one HEX argument");
}

TEST(Calculator, RefusesCountersNoReaderUses) {
    // Counter 0 is refused on its own message; the leading E digit lies outside the counter bits.
    expectRefused(calc({"key", kBdk, "FFFF9876543210E00000"}), "KSN counter is 0");
    expectRefused(calc({"key", kBdk, "FFFF9876543210FFFC00"}),
                  "KSN counter has more than 10 one bits");
    expectRefused(calc({"key", "--variant", "pin", kBdk, "FFFF9876543210E007FF"}),
                  "more than 10 one bits");
}

TEST(Calculator, HelpDocumentsEverything) {
    // Help goes to the output with status 0 and an empty error stream, for both spellings of the
    // flag.
    for (const char* flag : {"--help", "-h"}) {
        const CalcRun r = calc({flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* word : {"ipek", "key", "decrypt", "encrypt", "--variant", "data", "pin",
                                 "mac", "--alg", "tdes", "aes", "--key", "--iv", "standard input",
                                 "exit status 2", "one bits", "whole number", "zero"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    // --help wins wherever it stands.
    EXPECT_EQ(calc({"key", "--help"}).status, 0);
}
