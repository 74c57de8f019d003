// The serial recording format: what is written reads back the same, and a
// bad file is refused with the line and the reason.
#include "SerialRecordingFormat.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvane::readers;

namespace {
const std::string kMagic = "# TestKorvane serial recording 1\n";
} // namespace

TEST(SerialRecording, WhatIsWrittenReadsBack) {
    const SerialRecordingFormat format;
    DeviceIdentity device;
    device.name = "USB-Serial\nController"; // a newline in a name must not break the file
    device.node = "/dev/serial/by-id/usb-Reader-if00-port0";
    device.vendor = 0x1234;
    device.product = 0x5678;

    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    const int64_t start = 5'000'000'000;
    const RawInput inputs[] = {
        {start, 0, 0, 0, "\x02;123?\r\x03"},
        {start + 1'250'000, 0, 0, 0, allBytes},
        {start + 1'250'001, 0, 0, 0, ""},
        // More than a line holds: split over lines with the same time.
        {start + 3'000'000, 0, 0, 0, std::string(SerialRecordingFormat::kMaxChunk + 10, 'x')},
    };
    std::string text = format.header(device);
    for (const RawInput& input : inputs)
        text += format.line(input, start);

    EXPECT_EQ(text.substr(0, kMagic.size()), kMagic);
    EXPECT_NE(text.find("\nR: 1.250000 00 01 02"), std::string::npos);

    std::string error;
    const auto recording = format.parse(text, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->device.name, "USB-Serial Controller");
    EXPECT_EQ(recording->device.node, device.node);
    EXPECT_EQ(recording->device.vendor, 0x1234);
    EXPECT_EQ(recording->device.product, 0x5678);
    ASSERT_EQ(recording->inputs.size(), 5u);
    EXPECT_EQ(recording->inputs[0], (RawInput{0, 0, 0, 0, inputs[0].bytes}));
    EXPECT_EQ(recording->inputs[1], (RawInput{1'250'000, 0, 0, 0, allBytes}));
    EXPECT_EQ(recording->inputs[2], (RawInput{1'250'001, 0, 0, 0, ""}));
    EXPECT_EQ(recording->inputs[3].timeUs, 3'000'000);
    EXPECT_EQ(recording->inputs[3].bytes.size() + recording->inputs[4].bytes.size(),
              SerialRecordingFormat::kMaxChunk + 10);
}

TEST(SerialRecording, ReadsAHandWrittenFile) {
    const SerialRecordingFormat format;
    std::string error;
    const auto recording = format.parse(kMagic + "# a comment\r\n\nD: /dev/ttyUSB0\r\n"
                                                 "R: 0.000000 02 3B\r\nR: 0.5 03\n",
                                        error);
    EXPECT_FALSE(recording);
    EXPECT_EQ(error,
              "line 6: expected a time as seconds.microseconds (6 digits), such as 1.250000");

    const auto good =
        format.parse(kMagic + "# a comment\r\n\nD: /dev/ttyUSB0\r\nR: 0.000000 02 3B\r\n"
                              "R: 0.500000 03",
                     error);
    ASSERT_TRUE(good) << error;
    EXPECT_EQ(good->device.node, "/dev/ttyUSB0");
    EXPECT_EQ(good->device.name, "");
    ASSERT_EQ(good->inputs.size(), 2u);
    EXPECT_EQ(good->inputs[0].bytes, "\x02;");
    EXPECT_EQ(good->inputs[1].timeUs, 500000);
}

TEST(SerialRecording, RefusesBadFilesWithLineAndReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1: empty file"},
        {"# TestKorvane serial recording 2\n", "line 1: not a serial recording"},
        {"E: 0000 0001 0000\n", "line 1: not a serial recording"},
        {kMagic + "R: 1.000000 0", "line 2: expected bytes as two hex digits"},
        {kMagic + "R: 1.000000 0g", "line 2: expected bytes as two hex digits"},
        {kMagic + "R: 1.000000 00  01", "line 2: expected bytes as two hex digits"},
        {kMagic + "R: 1.000000 00-01", "line 2: expected bytes as two hex digits"},
        {kMagic + "R: 1.000000 00 ", "line 2: expected bytes as two hex digits"},
        {kMagic + "R: -1.000000 00", "line 2: expected a time"},
        {kMagic + "R: 1.0000000 00", "line 2: expected a time"},
        {kMagic + "R: 1000000000.000000 00", "line 2: expected a time"},
        {kMagic + "R: 1.000000\nR: 0.999999", "line 3: time goes backwards"},
        {kMagic + "R: 1.000000 " +
             [] {
                 std::string hex = "00";
                 for (size_t i = 1; i <= SerialRecordingFormat::kMaxChunk; ++i)
                     hex += " 00";
                 return hex;
             }(),
         "line 2: more than 4096 bytes in one chunk"},
        {kMagic + "R: 1.000000\nN: late",
         "line 3: the device's description (N, D, U) must come before"},
        {kMagic + "N: a\nN: b", "line 3: second name (N)"},
        {kMagic + "D: \n", "line 2: empty device node (D)"},
        {kMagic + "D: /a\nD: /b\n", "line 3: second device node (D)"},
        {kMagic + "U: 12:34", "line 2: expected USB ids as VVVV:PPPP"},
        {kMagic + "U: 1234-5678", "line 2: expected USB ids as VVVV:PPPP"},
        {kMagic + "U: 1234:5678\nU: 1234:5678", "line 3: second USB ids (U)"},
        {kMagic + "X: what", "line 2: unknown line type \"X:\""},
        {kMagic + "R:1.000000", "line 2: expected \"N: \", \"D: \", \"U: \" or \"R: \""},
    };
    const SerialRecordingFormat format;
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(format.parse(text, error)) << text.substr(0, 80);
        EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    }
}

TEST(SerialRecording, BoundsTheWholeRecording) {
    // 16 MiB in chunks of 4096 bytes, then one byte more.
    std::string line = "R: 0.000000 00";
    for (size_t i = 1; i < SerialRecordingFormat::kMaxChunk; ++i)
        line += " 00";
    line += "\n";
    std::string text = kMagic;
    const size_t lines = SerialRecordingFormat::kMaxTotal / SerialRecordingFormat::kMaxChunk;
    text.reserve(text.size() + (lines + 1) * line.size());
    for (size_t i = 0; i < lines; ++i)
        text += line;
    const SerialRecordingFormat format;
    std::string error;
    EXPECT_TRUE(format.parse(text, error)) << error;
    text += "R: 0.000000 00\n";
    EXPECT_FALSE(format.parse(text, error));
    EXPECT_EQ(error,
              "line " + std::to_string(lines + 2) + ": recording holds more than 16 MiB of bytes");
}
