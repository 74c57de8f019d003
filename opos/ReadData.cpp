#include "ReadData.h"

#include "TrackFormat.h"
#include "Value.h"

#include <algorithm>
#include <array>

namespace korvane::opos {

using readers::CardRead;

namespace {

std::u16string ascii(const std::string& s) {
    return control::toUtf16(s);
}

} // namespace

DataProperties buildData(const CardRead& read, uint32_t tracks, const DataShape& s,
                         int32_t& status) {
    DataProperties d;
    std::array<std::string, 4> visible; // decoded content as the clear properties show it
    status = 0;
    for (int t = 0; t < readers::kTrackCount; ++t) {
        if ((tracks & (1u << t)) == 0)
            continue;
        const size_t i = static_cast<size_t>(t);
        visible[i] = read.tracks[i];
        const std::string shown =
            readers::deliverTrack(t, visible[i], s.transmitSentinels, s.decodeData);
        d.tracks[i] = readers::binaryConvert(shown, s.binaryConversion);
        status |= static_cast<int32_t>(std::min<size_t>(shown.size(), 255) << (8 * t));
    }
    if (s.decodeData) {
        const readers::ParsedCard p = readers::parseIsoCard(visible[0], visible[1]);
        // Only types of CardTypeList: an unrecognised card has none.
        d.cardType = p.valid ? u"BANK" : u"";
        if (p.valid) {
            const std::string values[] = {p.accountNumber, p.expirationDate, p.firstName,
                                          p.middleInitial, p.serviceCode,    p.suffix,
                                          p.surname,       p.title};
            std::string list;
            for (size_t i = 0; i < std::size(kCardPropertyNames); ++i) {
                d.cardProperties[kCardPropertyNames[i]] = ascii(values[i]);
                list += (i ? "," : "") + std::string(kCardPropertyNames[i]);
            }
            d.cardPropertyList = ascii(list);
        }
        if (s.parseDecodeData && p.valid) {
            d.accountNumber = ascii(p.accountNumber);
            d.expirationDate = ascii(p.expirationDate);
            d.serviceCode = ascii(p.serviceCode);
            d.surname = ascii(p.surname);
            d.suffix = ascii(p.suffix);
            d.firstName = ascii(p.firstName);
            d.middleInitial = ascii(p.middleInitial);
            d.title = ascii(p.title);
            d.track1Discretionary =
                readers::binaryConvert(p.track1Discretionary, s.binaryConversion);
            d.track2Discretionary =
                readers::binaryConvert(p.track2Discretionary, s.binaryConversion);
        }
    }
    if (read.sealed) {
        d.additionalSecurityInformation = ascii(read.sealed->ksnHex);
        for (size_t t = 0; t < 4; ++t) {
            d.encrypted[t] = ascii(read.sealed->cipherHex[t]);
            d.encryptedLength[t] = read.sealed->clearLengths[t];
        }
    }
    return d;
}

int32_t packedTrackCodes(const CardRead& read) {
    uint32_t packed = 0;
    for (int t = 0; t < readers::kTrackCount; ++t)
        packed |= static_cast<uint32_t>(readers::extendedCodeOf(read.errors[static_cast<size_t>(t)]))
                  << (8 * t);
    return static_cast<int32_t>(packed);
}

} // namespace korvane::opos
