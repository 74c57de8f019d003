#include "HidReport.h"

#include "Hex.h"

#include <algorithm>

namespace korvane::readers {

using namespace hidlayout;

std::optional<HidFormat> hidFormatNamed(std::string_view name) {
    if (name == "plain-337")
        return HidFormat::Plain337;
    if (name == "secure-887")
        return HidFormat::Secure887;
    return std::nullopt;
}

std::optional<HidFormat> hidFormatOfReportSize(int bytes) {
    for (const size_t size : {hidlayout::kPlainSize, hidlayout::kPlainSize + 1})
        if (bytes == static_cast<int>(size))
            return HidFormat::Plain337;
    for (const size_t size : {hidlayout::kSecureShortSize, hidlayout::kSecureShortSize + 1,
                              hidlayout::kSecureSize, hidlayout::kSecureSize + 1})
        if (bytes == static_cast<int>(size))
            return HidFormat::Secure887;
    return std::nullopt;
}

const char* hidFormatName(HidFormat format) {
    return format == HidFormat::Plain337 ? "plain-337" : "secure-887";
}

namespace {

std::string hex(std::string_view bytes) {
    return crypto::bytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

uint8_t byteAt(std::string_view report, size_t at) {
    return static_cast<uint8_t>(report[at]);
}

bool printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
}

// Decodes track t (0..2) from its status, length and field into read.
void decodeTrack(int t, uint8_t status, size_t length, std::string_view field, bool masked,
                 CardRead& read) {
    const auto i = static_cast<size_t>(t);
    if (status == 0 && length == 0)
        return;
    read.tracksRead |= 1u << t;
    TrackError& error = read.errors[i];
    if (status != 0) {
        error = length == 0 ? TrackError::Start : TrackError::Parity;
        return;
    }
    if (length > field.size()) {
        error = TrackError::End;
        return;
    }
    const std::string_view data = field.substr(0, length);
    const char first = data.front();
    // Track 3 starts with ';' on ISO cards, '+' or '%' on some others; a '%'
    // track 3 carries track 1's alphabet.
    const bool started = t == 0   ? first == '%'
                         : t == 1 ? first == ';'
                                  : first == ';' || first == '+' || first == '%';
    if (!started) {
        error = TrackError::Start;
        return;
    }
    if (data.size() < 2 || data.back() != '?') {
        error = TrackError::End;
        return;
    }
    const std::string_view content = data.substr(1, data.size() - 2);
    const int alphabet = t == 2 && first == '%' ? 0 : t;
    const bool good = masked ? printable(content) : checkTrackContent(alphabet, content).empty();
    if (!good) {
        error = TrackError::Parity;
        return;
    }
    read.tracks[i] = std::string(content);
}

void blankWhenNothingFound(CardRead& read) {
    if (read.tracksRead != 0)
        return;
    read.tracksRead = 0x7;
    for (size_t t = 0; t < 3; ++t)
        read.errors[t] = TrackError::Start;
}

void parsePlain(std::string_view r, CardRead& read) {
    for (int t = 0; t < 3; ++t) {
        const auto i = static_cast<size_t>(t);
        decodeTrack(t, byteAt(r, i), byteAt(r, 3 + i),
                    r.substr(kPlainTrackAt + i * kPlainTrackField, kPlainTrackField), false, read);
    }
    blankWhenNothingFound(read);
}

void parseSecure(std::string_view r, CardRead& read) {
    bool anyCipher = false;
    CardRead::Sealed sealed;
    sealed.ksnHex = hex(r.substr(kKsnAt, kKsnSize));
    for (int t = 0; t < 3; ++t) {
        const auto i = static_cast<size_t>(t);
        const uint8_t status = byteAt(r, i);
        const size_t cipherLength = byteAt(r, 3 + i);
        const size_t maskedLength = byteAt(r, kMaskedLengthsAt + i);
        decodeTrack(t, status, maskedLength,
                    r.substr(kMaskedAt + i * kSecureTrackField, kSecureTrackField), true, read);
        if (cipherLength == 0)
            continue;
        read.tracksRead |= 1u << t;
        if (read.errors[i] != TrackError::None)
            continue; // nothing is handed over from a failed track
        // The cipher covers the track with its sentinels; the clear length is
        // that track's length (the masked track has it too, should the reader
        // leave the clear lengths empty).
        size_t clearLength = byteAt(r, kClearLengthsAt + i);
        if (clearLength == 0)
            clearLength = maskedLength;
        if (cipherLength > kSecureTrackField || cipherLength % 8 != 0 ||
            clearLength > cipherLength || clearLength + 8 <= cipherLength) {
            read.errors[i] = TrackError::End; // the lengths do not agree
            read.tracks[i].clear();
            continue;
        }
        sealed.cipherHex[i] = hex(r.substr(kCipherAt + i * kSecureTrackField, cipherLength));
        sealed.clearLengths[i] = static_cast<int32_t>(clearLength);
        anyCipher = true;
    }
    if (anyCipher)
        read.sealed = std::move(sealed);
    blankWhenNothingFound(read);
}

} // namespace

DecodedSwipe parseHidReport(HidFormat format, std::string_view report) {
    DecodedSwipe swipe;
    swipe.rawText = hex(report);
    const bool plain = format == HidFormat::Plain337;
    auto fits = [&](size_t size) {
        return plain ? size == kPlainSize : size == kSecureSize || size == kSecureShortSize;
    };
    std::string_view r = report;
    if (!fits(r.size()) && !r.empty() && fits(r.size() - 1))
        r.remove_prefix(1); // the report ID
    if (!fits(r.size())) {
        swipe.read.failed = true;
        swipe.problem = "a report of " + std::to_string(report.size()) + " bytes; a " +
                        hidFormatName(format) + " report has " +
                        (plain ? std::string("337") : std::string("856 or 887")) +
                        " (check the reader's format attribute)";
        return swipe;
    }
    if (plain)
        parsePlain(r, swipe.read);
    else
        parseSecure(r, swipe.read);
    return swipe;
}

} // namespace korvane::readers
