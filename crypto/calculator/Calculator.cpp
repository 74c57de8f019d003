// korvane-crypto: command logic. Input is typed by a person, so every value is checked
// strictly; any problem gives one line on the error stream, nothing on the output stream and
// exit status 2.
#include "Calculator.h"

#include "Aes.h"
#include "Des.h"
#include "Dukpt.h"
#include "Hex.h"
#include "Wipe.h"

#include <cerrno>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::crypto {

namespace {

// Prefixes every error line, and the help text uses the same name.
constexpr std::string_view kProgram = "korvane-crypto";

constexpr std::string_view kHelp =
    R"(Usage:
  korvane-crypto ipek BDK KSN
  korvane-crypto key [--variant data|pin|mac] BDK KSN
  korvane-crypto decrypt --alg tdes|aes --key KEY [--iv IV] HEX
  korvane-crypto encrypt --alg tdes|aes --key KEY [--iv IV] HEX
  korvane-crypto --help

A calculator for testers of secure readers (DUKPT, ANSI X9.24-1 with double-length
triple-DES keys; triple DES or AES in CBC mode).

Commands:
  ipek      Prints the 16-byte initial key (IPEK) derived from the base derivation key
            BDK and the key serial number KSN. The KSN's 21 counter bits are ignored, so
            an initial KSN (counter 0) is accepted.
  key       Prints the DUKPT transaction key for the KSN's counter, derived by replaying
            the reader's future key registers, with a variant applied:
              data  bytes 5 and 13 complemented, then the one-way step (each half
                    triple-DES-encrypted under the complemented key); the key a secure
                    reader encrypts track data with (the default)
              pin   bytes 7 and 15 complemented (PIN encryption key)
              mac   bytes 6 and 14 complemented (MAC request key)
  decrypt   CBC-decrypts HEX, whole blocks only, no padding removed.
  encrypt   CBC-encrypts HEX, whole blocks only, no padding added.

Options:
  --variant data|pin|mac   variant for "key" (default: data)
  --alg tdes|aes           tdes: two-key triple DES (EDE), 8-byte blocks, KEY 16 bytes;
                           aes: AES, 16-byte blocks, KEY 16, 24 or 32 bytes
  --key KEY                the cipher key (for example a data key printed by "key")
  --iv IV                  initialisation vector: 8 bytes for tdes, 16 for aes;
                           all zero when not given (as the readers use)
  --help, -h               prints this text
  Options take their value as the next argument or after "=" (--alg=aes).

Values:
  BDK    32 hex digits (16 bytes)
  KSN    20 hex digits (10 bytes); the low 5 bits of byte 7 and bytes 8 and 9 are the
         21-bit counter. For "key" the counter must not be 0 and must have at most 10
         one bits (no reader uses any other counter).
  KEY, IV, HEX
         hex digits, two per byte (0-9, A-F, a-f); HEX must be a non-empty whole number
         of cipher blocks. HEX "-" reads the data from standard input (surrounding
         white space is ignored).

Output:
  The result as uppercase hex digits on one line of standard output; exit status 0.

Errors:
  A non-hex character, an odd number of digits, a BDK, KSN, KEY or IV of the wrong
  length, data that is not whole blocks, an unknown command, option, algorithm or
  variant, a KSN counter of 0 or with more than 10 one bits, or more than 1 MiB on
  standard input: one line on standard error naming the problem, nothing on standard
  output, exit status 2. Output that cannot be written (a full disk, a closed
  standard output) is also reported on standard error with exit status 2.

Examples:
  korvane-crypto ipek 0123456789ABCDEFFEDCBA9876543210 FFFF9876543210E00000
  korvane-crypto key 0123456789ABCDEFFEDCBA9876543210 FFFF9876543210E00001
  korvane-crypto decrypt --alg tdes --key 448D3F076D8304036A55A3D7E0055A78 HEX
)";

// A failure: the message has already been written; the command ends with status 2.
struct Failure {};

// Bytes of a value typed by the tester; wiped when it goes away.
class SecretBuffer {
public:
    // Starts empty; parseHex resizes it once to the parsed length before writing.
    SecretBuffer() = default;
    // Not copyable, so the bytes live in a single vector that the destructor wipes.
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    // Wipes the vector's current size; the vector then frees its own storage.
    ~SecretBuffer() { secureWipe(m_bytes.data(), m_bytes.size()); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }
    std::uint8_t* data() { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Holds references to the caller's streams, which must outlive the Command. Each command writes
// its result line only after every check has passed, so a failure leaves out empty.
class Command {
public:
    Command(std::istream& in, std::ostream& out, std::ostream& err)
        : m_in(in), m_out(out), m_err(err) {}

    int run(const std::vector<std::string_view>& args);

private:
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;

    // Writes the one error line, then throws Failure, which runCalculator catches and turns into
    // status 2. Because it is [[noreturn]], callers continue as if the check passed.
    [[noreturn]] void fail(const std::string& message) {
        m_err << kProgram << ": " << message << '\n';
        throw Failure{};
    }

    // Parses `text` (what the tester calls `name`) strictly into `out`; `allowed` lists
    // the accepted byte counts (empty: any non-empty count).
    void parseHex(std::string_view name, std::string_view text, SecretBuffer& out,
                  std::initializer_list<std::size_t> allowed);

    // Reads all of standard input, at most kMaxStandardInput bytes: an endless
    // stream (a device, a runaway pipe) is refused rather than eating memory.
    void readStandardInput(std::string& text) {
        text.reserve(kMaxStandardInput); // no reallocation leaves copies behind
        char chunk[4096];
        // The read fails on the last short chunk at end of input, but gcount still reports those
        // bytes, so they are appended before the loop ends.
        while (m_in.read(chunk, sizeof chunk) || m_in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(m_in.gcount());
            // The limit is checked before appending, so text never grows past the reserved
            // capacity. Exactly kMaxStandardInput bytes are accepted; one more is refused.
            if (text.size() + got > kMaxStandardInput) {
                secureWipe(text.data(), text.size());
                secureWipe(chunk, sizeof chunk);
                fail("standard input: more than " + std::to_string(kMaxStandardInput) + " bytes");
            }
            text.append(chunk, got);
        }
        // The chunk copy is wiped on every path out of the loop.
        secureWipe(chunk, sizeof chunk);
        // bad() marks a read error; plain end of input sets only eof and fail, which are expected
        // here.
        if (m_in.bad()) {
            secureWipe(text.data(), text.size());
            fail("standard input cannot be read");
        }
    }

    // The only write to the output stream apart from the help text.
    void printHex(const std::uint8_t* data, std::size_t length) {
        m_out << bytesToHex(data, length) << '\n';
    }

    int ipek(const std::vector<std::string_view>& positional);
    int key(const std::vector<std::string_view>& positional,
            std::optional<std::string_view> variant);
    int cipher(bool decrypt, const std::vector<std::string_view>& positional,
               std::optional<std::string_view> alg, std::optional<std::string_view> keyText,
               std::optional<std::string_view> ivText);
};

// Echoes what the user typed inside quotes, with control characters escaped,
// so an error stays on its one line and nothing reaches the terminal raw.
std::string quoted(std::string_view s) {
    // Example: a\tb is shown as "a\tb" and an escape byte 0x1B as \x1B. Bytes from 0x80 up pass
    // through unchanged.
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Example: digitsWord(16) gives "32 hex digits (16 bytes)".
std::string digitsWord(std::size_t bytes) {
    return std::to_string(bytes * 2) + " hex digits (" + std::to_string(bytes) + " bytes)";
}

void Command::parseHex(std::string_view name, std::string_view text, SecretBuffer& out,
                       std::initializer_list<std::size_t> allowed) {
    // Character and odd-length errors are reported before the length rules, with
    // describeHexError's wording after the name.
    const HexTextCheck check = checkHexText(text);
    if (!check.ok())
        fail(std::string(name) + ": " + describeHexError(check, text));
    const std::size_t bytes = check.byteCount;
    // With no allowed list, any non-zero count passes. Otherwise the flag starts false and turns
    // true only when a listed count matches.
    bool lengthOk = allowed.size() == 0 ? bytes > 0 : false;
    for (std::size_t a : allowed)
        lengthOk = lengthOk || bytes == a;
    if (!lengthOk) {
        // Only an empty text can fail with an empty allowed list, since every other valid text has
        // at least one byte.
        if (allowed.size() == 0)
            fail(std::string(name) + ": no hex digits");
        std::string expected;
        if (allowed.size() == 1) {
            expected = digitsWord(*allowed.begin());
        } else {
            // Joins the counts as digit counts: for {16, 24, 32} this builds "32, 48 or 64", using
            // " or " only before the last one.
            std::size_t i = 0;
            for (std::size_t a : allowed) {
                if (i > 0)
                    expected += i + 1 == allowed.size() ? " or " : ", ";
                expected += std::to_string(a * 2);
                ++i;
            }
            expected += " hex digits";
        }
        // got reports the typed digit count, so 40 digits for an AES key give "KEY must be 32, 48
        // or 64 hex digits, got 40".
        fail(std::string(name) + " must be " + expected + ", got " + std::to_string(text.size()));
    }
    out.bytes().resize(bytes);
    // The text already passed the check and the buffer has exactly byteCount bytes, so this
    // conversion writes every byte.
    parseHexStrict(text, out.data(), out.size());
}

int Command::ipek(const std::vector<std::string_view>& positional) {
    if (positional.size() != 2)
        fail("ipek needs BDK and KSN (see --help)");
    // Both buffers are wiped on scope exit, including when a later parseHex or fail throws.
    SecretBuffer bdk, ksn;
    parseHex("BDK", positional[0], bdk, {kBdkSize});
    parseHex("KSN", positional[1], ksn, {kKsnSize});
    SecretBytes<16> ipek;
    deriveInitialKey(bdk.data(), ksn.data(), 3, ipek.data());
    printHex(ipek.data(), ipek.size());
    return kCalculatorOk;
}

int Command::key(const std::vector<std::string_view>& positional,
                 std::optional<std::string_view> variant) {
    // Data is the default when --variant is absent; an unknown name fails before the BDK and KSN
    // are read.
    KeyVariant selector = KeyVariant::Data;
    if (variant) {
        if (*variant == "data")
            selector = KeyVariant::Data;
        else if (*variant == "pin")
            selector = KeyVariant::Pin;
        else if (*variant == "mac")
            selector = KeyVariant::Mac;
        else
            fail("unknown variant " + quoted(*variant) + " (data, pin or mac)");
    }
    if (positional.size() != 2)
        fail("key needs BDK and KSN (see --help)");
    SecretBuffer bdk, ksn;
    parseHex("BDK", positional[0], bdk, {kBdkSize});
    parseHex("KSN", positional[1], ksn, {kKsnSize});
    SecretBytes<16> k;
    const DataKeyResult result = deriveTransactionKey(
        bdk.data(), ksn.data(), static_cast<int>(selector), DukptKeyType::TdesData, k.data());
    // dataKeyResultMessage supplies the text for each refusal, such as a counter the derivation
    // does not accept.
    if (result != DataKeyResult::Ok)
        fail(dataKeyResultMessage(result));
    printHex(k.data(), k.size());
    return kCalculatorOk;
}

int Command::cipher(bool decrypt, const std::vector<std::string_view>& positional,
                    std::optional<std::string_view> alg, std::optional<std::string_view> keyText,
                    std::optional<std::string_view> ivText) {
    const std::string_view command = decrypt ? "decrypt" : "encrypt";
    // The options are checked in order (algorithm, then key, then argument count), so the first
    // missing one is reported.
    if (!alg)
        fail(std::string(command) + " needs --alg tdes|aes");
    bool aes = false;
    if (*alg == "aes")
        aes = true;
    else if (*alg != "tdes")
        fail("unknown algorithm " + quoted(*alg) + " (tdes or aes)");
    if (!keyText)
        fail(std::string(command) + " needs --key KEY");
    if (positional.size() != 1)
        fail(std::string(command) + " needs exactly one HEX argument (or - for standard input)");
    // The block size fixes both the IV length and the multiple the data must meet.
    const std::size_t block = aes ? kAesBlockSize : kDesBlockSize;

    SecretBuffer key, iv, data;
    if (aes)
        parseHex("KEY", *keyText, key, {16, 24, 32});
    else
        parseHex("KEY", *keyText, key, {16});
    // A missing IV becomes block zero bytes, 8 for tdes and 16 for aes.
    if (ivText)
        parseHex("IV", *ivText, iv, {block});
    else
        iv.bytes().assign(block, 0);

    std::string stdinText;
    std::string_view hex = positional[0];
    // Only the exact argument "-" reads standard input; any other text is parsed as hex.
    if (hex == "-") {
        readStandardInput(stdinText);
        // Trims white space at both ends. Example: "  00FF\n" gives first 2 and last 5, so
        // substr(2, 4) is "00FF". Input that is all white space gives an empty view, which
        // parseHex rejects as "no hex digits".
        const auto first = stdinText.find_first_not_of(" \t\r\n\f\v");
        const auto last = stdinText.find_last_not_of(" \t\r\n\f\v");
        hex = first == std::string::npos
                  ? std::string_view()
                  : std::string_view(stdinText).substr(first, last - first + 1);
    }
    parseHex("HEX", hex, data, {});
    // The std::string does not wipe itself, so its copy of the input is cleared once the bytes are
    // in data.
    secureWipe(stdinText.data(), stdinText.size());
    // Example: 12 bytes with tdes gives "12 bytes is not a whole number of 8-byte blocks".
    if (data.size() % block != 0)
        fail("HEX: " + std::to_string(data.size()) + " bytes is not a whole number of " +
             std::to_string(block) + "-byte blocks");

    CipherStatus status = CipherStatus::Ok;
    if (aes) {
        Aes cipher;
        // setIv runs whatever the key status, but the buffer is processed only when the key was
        // accepted. The input and output pointers are the same, so the data is transformed in
        // place.
        status = cipher.setKeyOfLength(key.bytes());
        cipher.setIv(iv.data());
        if (status == CipherStatus::Ok)
            status =
                decrypt ? cipher.decryptBuffer(data.data(), data.data(), data.size(), AesMode::Cbc)
                        : cipher.encryptBuffer(data.data(), data.data(), data.size(), AesMode::Cbc);
    } else {
        // parseHex allowed only 16 bytes for tdes, so the length passed here matches the buffer.
        const TdesKey tdesKey(key.data(), 16);
        const DesIv desIv(iv.data(), kDesBlockSize);
        status = decrypt ? cbcDecrypt(data.bytes(), tdesKey, desIv)
                         : cbcEncrypt(data.bytes(), tdesKey, desIv);
    }
    // The checks above make this unreachable; a cipher that refuses still never prints.
    if (status != CipherStatus::Ok)
        fail(std::string("cannot ") + (decrypt ? "decrypt" : "encrypt") + ": " +
             cipherStatusText(status));
    printHex(data.data(), data.size());
    return kCalculatorOk;
}

// Options and positionals may appear in any order. The first plain argument is the command and the
// rest are its positionals.
int Command::run(const std::vector<std::string_view>& args) {
    std::optional<std::string_view> command;
    std::optional<std::string_view> variant, alg, keyText, ivText;
    std::vector<std::string_view> positional;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Help wins only if no earlier argument failed: "--bogus --help" fails at --bogus, because
        // the arguments are handled in order.
        if (a == "--help" || a == "-h") {
            m_out << kHelp;
            return kCalculatorOk;
        }
        // A bare "--" is not treated as an option; it falls through to the unknown-option check
        // below. A lone "-" stays positional as the standard-input marker.
        if (a.size() > 2 && a.substr(0, 2) == "--") {
            std::string_view name = a;
            std::optional<std::string_view> value;
            // "--alg=aes" splits into name "--alg" and value "aes". "--key=" gives an empty value,
            // which parseHex later rejects for its length.
            if (const auto eq = a.find('='); eq != std::string_view::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            }
            std::optional<std::string_view>* slot = nullptr;
            if (name == "--variant")
                slot = &variant;
            else if (name == "--alg")
                slot = &alg;
            else if (name == "--key")
                slot = &keyText;
            else if (name == "--iv")
                slot = &ivText;
            else
                fail("unknown option " + quoted(name) + " (see --help)");
            // Without "=", the next argument is taken as the value even if it starts with "-":
            // "--key --iv" sets the key text to "--iv".
            if (!value) {
                if (i + 1 >= args.size())
                    fail("option " + std::string(name) + " needs a value");
                value = args[++i];
            }
            *slot = value;
            continue;
        }
        if (a.size() > 1 && a[0] == '-')
            fail("unknown option " + quoted(a) + " (see --help)");
        // A repeated option simply overwrites its slot above, so the last one given wins.
        if (!command)
            command = a;
        else
            positional.push_back(a);
    }
    if (!command)
        fail("missing command: ipek, key, decrypt or encrypt (see --help)");

    // Rejects options the chosen command ignores, so a stray --iv on "ipek" fails instead of
    // passing silently.
    auto refuse = [&](const std::optional<std::string_view>& option, std::string_view name) {
        if (option)
            fail("option " + std::string(name) + " does not apply to " + std::string(*command));
    };
    if (*command == "ipek") {
        refuse(variant, "--variant");
        refuse(alg, "--alg");
        refuse(keyText, "--key");
        refuse(ivText, "--iv");
        return ipek(positional);
    }
    if (*command == "key") {
        refuse(alg, "--alg");
        refuse(keyText, "--key");
        refuse(ivText, "--iv");
        return key(positional, variant);
    }
    if (*command == "decrypt" || *command == "encrypt") {
        refuse(variant, "--variant");
        return cipher(*command == "decrypt", positional, alg, keyText, ivText);
    }
    // fail never returns, so no return statement follows.
    fail("unknown command " + quoted(*command) + " (ipek, key, decrypt or encrypt)");
}

} // namespace

int runCalculator(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                  std::ostream& err) {
    std::vector<std::string_view> args;
    // A null argv entry becomes an empty argument rather than being skipped.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    // Holds the command's status; a Failure returns 2 directly, without the output check below.
    int status = kCalculatorUsageError;
    try {
        status = Command(in, out, err).run(args);
    } catch (const Failure&) {
        return kCalculatorUsageError;
    }
    // A result that never reached its reader (a full disk, a closed output) is a failure.
    const bool failedAlready = !out;
    // Captured before flush can change errno, for the case where an earlier write already put the
    // stream into a failed state.
    const int failedWith = errno; // set by the write that failed, if one did
    // Cleared so that a non-zero errno after the flush can only come from the flush.
    errno = 0;
    out.flush();
    if (!out) {
        // Uses the earlier error when the stream had already failed, otherwise whatever the flush
        // left. A zero value prints no reason.
        const int why = failedAlready ? failedWith : errno;
        err << kProgram << ": cannot write the output";
        if (why != 0)
            err << ": " << std::strerror(why);
        err << '\n';
        return kCalculatorUsageError;
    }
    return status;
}

} // namespace korvane::crypto
