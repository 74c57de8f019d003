#include "HidRecorderFormat.h"
#include "HidDecoder.h"
#include "Recordings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace korvane::readers;
using namespace korvane::readers::testing;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(HidRecorderFormatTest, WhatIsWrittenReadsBackTheSame) {
    DeviceIdentity device;
    device.name = "Reader\nwith a break";
    device.physical = "usb-1/input0";
    device.bus = 0x3;
    device.vendor = 0xabcd;
    device.product = 0x0102;
    device.descriptor = vendorDescriptor(337);
    const HidRecorderFormat format;
    std::string text = format.header(device);
    std::vector<RawInput> inputs(3);
    inputs[0].timeUs = 1'000'000;
    inputs[0].bytes = plainReport({{{kTrack1}, {kTrack2}, {""}}});
    inputs[1].timeUs = 3'500'001;
    inputs[1].bytes = std::string("\x00\xff\x10", 3);
    inputs[2].timeUs = 3'500'001; // two at once
    inputs[2].bytes = std::string(887, '\x7f');
    for (const RawInput& input : inputs)
        text += format.line(input, 1'000'000);

    EXPECT_NE(text.find("\nE: 000002.500001 3 00 ff 10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nI: 3 abcd 0102\n"), std::string::npos) << text;

    std::string error;
    const auto recording = format.parse(text, error);
    ASSERT_TRUE(recording.has_value()) << error;
    EXPECT_EQ(recording->device.name, "Reader with a break");
    EXPECT_EQ(recording->device.physical, device.physical);
    EXPECT_EQ(recording->device.vendor, device.vendor);
    EXPECT_EQ(recording->device.product, device.product);
    EXPECT_EQ(recording->device.bus, 3);
    EXPECT_EQ(recording->device.descriptor, device.descriptor);
    ASSERT_EQ(recording->inputs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recording->inputs[i].bytes, inputs[i].bytes);
        EXPECT_EQ(recording->inputs[i].timeUs, inputs[i].timeUs - 1'000'000);
    }
}

TEST(HidRecorderFormatTest, ARecordingOfTheToolReads) {
    // As hid-recorder itself writes a file: its D: line and comments.
    const std::string text = "# a comment\r\nD: 0\r\nR: 6 75 08 95 02 81 02\nN: Some Reader\n"
                             "P: usb-0000:00:14.0-1/input0\nI: 3 1234 5678\n\n"
                             "E: 000000.000000 2 0A 0b\nE: 000001.000010 2 00 00\n";
    std::string error;
    const auto recording = HidRecorderFormat().parse(text, error);
    ASSERT_TRUE(recording.has_value()) << error;
    EXPECT_EQ(recording->device.name, "Some Reader");
    ASSERT_EQ(recording->inputs.size(), 2u);
    EXPECT_EQ(recording->inputs[0].bytes, std::string("\x0a\x0b"));
    EXPECT_EQ(recording->inputs[1].timeUs, 1'000'010);
}

TEST(HidRecorderFormatTest, BadLinesAreNamedByNumberAndReason) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"hello\n", "line 1: not a hid-recorder line"},
        {"# ok\nX: 1\n", "line 2: unknown line \"X:\""},
        {"E: 1.5 1 00\n", "line 1: \"1.5\" is not a time"},
        {"E: 1 1 00\n", "line 1: \"1\" is not a time"},
        {"E: a.000000 1 00\n", "line 1: \"a.000000\" is not a time"},
        {"E: 0.000000 2 00\n", "line 1: report: the count says 2 bytes, the line has 1"},
        {"E: 0.000000 1 0g\n", "line 1: report: \"0g\" is not a hex byte"},
        {"E: 0.000000 1 000\n", "line 1: report: \"000\" is not a hex byte"},
        {"E: 0.000000 0\n", "line 1: report: an empty report"},
        {"E: 0.000000\n", "line 1: report: the byte count is missing"},
        {"E: 0.000000 x 00\n", "line 1: report: \"x\" is not a byte count"},
        {"E: 0.000000 99999 00\n", "line 1: report: 99999 bytes; at most 16384"},
        {"E: 0.000002 1 00\nE: 0.000001 1 00\n", "line 2: the time goes backwards"},
        {"R: 2 00\n", "line 1: report descriptor: the count says 2 bytes, the line has 1"},
        {"R: 1 00\nR: 1 00\n", "line 2: a second report descriptor"},
        {"R: 5000\n", "line 1: report descriptor: 5000 bytes; at most 4096"},
        {"I: 3 0801\n", "line 1: I: needs bus, vendor and product in hex"},
        {"I: 3 0801 1ffff\n", "line 1: I: needs bus, vendor and product in hex"},
        {"D: x\n", "line 1: D: needs a device number"},
        {"E: 0.000000 1 00\n" + std::string(60000, ' ') + "\n", "line 2: longer than"},
        {"", "line 1: empty file: not a hid-recorder recording"},
        {"# only a comment\n\n# and another\n", "line 1: empty file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        EXPECT_FALSE(HidRecorderFormat().parse(c.text, error).has_value());
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(HidRecordingsTest, TheFilesAreWhatTheGeneratorWritesAndDecodeAsSwiped) {
    const auto fixtures = recordingFixtures();
    ASSERT_EQ(fixtures.size(), 2u);
    for (const RecordingFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        const std::string text = readFile(std::string(KORVANE_HID_RECORDINGS) + "/" + fixture.file);
        EXPECT_EQ(text, fixture.text) << "run make_hid_recordings tests/readers/hid/recordings";
        std::string error;
        const auto recording = HidRecorderFormat().parse(text, error);
        ASSERT_TRUE(recording.has_value()) << error;

        std::vector<DecodedSwipe> swipes;
        HidDecoder decoder(fixture.format);
        for (const RawInput& input : recording->inputs)
            decoder.feed(input, [&](DecodedSwipe s) { swipes.push_back(std::move(s)); });
        ASSERT_EQ(swipes.size(), recording->inputs.size());
        for (const DecodedSwipe& s : swipes)
            EXPECT_FALSE(s.read.failed) << s.problem;
        // The second swipe of both read track 2 alone; the third failed track 1.
        EXPECT_EQ(swipes[1].read.tracksRead, 0x2u);
        EXPECT_EQ(swipes[2].read.errors[0], TrackError::Parity);
        EXPECT_EQ(swipes[2].read.errors[1], TrackError::None);
        if (fixture.format == HidFormat::Secure887) {
            ASSERT_TRUE(swipes[1].read.sealed.has_value());
            EXPECT_EQ(swipes[1].read.sealed->ksnHex, "FFFF9876543210E00002");
            EXPECT_EQ(recording->device.descriptor, vendorDescriptor(887));
        } else {
            EXPECT_EQ(swipes[0].read.tracks[1], kTrack2.substr(1, kTrack2.size() - 2));
            EXPECT_EQ(swipes[3].read.errors[0], TrackError::Start); // nothing found
        }
    }
}
