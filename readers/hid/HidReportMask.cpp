#include "HidReportMask.h"

#include "CardDataMask.h"
#include "TrackFormat.h"

#include <algorithm>
#include <cctype>

namespace korvane::readers {

using namespace hidlayout;

namespace {

// Masks a track field in place: its first length bytes as a track (start
// sentinel, data, end sentinel), keeping what the track may not hold so that
// a bad track stays bad; whatever else the field holds is no business of the
// decoder and is masked whole.
void maskField(int track, size_t length, bool readerMasked, char* field, size_t fieldSize) {
    const size_t used = std::min(length, fieldSize);
    const std::string_view clear(field, used);
    const std::string masked = control::maskTrackData(track, clear);
    // A track 3 that starts with '%' carries track 1's alphabet.
    const int alphabet = track == 2 && used > 0 && field[0] == '%' ? 0 : track;
    const auto allowed = [&](char c) {
        if (readerMasked)
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        return checkTrackContent(alphabet, std::string_view(&c, 1)).empty();
    };
    for (size_t i = 0; i < used; ++i) {
        // An end sentinel in the last byte ends the track, wherever else one stands.
        if (i + 1 == used && clear[i] == '?')
            continue;
        if (allowed(clear[i]))
            field[i] = masked[i];
    }
    for (size_t i = used; i < fieldSize; ++i)
        if (field[i] != '\0')
            field[i] = control::kMaskDigit;
}

} // namespace

std::string maskHidReport(HidFormat format, std::string_view report) {
    std::string out(report);
    const bool plain = format == HidFormat::Plain337;
    auto fits = [&](size_t size) {
        return plain ? size == kPlainSize : size == kSecureSize || size == kSecureShortSize;
    };
    size_t at = 0;
    if (!fits(out.size()) && !out.empty() && fits(out.size() - 1))
        at = 1; // the report ID
    if (!fits(out.size() - at)) {
        // Not read at all; whatever text it holds is masked.
        for (char& c : out)
            if (std::isalnum(static_cast<unsigned char>(c)))
                c = control::kMaskDigit;
        return out;
    }
    char* r = out.data() + at;
    for (int t = 0; t < 3; ++t) {
        const auto i = static_cast<size_t>(t);
        if (plain)
            maskField(t, static_cast<uint8_t>(r[3 + i]), false,
                      r + kPlainTrackAt + i * kPlainTrackField, kPlainTrackField);
        else
            maskField(t, static_cast<uint8_t>(r[kMaskedLengthsAt + i]), true,
                      r + kMaskedAt + i * kSecureTrackField, kSecureTrackField);
    }
    return out;
}

} // namespace korvane::readers
