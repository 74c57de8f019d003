#pragma once
// The one masking rule for card data that leaves the program (saved traces,
// recordings of real readers): the account number keeps its first six and
// last four digits, every other character of a track's data becomes
// kMaskDigit, and lengths, sentinels and field separators stay, so a masked
// value still has the shape of the original. Works on any form a track value
// takes (decoded, with or without sentinels, raw or binary-converted): what
// it cannot read as fields is masked as one account-number field, which
// never keeps more.

#include <string>
#include <string_view>

namespace korvane::control {

inline constexpr char kMaskDigit = '0';

// The first comment line of a file written with its card data in clear (a
// trace, a recording), in each format's comment syntax: "#" in all of them.
inline constexpr const char* kClearCardDataHeader =
    "# Full card data: account numbers and tracks in this file are in clear";

// track is 0..3 (tracks 1 to 4); track 4 has no account number.
std::string maskTrackData(int track, std::string_view text);
std::u16string maskTrackData(int track, std::u16string_view text);

// An account number alone: shorter than 11 characters it is masked whole, as
// keeping six and four would show all of it.
std::u16string maskAccountNumber(std::u16string_view text);

// Any other field taken from a track (name, expiry, service code,
// discretionary data): every character masked.
std::u16string maskCardField(std::u16string_view text);

} // namespace korvane::control
