// Hex text from the reader (lenient) and from the tester (strict).
#include "FuzzSupport.h"
#include "Hex.h"

#include <cctype>
#include <string_view>
#include <vector>

using namespace korvane::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<uint8_t> lenient = hexToBytesLenient(text);
    FUZZ_CHECK(lenient.size() == (size + 1) / 2);

    // The buffer form agrees with the vector form, and refuses without writing.
    std::vector<uint8_t> buffer(lenient.size() + 1, 0x5A);
    const auto written = hexToBytesLenient(text, buffer.data(), lenient.size());
    FUZZ_CHECK(written && *written == lenient.size());
    FUZZ_CHECK(std::equal(lenient.begin(), lenient.end(), buffer.begin()));
    FUZZ_CHECK(buffer.back() == 0x5A);
    if (!lenient.empty()) {
        std::vector<uint8_t> small(lenient.size() - 1, 0x5A);
        FUZZ_CHECK(!hexToBytesLenient(text, small.data(), small.size()));
        FUZZ_CHECK(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0x5A; }));
    }

    const std::string shown = bytesToHex(lenient);
    FUZZ_CHECK(shown.size() == 2 * lenient.size());

    const HexTextCheck check = checkHexText(text);
    FUZZ_CHECK(check.ok() == isHexText(text));
    FUZZ_CHECK(describeHexError(check, text).empty() == check.ok());
    if (check.error == HexTextError::NonHexCharacter) {
        FUZZ_CHECK(check.index < size);
        FUZZ_CHECK(!std::isxdigit(data[check.index]));
    }

    // Strict parsing into a buffer of some size taken from the input.
    const size_t capacity = size == 0 ? 0 : data[0] % 64;
    std::vector<uint8_t> strict(capacity + 1, 0xA5);
    const HexTextCheck parsed = parseHexStrict(text, strict.data(), capacity);
    FUZZ_CHECK(strict.back() == 0xA5);
    if (parsed.ok()) {
        FUZZ_CHECK(check.ok());
        FUZZ_CHECK(parsed.byteCount == size / 2 && parsed.byteCount <= capacity);
        // Valid text converts the same either way and round-trips.
        FUZZ_CHECK(std::equal(lenient.begin(), lenient.end(), strict.begin()));
        std::string upper(text);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        FUZZ_CHECK(shown == upper);
    } else {
        FUZZ_CHECK(std::all_of(strict.begin(), strict.end(), [](uint8_t b) { return b == 0xA5; }));
        FUZZ_CHECK(!describeHexError(parsed, text, capacity).empty());
        if (check.ok())
            FUZZ_CHECK(parsed.error == HexTextError::TooLong && size / 2 > capacity);
    }
    return 0;
}
