// The shapes a read takes for the host, checked without a service: which
// tracks are handed over, each track's length in the DataEvent status, and
// each track's code in a per-track ErrorEvent.

#include "OposCodes.h"
#include "ReadData.h"

#include <gtest/gtest.h>

namespace korvane::opos {
namespace {

using namespace opos_codes;
using readers::CardRead;
using readers::TrackError;

CardRead read(std::array<std::string, 4> tracks, std::array<TrackError, 4> errors) {
    CardRead r;
    r.tracks = std::move(tracks);
    r.errors = errors;
    r.tracksRead = 0xf;
    return r;
}

TEST(ReadData, GoodTracksAndTheirCodes) {
    const CardRead r = read({"B41^X^30", "", "x", ""},
                            {TrackError::None, TrackError::Start, TrackError::Parity,
                             TrackError::None});
    EXPECT_EQ(readers::goodTracks(r), 0x9u) << "tracks 1 and 4";
    EXPECT_EQ(packedTrackCodes(r), OPOS_EMSR_START << 8 | OPOS_EMSR_PARITY << 16);
}

TEST(ReadData, StatusCarriesTheLengthsOfTheTracksHandedOver) {
    const CardRead r = read({"B4111^CARD/TEST^30121", std::string(300, '1'), "5", ""},
                            {TrackError::None, TrackError::None, TrackError::None,
                             TrackError::None});
    DataShape shape;
    shape.decodeData = false; // lengths as sent, no parsing
    int32_t status = -1;
    const DataProperties data = buildData(r, 0x3, shape, status);
    EXPECT_EQ(status & 0xff, 21);
    EXPECT_EQ(status >> 8 & 0xff, 255) << "a length beyond a byte shows as 255";
    EXPECT_EQ(status >> 16, 0) << "track 3 was not asked for";
    EXPECT_TRUE(data.tracks[2].empty());
    EXPECT_EQ(data.cardType, u"");
}

} // namespace
} // namespace korvane::opos
