// The serial kind as the services file sees it: its attributes and their
// values checked, the line settings read, and the parts it makes.
#include "SerialKind.h"
#include "SerialSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace korvane::readers;

namespace {

using Attributes = std::map<std::string, std::string>;

DeviceReaderEntry entry(Attributes attributes) {
    DeviceReaderEntry e;
    e.name = "Counter";
    e.kind = "serial";
    e.device = "/dev/ttyUSB0";
    e.attributes = std::move(attributes);
    return e;
}

} // namespace

TEST(SerialSettings, ReadsLineSettings) {
    struct Case {
        Attributes attributes;
        std::string line;
        SerialFraming framing;
    };
    const Case cases[] = {
        {{{"framing", "stx-etx"}}, "9600 8N1", SerialFraming::StxEtx},
        {{{"framing", "esc-read"}}, "9600 8N1", SerialFraming::EscRead},
        {{{"framing", "stx-etx"},
          {"baud", "19200"},
          {"parity", "even"},
          {"dataBits", "7"},
          {"stopBits", "2"}},
         "19200 7E2",
         SerialFraming::StxEtx},
        {{{"framing", "stx-etx"},
          {"parity", "odd"},
          {"stopBits", "1.5"},
          {"dataBits", "5"},
          {"flow", "hardware"}},
         "9600 5O1.5 hardware",
         SerialFraming::StxEtx},
        {{{"framing", "stx-etx"}, {"parity", "space"}, {"flow", "software"}, {"baud", "50"}},
         "50 8S1 software",
         SerialFraming::StxEtx},
        {{{"framing", "stx-etx"}, {"parity", "mark"}, {"flow", "none"}, {"baud", "4000000"}},
         "4000000 8M1",
         SerialFraming::StxEtx},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const auto settings = SerialSettings::parse(c.attributes, problems);
        ASSERT_TRUE(settings) << c.line << ": " << (problems.empty() ? "" : problems[0]);
        EXPECT_EQ(settings->lineText(), c.line);
        EXPECT_EQ(settings->framing, c.framing);
    }
}

TEST(SerialKind, RefusesUnknownAttributesAndBadValues) {
    const std::pair<Attributes, std::vector<std::string>> cases[] = {
        {{},
         {"framing is missing: framing=\"stx-etx\" for a reader that sends each swipe by itself, "
          "framing=\"esc-read\" for one that is sent ESC r"}},
        {{{"framing", "STX-ETX"}}, {"framing must be stx-etx or esc-read, not \"STX-ETX\""}},
        {{{"framing", "stx-etx"}, {"layout", "de"}},
         {"unknown attribute \"layout\" (a serial reader takes framing, baud, parity, dataBits, "
          "stopBits, "
          "flow and powerNotify)"}},
        {{{"framing", "stx-etx"}, {"baud", "9600x"}},
         {"baud must be a whole number from 50 to 4000000, not \"9600x\""}},
        {{{"framing", "stx-etx"}, {"baud", ""}},
         {"baud must be a whole number from 50 to 4000000, not \"\""}},
        {{{"framing", "stx-etx"}, {"baud", "49"}},
         {"baud must be a whole number from 50 to 4000000, not \"49\""}},
        {{{"framing", "stx-etx"}, {"baud", "99999999999999999999"}},
         {"baud must be a whole number from 50 to 4000000, not \"99999999999999999999\""}},
        {{{"framing", "stx-etx"}, {"parity", "N"}},
         {"parity must be none, even, odd, space or mark, not \"N\""}},
        {{{"framing", "stx-etx"}, {"dataBits", "9"}}, {"dataBits must be 5, 6, 7 or 8, not \"9\""}},
        {{{"framing", "stx-etx"}, {"stopBits", "0"}}, {"stopBits must be 1, 1.5 or 2, not \"0\""}},
        {{{"framing", "stx-etx"}, {"flow", "rts"}},
         {"flow must be none, hardware or software, not \"rts\""}},
        {{{"framing", "stx-etx"}, {"flow", std::string(100, 'x')}},
         {"flow must be none, hardware or software, not \"" + std::string(40, 'x') + "...\""}},
        // Every problem at once.
        {{{"baud", "fast"}, {"colour", "red"}},
         {"baud must be a whole number from 50 to 4000000, not \"fast\"",
          "unknown attribute \"colour\" (a serial reader takes framing, baud, parity, dataBits, "
          "stopBits, "
          "flow and powerNotify)",
          "framing is missing: framing=\"stx-etx\" for a reader that sends each swipe by itself, "
          "framing=\"esc-read\" for one that is sent ESC r"}},
    };
    const auto kind = makeSerialKind();
    for (const auto& [attributes, problems] : cases)
        EXPECT_EQ(kind->check(entry(attributes)), problems);
    EXPECT_TRUE(kind->check(entry({{"framing", "esc-read"}, {"baud", "9600"}})).empty());
}

TEST(SerialKind, MakesItsParts) {
    const auto kind = makeSerialKind();
    EXPECT_EQ(kind->name(), "serial");
    EXPECT_EQ(kind->subsystem(), "tty");
    EXPECT_EQ(kind->recordingFormat().suffix(), ".serialrec");
    EXPECT_NE(kind->permissionHint().find("sudo usermod -aG dialout $USER"), std::string::npos);

    const DeviceReaderEntry frames = entry({{"framing", "stx-etx"}, {"baud", "19200"}});
    const DeviceReaderEntry commands = entry({{"framing", "esc-read"}});
    EXPECT_EQ(kind->makeDecoder(frames)->armCommand(), "");
    EXPECT_EQ(kind->makeDecoder(commands)->armCommand(), "\x1b"
                                                         "r");
    EXPECT_EQ(kind->makeDecoder(commands)->disarmCommand(), "\x1b"
                                                            "a");
    ASSERT_NE(kind->makeChannel(frames), nullptr);
    EXPECT_FALSE(kind->makeChannel(frames)->isOpen());

    const ReaderCapabilities caps = kind->capabilities(frames);
    EXPECT_TRUE(caps.capIso);
    EXPECT_FALSE(caps.capJisOne);
    EXPECT_FALSE(caps.capJisTwo);
    EXPECT_TRUE(caps.capTransmitSentinels);
    EXPECT_EQ(caps.capPowerReporting, 1);
    EXPECT_EQ(caps.capDataEncryption, 0x1);
    EXPECT_EQ(caps.capWritableTracks, 0);
    EXPECT_EQ(caps.physicalDescription,
              "Serial magnetic stripe reader, STX/ETX frames (19200 8N1)");
    EXPECT_EQ(kind->capabilities(commands).physicalDescription,
              "Serial magnetic stripe reader-writer, reading on command (9600 8N1)");
}
