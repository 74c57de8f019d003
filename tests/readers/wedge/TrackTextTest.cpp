// The split of a text reader's swipe into tracks: sentinels, LRC, failed
// tracks and what lies outside any track.
#include "TrackText.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvane::readers;

namespace {

constexpr auto N = TrackError::None;
constexpr auto S = TrackError::Start;
constexpr auto E = TrackError::End;
constexpr auto P = TrackError::Parity;
constexpr auto L = TrackError::Lrc;

struct Case {
    const char* text;
    uint32_t tracksRead;
    std::array<std::string, 3> tracks;
    std::array<TrackError, 3> errors;
};

const std::string kT1 = "B4111111111111111^TEST/CARD^3012101123400000000";
const std::string kT2 = "4111111111111111=30121011234";

} // namespace

TEST(TrackText, SplitsTexts) {
    const Case cases[] = {
        {"", 0, {}, {N, N, N}},
        {"no sentinels at all", 0, {}, {N, N, N}},
        {"%A1?", 1, {"A1"}, {N, N, N}},
        {";123?", 2, {"", "123"}, {N, N, N}},
        {";123?;456?", 6, {"", "123", "456"}, {N, N, N}},
        {";123?+456?", 6, {"", "123", "456"}, {N, N, N}},
        {"+456?", 4, {"", "", "456"}, {N, N, N}},
        {"%A1?;123?;456?", 7, {"A1", "123", "456"}, {N, N, N}},
        // Text around and between the tracks is not part of any.
        {"xx%A1?\r\nyy;123?\tzz", 3, {"A1", "123"}, {N, N, N}},
        // LRC characters: the right ones pass, a wrong one fails only its track.
        {"%A1?J;1234567890?5", 3, {"A1", "1234567890"}, {N, N, N}},
        {"%A1?K;1234567890?5", 3, {"", "1234567890"}, {L, N, N}},
        {";1234567890?6", 2, {}, {N, L, N}},
        // An LRC outside the track's character set cannot match.
        {";1234567890?A", 2, {}, {N, L, N}},
        // A start sentinel after "?" starts a track; a line end is no LRC.
        {";1234567890?\r", 2, {"", "1234567890"}, {N, N, N}},
        // "+" track 3 is checked as an ISO track that starts with ";".
        {"+1234567890?5", 4, {"", "", "1234567890"}, {N, N, N}},
        // The reader could not decode the track.
        {"%E?;E?;E?", 7, {}, {P, P, P}},
        {"%E?;123?", 3, {"", "123"}, {P, N, N}},
        // Sentinels with nothing between: no data start on the stripe.
        {"%?;?", 3, {}, {S, S, N}},
        // No end sentinel: the text ends, or the next track starts first.
        {"%A1", 1, {}, {E, N, N}},
        {"%A1;123?", 3, {"", "123"}, {E, N, N}},
        {";123;456?", 6, {"", "", "456"}, {N, E, N}},
        {"%", 1, {}, {E, N, N}},
        // Characters outside the track's set.
        {";12a3?", 2, {}, {N, P, N}},
        {"%a1?", 1, {}, {P, N, N}},
        {";1=2?", 2, {"", "1=2"}, {N, N, N}},
        // A repeat of a track already read is skipped.
        {"%A1?%B2?", 1, {"A1"}, {N, N, N}},
        {";1?;2?;3?", 6, {"", "1", "2"}, {N, N, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CardRead read = splitTrackText(c.text);
        EXPECT_FALSE(read.failed);
        EXPECT_EQ(read.tracksRead, c.tracksRead);
        for (size_t t = 0; t < 3; ++t) {
            EXPECT_EQ(read.tracks[t], c.tracks[t]) << "track " << t + 1;
            EXPECT_EQ(read.errors[t], c.errors[t]) << "track " << t + 1;
        }
        EXPECT_TRUE(read.tracks[3].empty());
        EXPECT_EQ(read.errors[3], N);
    }
}

TEST(TrackText, FullIsoCardWithLrc) {
    // LRCs worked out by hand from the 6-bit and 4-bit values.
    const CardRead read = splitTrackText("%" + kT1 + "?D;" + kT2 + "?8");
    EXPECT_EQ(read.tracksRead, 3u);
    EXPECT_EQ(read.tracks[0], kT1);
    EXPECT_EQ(read.tracks[1], kT2);
    EXPECT_EQ(read.errors[0], N);
    EXPECT_EQ(read.errors[1], N);

    const CardRead bad = splitTrackText("%" + kT1 + "?E;" + kT2 + "?9");
    EXPECT_EQ(bad.errors[0], L);
    EXPECT_EQ(bad.errors[1], L);
}

TEST(TrackText, TooLongTrackFails) {
    const std::string longTrack2 = ";" + std::string(38, '1') + "?";
    EXPECT_EQ(splitTrackText(longTrack2).errors[1], P);
    const std::string fits = ";" + std::string(37, '1') + "?";
    EXPECT_EQ(splitTrackText(fits).errors[1], N);
}

// Masked text keeps what splitTrackText finds: the same tracks, lengths and
// errors, the check character computed again.
TEST(TrackText, MaskedTextSplitsAlike) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"%B4012888888881881^DOE/JANE^2912?", "%B401288000000" "1881^00000000^0000?"},
        // What a track may not hold stays, so the track still fails.
        {";4012888888881881=29a?", ";4012880000001881=00a?"},
        {"%E?;E?", "%E?;E?"},
        {";4012888888881881=29", ";4012880000001881=00"},
        // Outside any track: masked, though nobody reads it.
        {"id 4012888888881881\r\n;1?", "00 0000000000000000\r\n;0?"},
        // Check characters: good stays good, wrong stays wrong by as much.
        {"%" "B4111111111111111^TEST/CARD^3012101123400000000?D;4111111111111111=30121011234?8",
         nullptr},
        {"%" "B4111111111111111^TEST/CARD^3012101123400000000?E;4111111111111111=30121011234?9",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string masked = maskTrackText(c.text);
        if (c.masked != nullptr) {
            EXPECT_EQ(masked, c.masked);
        }
        const CardRead clear = splitTrackText(c.text);
        const CardRead read = splitTrackText(masked);
        EXPECT_EQ(read.tracksRead, clear.tracksRead);
        EXPECT_EQ(read.errors, clear.errors);
        for (size_t t = 0; t < 4; ++t)
            EXPECT_EQ(read.tracks[t].size(), clear.tracks[t].size()) << "track " << t + 1;
    }
    // Whatever the digits, the recomputed check character never reads as a
    // start sentinel (which would start another track).
    for (int n = 0; n < 2000; ++n) {
        std::string pan = "4012";
        uint32_t seed = static_cast<uint32_t>(n) * 7919u + 13u;
        for (int d = 0; d < 12; ++d, seed = seed * 31u + 7u)
            pan += static_cast<char>('0' + (seed >> 4) % 10);
        const std::string t1 = "B" + pan + "^DOE/JANE^2912101";
        const std::string t2 = pan + "=2912101";
        for (const int wrong : {0, 1, 6}) {
            // The right check characters, then wrong by as much.
            const auto lrc = [&](int track, const std::string& content) {
                const int base = track == 0 ? 0x20 : 0x30, mask = track == 0 ? 0x3F : 0x0F;
                int v = ((track == 0 ? '%' : ';') - base) & mask;
                for (const char ch : content + "?")
                    v ^= (ch - base) & mask;
                return static_cast<char>(base + (v ^ wrong));
            };
            const std::string text = "%" + t1 + "?" + lrc(0, t1) + ";" + t2 + "?" + lrc(1, t2);
            const CardRead clear = splitTrackText(text);
            const CardRead read = splitTrackText(maskTrackText(text));
            ASSERT_EQ(read.tracksRead, clear.tracksRead) << text;
            ASSERT_EQ(read.errors, clear.errors) << text;
        }
    }
}
