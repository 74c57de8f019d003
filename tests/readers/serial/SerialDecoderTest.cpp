// The two serial framings: STX/ETX frames a reader sends by itself, and the
// answers of a command-driven reader-writer to ESC r. Chunks are split
// anywhere, noise comes between frames, frames break off.
#include "EscReadDecoder.h"
#include "StxEtxDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvane::readers;

namespace {

constexpr auto N = TrackError::None;
constexpr auto S = TrackError::Start;
constexpr auto E = TrackError::End;
constexpr auto P = TrackError::Parity;

const std::string kStx = "\x02";
const std::string kEtx = "\x03";
const std::string kEsc = "\x1b";
const std::string kFs = "\x1c";
const std::string kT1 = "B4111111111111111^TEST/CARD^3012101123400000000";
const std::string kT2 = "4111111111111111=30121011234";
const std::string kT3 = "0123456789";

std::vector<DecodedSwipe> feedChunks(InputDecoder& decoder,
                                     const std::vector<std::string>& chunks) {
    std::vector<DecodedSwipe> swipes;
    for (const std::string& chunk : chunks)
        decoder.feed(RawInput{0, 0, 0, 0, chunk},
                     [&](DecodedSwipe s) { swipes.push_back(std::move(s)); });
    return swipes;
}

std::string frame(const std::string& text) {
    return kStx + text + "\r" + kEtx;
}

// ESC s, the tracks with their markers, ? FS ESC status.
std::string answer(const std::vector<std::pair<int, std::string>>& tracks, char status = '0') {
    std::string text = kEsc + "s";
    for (const auto& [number, data] : tracks)
        text += kEsc + std::string(1, static_cast<char>(number)) + data;
    return text + "?" + kFs + kEsc + std::string(1, status);
}

void expectTracks(const CardRead& read, uint32_t tracksRead,
                  const std::array<std::string, 3>& tracks,
                  const std::array<TrackError, 3>& errors) {
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.tracksRead, tracksRead);
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(read.tracks[t], tracks[t]) << "track " << t + 1;
        EXPECT_EQ(read.errors[t], errors[t]) << "track " << t + 1;
    }
}

// Every way of cutting the input in two gives the same swipes as one chunk.
void expectSplitsAlike(InputDecoder& decoder, const std::string& input) {
    decoder.reset();
    const std::vector<DecodedSwipe> whole = feedChunks(decoder, {input});
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        decoder.reset();
        const auto split = feedChunks(decoder, {input.substr(0, cut), input.substr(cut)});
        ASSERT_EQ(split.size(), whole.size()) << "cut at " << cut;
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(split[i].read.tracks, whole[i].read.tracks) << "cut at " << cut;
            EXPECT_EQ(split[i].read.errors, whole[i].read.errors) << "cut at " << cut;
            EXPECT_EQ(split[i].read.failed, whole[i].read.failed) << "cut at " << cut;
            EXPECT_EQ(split[i].rawText, whole[i].rawText) << "cut at " << cut;
        }
    }
}

} // namespace

TEST(StxEtxDecoder, DecodesFramesWithTheirTracks) {
    struct Case {
        std::string input;
        uint32_t tracksRead;
        std::array<std::string, 3> tracks;
        std::array<TrackError, 3> errors;
    };
    const Case cases[] = {
        {frame("%" + kT1 + "?;" + kT2 + "?+" + kT3 + "?"), 7, {kT1, kT2, kT3}, {N, N, N}},
        {frame(";" + kT2 + "?"), 2, {"", kT2, ""}, {N, N, N}},
        // A failed track comes as E.
        {frame("%E?;" + kT2 + "?"), 3, {"", kT2, ""}, {P, N, N}},
        {frame("%E?;E?+E?"), 7, {}, {P, P, P}},
        // The card-sensor byte before CR is not taken for an LRC.
        {frame(";" + kT2 + "?\x01"), 2, {"", kT2, ""}, {N, N, N}},
        {frame(";" + kT2 + "?\x80"), 2, {"", kT2, ""}, {N, N, N}},
        // CR LF at the end, noise before the frame and after it.
        {"\r\nnoise" + kStx + ";" + kT2 + "?\r\n" + kEtx + "\r\n", 2, {"", kT2, ""}, {N, N, N}},
        // An empty frame: nothing read.
        {frame(""), 0, {}, {N, N, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        StxEtxDecoder decoder;
        const auto swipes = feedChunks(decoder, {c.input});
        ASSERT_EQ(swipes.size(), 1u);
        expectTracks(swipes[0].read, c.tracksRead, c.tracks, c.errors);
        EXPECT_TRUE(swipes[0].problem.empty());
        expectSplitsAlike(decoder, c.input);
    }
}

TEST(StxEtxDecoder, TrackTextDropsTheEndAndTheSensorByte) {
    const std::pair<std::string, std::string> cases[] = {
        {";1?\r", ";1?"}, {";1?\r\n", ";1?"}, {";1?\x05\r", ";1?"},
        {";1?", ";1?"},   {";1?5\r", ";1?5"}, // a printable byte is an LRC
        {"", ""},         {"\r", ""},
    };
    for (const auto& [frameText, text] : cases)
        EXPECT_EQ(StxEtxDecoder::trackText(frameText), text) << frameText;
}

TEST(StxEtxDecoder, ShowsTheFrameWithControlBytesNamed) {
    StxEtxDecoder decoder;
    const auto swipes = feedChunks(decoder, {frame(";12?\x01")});
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].rawText, "<STX>;12?<SOH><CR><ETX>");
}

TEST(StxEtxDecoder, TwoFramesInOneChunkAndOneFrameInMany) {
    StxEtxDecoder decoder;
    auto swipes = feedChunks(decoder, {frame(";1?") + "\xff\xfe" + frame(";2?")});
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_EQ(swipes[0].read.tracks[1], "1");
    EXPECT_EQ(swipes[1].read.tracks[1], "2");

    std::vector<std::string> bytes;
    for (const char c : frame(";" + kT2 + "?"))
        bytes.emplace_back(1, c);
    swipes = feedChunks(decoder, bytes);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].read.tracks[1], kT2);
}

TEST(StxEtxDecoder, ABrokenOffFrameIsAFailedReadAndTheNextOneCounts) {
    StxEtxDecoder decoder;
    // A new STX before ETX: the reader started over.
    auto swipes = feedChunks(decoder, {kStx + ";12", frame(";34?")});
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_NE(swipes[0].problem.find("STX"), std::string::npos);
    EXPECT_EQ(swipes[0].rawText, "<STX>;12");
    EXPECT_EQ(swipes[1].read.tracks[1], "34");

    // A frame that never ends fails once, at the bound; the rest of it up to
    // its ETX is noise, and the next frame decodes.
    swipes = feedChunks(
        decoder, {kStx, std::string(StxEtxDecoder::kMaxFrame + 3000, ';'), kEtx + frame(";56?")});
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_NE(swipes[0].problem.find("4096"), std::string::npos);
    EXPECT_LT(swipes[0].rawText.size(), 1000u);
    EXPECT_EQ(swipes[1].read.tracks[1], "56");
}

TEST(StxEtxDecoder, AnUnfinishedFrameTimesOutAndResetForgetsIt) {
    StxEtxDecoder decoder;
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1);
    feedChunks(decoder, {"noise"});
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1);
    feedChunks(decoder, {kStx + ";12"});
    EXPECT_EQ(decoder.pendingTimeoutMs(), StxEtxDecoder::kPendingMs);
    std::vector<DecodedSwipe> swipes;
    decoder.timeout([&](DecodedSwipe s) { swipes.push_back(std::move(s)); });
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1);
    // The frame's late end is noise.
    EXPECT_TRUE(feedChunks(decoder, {"3?\r" + kEtx}).empty());

    feedChunks(decoder, {kStx + ";12"});
    decoder.reset();
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1);
    EXPECT_TRUE(feedChunks(decoder, {"3?\r" + kEtx}).empty());
    EXPECT_EQ(feedChunks(decoder, {frame(";9?")}).size(), 1u);
}

TEST(StxEtxDecoder, SendsNoCommands) {
    StxEtxDecoder decoder;
    EXPECT_EQ(decoder.armCommand(), "");
    EXPECT_EQ(decoder.rearmCommand(), "");
    EXPECT_EQ(decoder.disarmCommand(), "");
}

TEST(EscReadDecoder, ReadsAndResetsWithItsCommands) {
    EscReadDecoder decoder;
    EXPECT_EQ(decoder.armCommand(), std::string("\x1b\x72"));
    EXPECT_EQ(decoder.rearmCommand(), std::string("\x1b\x72"));
    EXPECT_EQ(decoder.disarmCommand(), std::string("\x1b\x61"));
}

TEST(EscReadDecoder, DecodesAnswers) {
    struct Case {
        const char* what;
        std::string input;
        uint32_t tracksRead;
        std::array<std::string, 3> tracks;
        std::array<TrackError, 3> errors;
    };
    const Case cases[] = {
        {"sentinels included",
         answer({{1, "%" + kT1 + "?"}, {2, ";" + kT2 + "?"}, {3, ";" + kT3 + "?"}}),
         7,
         {kT1, kT2, kT3},
         {N, N, N}},
        {"no sentinels", answer({{1, kT1}, {2, kT2}, {3, kT3}}), 7, {kT1, kT2, kT3}, {N, N, N}},
        {"track 3 with +",
         answer({{1, ""}, {2, ""}, {3, "+" + kT3 + "?"}}),
         7,
         {"", "", kT3},
         {N, N, N}},
        {"an empty track has nothing encoded",
         answer({{1, ""}, {2, kT2}, {3, ""}}),
         7,
         {"", kT2, ""},
         {N, N, N}},
        {"only some markers", answer({{2, kT2}}), 2, {"", kT2, ""}, {N, N, N}},
        {"markers in any order", answer({{2, kT2}, {1, kT1}}), 3, {kT1, kT2, ""}, {N, N, N}},
        {"a blank card", answer({{1, ""}, {2, ""}, {3, ""}}), 7, {}, {S, S, S}},
        {"read error: the empty track failed",
         answer({{1, ""}, {2, kT2}, {3, ""}}, '1'),
         7,
         {"", kT2, ""},
         {S, N, S}},
        {"read error: no end sentinel",
         answer({{1, "%" + kT1 + "?"}, {2, ";" + kT2}, {3, ";" + kT3 + "?"}}, '1'),
         7,
         {kT1, "", kT3},
         {N, E, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EscReadDecoder decoder;
        const auto swipes = feedChunks(decoder, {c.input});
        ASSERT_EQ(swipes.size(), 1u);
        expectTracks(swipes[0].read, c.tracksRead, c.tracks, c.errors);
        EXPECT_EQ(swipes[0].problem, "");
        expectSplitsAlike(decoder, "noise" + kEsc + "x" + c.input + "\r\n");
    }
}

TEST(EscReadDecoder, FailsWholeReadsItCannotPlace) {
    const std::pair<std::string, const char*> cases[] = {
        {answer({{1, kT1}, {2, kT2}, {3, kT3}}, '1'), "31h"},
        {answer({{1, kT1}}, '2'), "command format error"},
        {answer({{1, kT1}}, '4'), "invalid command"},
        {answer({{1, kT1}}, '9'), "wrong mode"},
        {answer({{1, kT1}}, 'Z'), "5Ah"},
        {answer({}), "without any track"},
        {answer({{4, kT1}}), "unknown track marker ESC 04h"},
        {answer({{1, kT1}, {1, kT1}}), "track 1 twice"},
        {kEsc + "s" + "abc" + kEsc + "\x01" + "x?" + kFs + kEsc + "0", "outside a track"},
        {kEsc + "s" + kEsc + "\x01" + "x" + kFs + kEsc + "0", "does not end in ?"},
        {kEsc + "s" + kEsc + "\x01" + "x?" + kFs + "0", "no ESC and status"},
    };
    for (const auto& [input, problem] : cases) {
        SCOPED_TRACE(problem);
        EscReadDecoder decoder;
        const auto swipes = feedChunks(decoder, {input, answer({{2, kT2}})});
        ASSERT_EQ(swipes.size(), 2u);
        EXPECT_TRUE(swipes[0].read.failed);
        EXPECT_EQ(swipes[0].read.tracksRead, 0u);
        EXPECT_NE(swipes[0].problem.find(problem), std::string::npos) << swipes[0].problem;
        // The next answer is read as usual.
        EXPECT_FALSE(swipes[1].read.failed);
        EXPECT_EQ(swipes[1].read.tracks[1], kT2);
    }
}

TEST(EscReadDecoder, ShowsTheAnswerWithControlBytesNamed) {
    EscReadDecoder decoder;
    const auto swipes = feedChunks(decoder, {answer({{2, ";12?"}})});
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].rawText, "<ESC>s<ESC><STX>;12?"
                                 "?<FS><ESC>0");
}

TEST(EscReadDecoder, BoundsAnAnswerThatNeverEnds) {
    EscReadDecoder decoder;
    auto swipes =
        feedChunks(decoder, {kEsc + "s", std::string(EscReadDecoder::kMaxAnswer + 500, 'x'),
                             answer({{2, kT2}})});
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_NE(swipes[0].problem.find("1024"), std::string::npos);
    EXPECT_EQ(swipes[1].read.tracks[1], kT2);
}

TEST(EscReadDecoder, AnUnfinishedAnswerTimesOutAndResetForgetsIt) {
    EscReadDecoder decoder;
    feedChunks(decoder, {kEsc});
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1); // a lone ESC is no answer yet
    feedChunks(decoder, {"s" + kEsc + "\x02" + "12"});
    EXPECT_EQ(decoder.pendingTimeoutMs(), EscReadDecoder::kPendingMs);
    std::vector<DecodedSwipe> swipes;
    decoder.timeout([&](DecodedSwipe s) { swipes.push_back(std::move(s)); });
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1);

    // A disconnect mid-answer: the rest after reset is noise.
    feedChunks(decoder, {kEsc + "s" + kEsc + "\x02" + "12"});
    decoder.reset();
    EXPECT_EQ(decoder.pendingTimeoutMs(), -1);
    EXPECT_TRUE(feedChunks(decoder, {"34?" + kFs + kEsc + "0"}).empty());
    EXPECT_EQ(feedChunks(decoder, {answer({{2, kT2}})}).size(), 1u);
}
