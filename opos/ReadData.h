#pragma once
// How one card read becomes what the host sees: the data properties of the
// tracks handed over, as the settings show them, and the per-track error
// codes of an ErrorEvent's extended code. Pure, so the MSR service's state
// machine only decides when, and tests check the shapes directly.

#include "DataProperties.h"
#include "ReaderSource.h"

#include <cstdint>

namespace korvane::opos {

// The settings that shape the data properties.
struct DataShape {
    bool decodeData = true;
    bool parseDecodeData = true;
    bool transmitSentinels = false;
    int32_t binaryConversion = 0;
};

// The data properties of the tracks in the mask `tracks` of this read, and
// the DataEvent status: each track's length (at most 255) in its byte.
DataProperties buildData(const readers::CardRead& read, uint32_t tracks, const DataShape& shape,
                         int32_t& status);

// An ErrorEvent's extended code with per-track reporting: each track's
// MSR extended code in its byte, track 1 lowest.
int32_t packedTrackCodes(const readers::CardRead& read);

// The card properties a parsed bank card carries, in CardPropertyList order.
inline constexpr const char* kCardPropertyNames[] = {
    "AccountNumber", "ExpirationDate", "FirstName", "MiddleInitial",
    "ServiceCode",   "Suffix",         "Surname",   "Title"};

} // namespace korvane::opos
