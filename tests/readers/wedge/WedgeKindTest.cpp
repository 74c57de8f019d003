// The wedge kind's attributes and parts, and what its channel says about
// nodes that are missing or not input devices (no hardware here).
#include "WedgeKind.h"
#include "EvdevChannel.h"
#include "WedgeTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace korvane::readers;
using namespace korvane::readers::test;

namespace {

DeviceReaderEntry entry(std::map<std::string, std::string> attributes) {
    DeviceReaderEntry e;
    e.name = "Wedge";
    e.kind = "wedge";
    e.device = "replay";
    e.attributes = std::move(attributes);
    return e;
}

} // namespace

TEST(WedgeKind, ChecksItsAttributes) {
    const auto kind = makeWedgeKind();
    EXPECT_EQ(kind->name(), "wedge");
    EXPECT_EQ(kind->subsystem(), "input");
    const struct {
        std::map<std::string, std::string> attributes;
        const char* problem; // nullptr: good
    } cases[] = {
        {{}, nullptr},
        {{{"layout", "de(nodeadkeys)"}, {"gapMs", "20"}}, nullptr},
        {{{"layout", "fr"}, {"gapMs", "10000"}}, nullptr},
        {{{"layout", "zz"}}, "unknown layout \"zz\""},
        {{{"layout", "de (x)"}}, "bad layout"},
        {{{"gapMs", "19"}}, "gapMs \"19\" must be"},
        {{{"gapMs", "10001"}}, "gapMs \"10001\" must be"},
        {{{"gapMs", "250ms"}}, "gapMs \"250ms\" must be"},
        {{{"gapMs", ""}}, "gapMs \"\" must be"},
        {{{"baud", "9600"}}, "unknown attribute \"baud\""},
    };
    for (const auto& c : cases) {
        const auto problems = kind->check(entry(c.attributes));
        if (c.problem == nullptr) {
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            ASSERT_EQ(problems.size(), 1u) << c.problem;
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

TEST(WedgeKind, PartsFollowTheEntry) {
    const auto kind = makeWedgeKind();
    const auto e = entry({{"layout", "de"}, {"gapMs", "80"}});
    const ReaderCapabilities caps = kind->capabilities(e);
    EXPECT_TRUE(caps.capIso);
    EXPECT_FALSE(caps.capJisOne);
    EXPECT_FALSE(caps.capJisTwo);
    EXPECT_TRUE(caps.capTransmitSentinels);
    EXPECT_EQ(caps.capPowerReporting, 1);
    EXPECT_EQ(caps.capDataEncryption, 0x1);
    EXPECT_EQ(caps.capWritableTracks, 0);
    EXPECT_NE(caps.physicalDescription.find("layout de"), std::string::npos);

    const auto decoder = kind->makeDecoder(e);
    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit deliver = [&swipes](DecodedSwipe s) {
        swipes.push_back(std::move(s));
    };
    // ";" is Shift+comma on de; "?" is Shift+ß.
    for (uint16_t code : {KEY_LEFTSHIFT, KEY_COMMA})
        decoder->feed(event(EV_KEY, code, 1), deliver);
    decoder->feed(event(EV_KEY, KEY_LEFTSHIFT, 0), deliver);
    decoder->feed(event(EV_KEY, KEY_1, 1), deliver);
    decoder->feed(event(EV_KEY, KEY_LEFTSHIFT, 1), deliver);
    decoder->feed(event(EV_KEY, KEY_MINUS, 1), deliver);
    EXPECT_EQ(decoder->pendingTimeoutMs(), 80);
    decoder->timeout(deliver);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].read.tracks[1], "1");

    EXPECT_EQ(kind->recordingFormat().suffix(), ".evemu");
    EXPECT_NE(kind->permissionHint().find("usermod -aG input"), std::string::npos);
    EXPECT_NE(kind->permissionHint().find("70-korvane-card-readers.rules"), std::string::npos);
    EXPECT_TRUE(kind->makeChannel(e) != nullptr);
}

// A services file of thousands of readers in one layout compiles it once:
// checking the entries and making their decoders share the compiled keymap.
TEST(WedgeKind, CompilesEachLayoutOnceForAllItsReaders) {
    const auto layouts = std::make_shared<LayoutCache>();
    const auto kind = makeWedgeKind(layouts);
    const struct {
        const char* layout;
        const char* problem; // nullptr: good
    } cases[] = {
        {"de", nullptr},
        {"de(nodeadkeys)", nullptr},
        {"zz", "unknown layout \"zz\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        for (int reader = 0; reader < 200; ++reader) {
            const auto problems = kind->check(entry({{"layout", c.layout}}));
            if (c.problem == nullptr) {
                ASSERT_TRUE(problems.empty()) << problems.front();
            } else {
                ASSERT_EQ(problems.size(), 1u);
                ASSERT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
            }
        }
    }
    EXPECT_EQ(layouts->compilations(), 3);

    // Opening readers takes the layout already compiled; each still types
    // on its own keys: one holding Shift does not shift the other.
    const auto first = kind->makeDecoder(entry({{"layout", "de"}, {"gapMs", "20"}}));
    const auto second = kind->makeDecoder(entry({{"layout", "de"}, {"gapMs", "20"}}));
    EXPECT_EQ(layouts->compilations(), 3);
    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit deliver = [&swipes](DecodedSwipe s) {
        swipes.push_back(std::move(s));
    };
    first->feed(event(EV_KEY, KEY_LEFTSHIFT, 1), deliver);
    first->feed(event(EV_KEY, KEY_COMMA, 1), deliver); // ";" on de
    second->feed(event(EV_KEY, KEY_Y, 1), deliver);    // "z" on de
    first->timeout(deliver);
    second->timeout(deliver);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_EQ(swipes[0].rawText, ";");
    EXPECT_EQ(swipes[1].rawText, "z");
}

TEST(EvdevChannel, TellsMissingFromWrongNodes) {
    EvdevChannel channel;
    OpenResult result = channel.open("/dev/input/no-such-event-node", {});
    EXPECT_EQ(result.failure, OpenFailure::Absent);
    EXPECT_FALSE(channel.isOpen());

    const auto path = std::filesystem::temp_directory_path() /
                      ("korvane-not-evdev-" + std::to_string(::getpid()));
    std::ofstream(path) << "not an input device\n";
    result = channel.open(path.string(), {});
    std::filesystem::remove(path);
    EXPECT_EQ(result.failure, OpenFailure::Other);
    EXPECT_NE(result.message.find("not an input event device"), std::string::npos)
        << result.message;
    EXPECT_FALSE(channel.isOpen());
    channel.setReading(true); // closed: nothing to do, nothing breaks
    channel.close();
}
