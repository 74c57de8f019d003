#pragma once
// The character rules of the four tracks and what a reader makes of a track:
// sentinels, raw track values, binary conversion, masking and the ISO 7813
// parse of tracks 1 and 2. Pure functions, no device state.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::readers {

inline constexpr int kTrackCount = 4;

// Checks the characters of a track's content (without sentinels). Returns an
// empty string when valid, else a short reason. track is 0..3.
std::string checkTrackContent(int track, std::string_view content);

// Removes the track's sentinels when the text carries them.
std::string stripSentinels(int track, std::string_view text);

// The track as the reader delivers it: with sentinels when asked, decoded
// characters or raw track values (6-bit for track 1, 4-bit for tracks 2 and 3,
// the character codes for JIS-II).
std::string deliverTrack(int track, std::string_view content, bool sentinels, bool decode);

// OPOS BinaryConversion of a byte string into the boundary string:
// 0 none (one character per byte), 1 nibble, 2 decimal.
std::u16string binaryConvert(std::string_view bytes, int32_t conversion);

// Masks the account number (all but the first 6 and last 4 digits) of a
// decoded ISO track, and on tracks 1 and 2 the discretionary data, as secure
// readers do.
std::string maskTrack(int track, std::string_view content);

struct ParsedCard {
    bool valid = false; // a financial (ISO 7813) card was recognised
    std::string accountNumber;
    std::string expirationDate; // YYMM as on the card
    std::string serviceCode;
    std::string surname;
    std::string suffix;
    std::string firstName;
    std::string middleInitial;
    std::string title;
    std::string track1Discretionary;
    std::string track2Discretionary;
};

// Parses decoded track 1 (format B) and track 2 contents; either may be empty.
// Fields come from track 1 when it parses, else from track 2.
ParsedCard parseIsoCard(std::string_view track1, std::string_view track2);

} // namespace korvane::readers
