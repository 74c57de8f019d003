#include "HidKind.h"
#include "HidrawChannel.h"
#include "ReportBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace korvane::readers;
using namespace korvane::readers::testing;

namespace {

DeviceReaderEntry entry(std::map<std::string, std::string> attributes) {
    DeviceReaderEntry e;
    e.name = "Secure";
    e.kind = "hid";
    e.device = "usb:1234:5678";
    e.attributes = std::move(attributes);
    return e;
}

} // namespace

TEST(HidKindTest, ChecksItsOwnAttributes) {
    const auto kind = makeHidKind();
    EXPECT_EQ(kind->name(), "hid");
    EXPECT_EQ(kind->subsystem(), "hidraw");
    struct Case {
        std::map<std::string, std::string> attributes;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {{}, {}},
        {{{"format", "plain-337"}}, {}},
        {{{"format", "secure-887"}}, {}},
        {{{"format", "secure-856"}}, {"unknown format \"secure-856\" (plain-337 or secure-887)"}},
        {{{"format", ""}}, {"unknown format \"\" (plain-337 or secure-887)"}},
        {{{"format", "PLAIN-337"}}, {"unknown format \"PLAIN-337\" (plain-337 or secure-887)"}},
        {{{"layout", "de"}, {"baud", "9600"}},
         {"unknown attribute \"baud\"", "unknown attribute \"layout\""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kind->check(entry(c.attributes)), c.problems);
    }
}

TEST(HidKindTest, CapabilitiesFollowTheFormat) {
    const auto kind = makeHidKind();
    const ReaderCapabilities plain = kind->capabilities(entry({}));
    EXPECT_EQ(plain.capDataEncryption, 0x1);
    EXPECT_FALSE(plain.capTrackDataMasking);
    EXPECT_FALSE(plain.capJisTwo);
    EXPECT_TRUE(plain.capIso);
    EXPECT_TRUE(plain.capTransmitSentinels);
    EXPECT_EQ(plain.capPowerReporting, 1);
    EXPECT_NE(plain.physicalDescription.find("plain-337"), std::string::npos);

    const ReaderCapabilities secure = kind->capabilities(entry({{"format", "secure-887"}}));
    EXPECT_EQ(secure.capDataEncryption, 0x2);
    EXPECT_EQ(secure.defaultEncryptionAlgorithm, 2);
    EXPECT_TRUE(secure.capTrackDataMasking);
    EXPECT_EQ(secure.capDeviceAuthentication, 0);
    EXPECT_EQ(secure.capWritableTracks, 0);

    // The decoder reads the configured format.
    const auto decoder = kind->makeDecoder(entry({{"format", "secure-887"}}));
    RawInput input;
    input.bytes = secureReport(SecureSwipe{{kTrack1, "", ""}});
    bool sealed = false;
    decoder->feed(input, [&](DecodedSwipe s) { sealed = s.read.sealed.has_value(); });
    EXPECT_TRUE(sealed);
    EXPECT_EQ(kind->recordingFormat().suffix(), ".hid");
    EXPECT_NE(kind->permissionHint().find("hidraw"), std::string::npos);
}

TEST(HidrawChannelTest, OpenFailuresSayWhatIsWrong) {
    HidrawChannel channel;
    const auto dir =
        std::filesystem::temp_directory_path() / ("korvane-hidraw-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "report-file";
    std::fclose(std::fopen(file.c_str(), "w"));

    const OpenResult missing = channel.open((dir / "hidraw9").string(), {});
    EXPECT_EQ(missing.failure, OpenFailure::Absent);
    EXPECT_NE(missing.message.find("hidraw9"), std::string::npos);

    for (const std::string& node : {file.string(), dir.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(node);
        const OpenResult other = channel.open(node, {});
        EXPECT_EQ(other.failure, OpenFailure::Other);
        EXPECT_NE(other.message.find("not a hidraw device"), std::string::npos) << other.message;
        EXPECT_FALSE(channel.isOpen());
    }
    channel.setReading(true); // closed: nothing happens
    EXPECT_GE(channel.bufferSize(), 4096u);
    std::filesystem::remove_all(dir);
}
