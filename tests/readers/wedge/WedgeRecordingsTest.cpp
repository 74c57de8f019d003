// Recordings of readers typing in several layouts (made by
// make_recordings.py), parsed as evemu and decoded: the tracks and errors
// of every swipe.
#include "EvemuFormat.h"
#include "WedgeTestSupport.h"

#include <fstream>
#include <sstream>

using namespace korvane::readers;
using namespace korvane::readers::test;

namespace {

constexpr auto N = TrackError::None;
constexpr auto E = TrackError::End;
constexpr auto P = TrackError::Parity;
constexpr auto L = TrackError::Lrc;

const std::string kT1 = "B4111111111111111^TEST/CARD^3012101123400000000";
const std::string kT2 = "4111111111111111=30121011234";

struct Swipe {
    bool failed;
    uint32_t tracksRead;
    std::array<std::string, 3> tracks;
    std::array<TrackError, 3> errors;
};

const Swipe kCard{false, 3, {kT1, kT2}, {N, N, N}};
const Swipe kFailed{true, 0, {}, {N, N, N}};
const Swipe kShortTrack2{false, 2, {"", "1234567890"}, {N, N, N}};

struct Case {
    const char* file;
    const char* layout;
    std::vector<Swipe> swipes;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(WedgeRecordings, DecodeToTheirTracks) {
    const Case cases[] = {
        {"us_enter", "us", {kCard}},
        {"de_enter", "de", {kCard}},
        {"fr_enter", "fr", {kCard}},
        {"fr_dead_circumflex", "fr", {{false, 1, {kT1}, {N, N, N}}}},
        {"us_capslock", "us", {kCard}},
        // Capitals shifted while Caps Lock is on come out lower case.
        {"us_capslock_shifted", "us", {{false, 3, {"", kT2}, {P, N, N}}}},
        {"us_keypad", "us", {{false, 2, {"", kT2}, {N, N, N}}}},
        {"us_pause_ended", "us", {kCard, kShortTrack2}},
        {"us_error_tracks", "us", {{false, 3, {}, {P, P, N}}}},
        {"us_missing_end_sentinel", "us", {{false, 3, {"", kT2}, {E, N, N}}}},
        {"us_missing_start_sentinels", "us", {kFailed}},
        {"us_lrc", "us", {{false, 3, {kT1}, {N, L, N}}}},
        {"us_back_to_back", "us", {kCard, kShortTrack2}},
        {"us_same_instant", "us", {kCard}},
        {"us_syn_dropped", "us", {kFailed, kShortTrack2}},
        {"de_line_too_long", "de", {kFailed, kShortTrack2}},
        // The layout matters: a French reader read as a US one types no
        // sentinels, a German one no end sentinel.
        {"fr_enter", "us", {kFailed}},
        {"de_enter", "us", {{false, 1, {}, {E, N, N}}}},
    };
    const EvemuFormat format;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.layout);
        const std::string path = std::string(KORVANE_WEDGE_RECORDINGS) + "/" + c.file + ".evemu";
        std::string error;
        const auto recording = format.parse(readFile(path), error);
        ASSERT_TRUE(recording) << error;
        EXPECT_EQ(recording->device.vendor, 0x1234);

        auto decoder = makeDecoder(c.layout);
        const auto swipes = decodeAll(*decoder, recording->inputs);
        ASSERT_EQ(swipes.size(), c.swipes.size());
        for (size_t s = 0; s < swipes.size(); ++s) {
            SCOPED_TRACE("swipe " + std::to_string(s + 1) + ": " +
                         swipes[s].rawText.substr(0, 120));
            const CardRead& read = swipes[s].read;
            const Swipe& want = c.swipes[s];
            EXPECT_EQ(read.failed, want.failed);
            EXPECT_EQ(swipes[s].problem.empty(), !want.failed) << swipes[s].problem;
            EXPECT_LE(swipes[s].rawText.size(), WedgeDecoder::kMaxLine);
            if (want.failed)
                continue;
            EXPECT_EQ(read.tracksRead, want.tracksRead);
            for (size_t t = 0; t < 3; ++t) {
                EXPECT_EQ(read.tracks[t], want.tracks[t]) << "track " << t + 1;
                EXPECT_EQ(read.errors[t], want.errors[t]) << "track " << t + 1;
            }
        }
    }
}
