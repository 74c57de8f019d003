// Lines and swipes from key events: Enter and pauses, dropped events, the
// line limit, autorepeat and what is not a key.
#include "WedgeTestSupport.h"

using namespace korvane::readers;
using namespace korvane::readers::test;

TEST(WedgeDecoder, EnterEndsASwipeAndAnEmptyLineIsNothing) {
    auto decoder = makeDecoder();
    int64_t t = 0;
    auto inputs = typeUs("\n;123?\n\n", t);
    // The keypad's Enter ends a line too.
    auto more = typeUs(";456?", t);
    tap(more, KEY_KPENTER, t);
    inputs.insert(inputs.end(), more.begin(), more.end());
    const auto swipes = decodeAll(*decoder, inputs);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_EQ(swipes[0].rawText, ";123?");
    EXPECT_EQ(swipes[0].read.tracksRead, 2u);
    EXPECT_EQ(swipes[0].read.tracks[1], "123");
    EXPECT_EQ(swipes[1].read.tracks[1], "456");
    EXPECT_EQ(decoder->pendingTimeoutMs(), -1);
}

TEST(WedgeDecoder, APauseEndsALineWithoutEnter) {
    auto decoder = makeDecoder("us", 100);
    int64_t t = 0;
    auto inputs = typeUs(";12?", t);
    t += 150'000; // longer than the gap: the next key starts a new line
    auto second = typeUs(";34?", t);
    inputs.insert(inputs.end(), second.begin(), second.end());

    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit deliver = [&swipes](DecodedSwipe s) {
        swipes.push_back(std::move(s));
    };
    EXPECT_EQ(decoder->pendingTimeoutMs(), -1);
    for (const RawInput& in : inputs)
        decoder->feed(in, deliver);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].read.tracks[1], "12");
    EXPECT_EQ(decoder->pendingTimeoutMs(), 100);
    decoder->timeout(deliver);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_EQ(swipes[1].read.tracks[1], "34");
    EXPECT_EQ(decoder->pendingTimeoutMs(), -1);
    decoder->timeout(deliver); // nothing pending: nothing more
    EXPECT_EQ(swipes.size(), 2u);
}

TEST(WedgeDecoder, DroppedEventsFailTheSwipeInProgress) {
    auto decoder = makeDecoder();
    int64_t t = 0;
    auto inputs = typeUs(";12", t);
    inputs.push_back(event(EV_SYN, SYN_DROPPED, 0, t));
    // Until the next SYN_REPORT the events are partial and type nothing.
    inputs.push_back(event(EV_KEY, KEY_LEFTSHIFT, 1, t));
    inputs.push_back(event(EV_KEY, KEY_5, 1, t));
    inputs.push_back(event(EV_KEY, KEY_5, 0, t));
    inputs.push_back(event(EV_KEY, KEY_LEFTSHIFT, 0, t));
    inputs.push_back(event(EV_SYN, SYN_REPORT, 0, t));
    auto rest = typeUs("34?\n;56?\n", t);
    inputs.insert(inputs.end(), rest.begin(), rest.end());

    const auto swipes = decodeAll(*decoder, inputs);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_EQ(swipes[0].rawText, ";1234?");
    EXPECT_NE(swipes[0].problem.find("dropped"), std::string::npos) << swipes[0].problem;
    EXPECT_FALSE(swipes[1].read.failed);
    EXPECT_EQ(swipes[1].read.tracks[1], "56");
}

TEST(WedgeDecoder, DroppedEventsBetweenSwipesStillFailOnce) {
    // The kernel may have dropped a whole swipe: the tester hears of it.
    auto decoder = makeDecoder();
    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit deliver = [&swipes](DecodedSwipe s) {
        swipes.push_back(std::move(s));
    };
    decoder->feed(event(EV_SYN, SYN_DROPPED, 0), deliver);
    decoder->feed(event(EV_SYN, SYN_REPORT, 0), deliver);
    EXPECT_GE(decoder->pendingTimeoutMs(), 0);
    decoder->timeout(deliver);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_EQ(decoder->pendingTimeoutMs(), -1);
}

TEST(WedgeDecoder, ALineOverTheLimitFailsWithBoundedMemory) {
    auto decoder = makeDecoder();
    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit deliver = [&swipes](DecodedSwipe s) {
        swipes.push_back(std::move(s));
    };
    size_t largest = 0;
    for (int i = 0; i < 3 * static_cast<int>(WedgeDecoder::kMaxLine); ++i) {
        decoder->feed(event(EV_KEY, KEY_1, 1), deliver);
        decoder->feed(event(EV_KEY, KEY_1, 0), deliver);
        largest = std::max(largest, decoder->pendingText().size());
        largest = std::max(largest, decoder->pendingText().capacity());
    }
    EXPECT_LE(largest, 2 * WedgeDecoder::kMaxLine); // the string's own growth, no more
    EXPECT_EQ(decoder->pendingText().size(), WedgeDecoder::kMaxLine);
    EXPECT_TRUE(swipes.empty());
    int64_t t = 0;
    for (const RawInput& in : typeUs("\n;12?\n", t))
        decoder->feed(in, deliver);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_EQ(swipes[0].rawText.size(), WedgeDecoder::kMaxLine);
    EXPECT_NE(swipes[0].problem.find("4096"), std::string::npos) << swipes[0].problem;
    // The next line is read as usual.
    EXPECT_FALSE(swipes[1].read.failed);
    EXPECT_EQ(swipes[1].read.tracks[1], "12");
}

TEST(WedgeDecoder, IgnoresAutorepeatAndOtherEvents) {
    auto decoder = makeDecoder();
    std::vector<RawInput> inputs = {
        event(EV_MSC, MSC_SCAN, 0x70027), event(EV_KEY, KEY_SEMICOLON, 1),
        event(EV_KEY, KEY_SEMICOLON, 2), // autorepeat
        event(EV_KEY, KEY_SEMICOLON, 0),  event(EV_LED, LED_CAPSL, 1),
        event(EV_KEY, KEY_7, 7), // no such key state
        event(EV_KEY, KEY_7, 1),          event(EV_KEY, KEY_7, 0),
        event(EV_KEY, KEY_LEFTSHIFT, 1),  event(EV_KEY, KEY_SLASH, 1),
        event(EV_KEY, KEY_SLASH, 0),      event(EV_KEY, KEY_LEFTSHIFT, 0),
        event(EV_REL, REL_X, 5),          event(EV_KEY, KEY_ENTER, 1),
        event(EV_KEY, KEY_ENTER, 0),
    };
    const auto swipes = decodeAll(*decoder, inputs);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].rawText, ";7?");
}

TEST(WedgeDecoder, TextWithoutTracksFailsAndSaysWhy) {
    // A reader typing in another layout than configured: no sentinels survive.
    auto decoder = makeDecoder();
    int64_t t = 0;
    const auto swipes = decodeAll(*decoder, typeUs("1234=5\n", t));
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_NE(swipes[0].problem.find("layout"), std::string::npos) << swipes[0].problem;
}

TEST(WedgeDecoder, ResetForgetsTheLineAndTheKeys) {
    auto decoder = makeDecoder();
    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit deliver = [&swipes](DecodedSwipe s) {
        swipes.push_back(std::move(s));
    };
    int64_t t = 0;
    for (const RawInput& in : typeUs(";12", t))
        decoder->feed(in, deliver);
    decoder->feed(event(EV_KEY, KEY_LEFTSHIFT, 1), deliver);
    decoder->reset();
    EXPECT_EQ(decoder->pendingTimeoutMs(), -1);
    for (const RawInput& in : typeUs(";34?\n", t))
        decoder->feed(in, deliver);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].rawText, ";34?");
}

TEST(WedgeDecoder, ADeadKeyBeforeEnterIsTyped) {
    auto decoder = makeDecoder("de");
    std::vector<RawInput> inputs;
    int64_t t = 0;
    for (uint16_t code : {KEY_3, KEY_GRAVE, KEY_ENTER})
        tap(inputs, code, t);
    const auto swipes = decodeAll(*decoder, inputs);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].rawText, "3^");
}

TEST(WedgeDecoder, DropLongAfterTheLastSwipeBelongsToTheNextOne) {
    // Events lost at the start of a swipe: the swipe fails once, not twice.
    auto decoder = makeDecoder("us", 100);
    int64_t t = 0;
    auto inputs = typeUs(";1?\n", t);
    t += 10'000'000;
    inputs.push_back(event(EV_SYN, SYN_DROPPED, 0, t));
    inputs.push_back(event(EV_SYN, SYN_REPORT, 0, t));
    auto rest = typeUs("23?\n", t);
    inputs.insert(inputs.end(), rest.begin(), rest.end());
    const auto swipes = decodeAll(*decoder, inputs);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_FALSE(swipes[0].read.failed);
    EXPECT_TRUE(swipes[1].read.failed);
    EXPECT_EQ(swipes[1].rawText, "23?");
}

TEST(WedgeDecoder, DropAfterAPauseDoesNotSpoilTheLineBefore) {
    auto decoder = makeDecoder("us", 100);
    int64_t t = 0;
    auto inputs = typeUs(";1?", t); // no Enter: ends with the pause
    t += 10'000'000;
    inputs.push_back(event(EV_SYN, SYN_DROPPED, 0, t));
    inputs.push_back(event(EV_SYN, SYN_REPORT, 0, t));
    auto rest = typeUs("23?\n", t);
    inputs.insert(inputs.end(), rest.begin(), rest.end());
    const auto swipes = decodeAll(*decoder, inputs);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_FALSE(swipes[0].read.failed);
    EXPECT_EQ(swipes[0].read.tracks[1], "1");
    EXPECT_TRUE(swipes[1].read.failed);
}
