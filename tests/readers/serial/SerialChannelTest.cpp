// The serial port through a pseudo-terminal: the test holds the master side
// as the reader would, the channel opens the slave by its path. Bytes go both
// ways, a hang-up is lost, and what the channel delivers decodes end to end.
#include "SerialChannel.h"
#include "EscReadDecoder.h"
#include "StxEtxDecoder.h"
#include "SerialTesting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace korvane::readers;
using namespace korvane::readers::testing;

namespace {

struct Delivered {
    std::string bytes;
    std::vector<RawInput> inputs;
    int lost = 0;
    DeviceChannel::Callbacks callbacks() {
        return {[this](const RawInput& input) {
                    inputs.push_back(input);
                    bytes += input.bytes;
                },
                [this] { ++lost; }};
    }
};

class SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.ok())
            GTEST_SKIP() << "no pseudo-terminals here";
    }
    PseudoTerminal pty;
    SerialChannel channel{SerialSettings{}};
    Delivered delivered;
};

} // namespace

TEST_F(SerialChannelTest, DeliversWhatTheReaderSendsWhileReading) {
    const OpenResult result = channel.open(pty.slave(), delivered.callbacks());
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(channel.isOpen());
    EXPECT_EQ(channel.identity().node, pty.slave());

    // Not reading yet: dropped, not kept for later.
    pty.send("before");
    settle();
    EXPECT_EQ(delivered.bytes, "");

    channel.setReading(true);
    const std::string bytes("\x02;123?\r\x03\x00\xff", 10);
    pty.send(bytes);
    ASSERT_TRUE(waitFor([&] { return delivered.bytes.size() >= bytes.size(); }));
    EXPECT_EQ(delivered.bytes, bytes);
    for (size_t i = 1; i < delivered.inputs.size(); ++i)
        EXPECT_GE(delivered.inputs[i].timeUs, delivered.inputs[i - 1].timeUs);

    channel.setReading(false);
    pty.send("while off");
    settle();
    channel.setReading(true);
    pty.send("on");
    ASSERT_TRUE(waitFor([&] { return delivered.bytes.size() >= bytes.size() + 2; }));
    EXPECT_EQ(delivered.bytes, bytes + "on");

    channel.close();
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(delivered.lost, 0);
}

TEST_F(SerialChannelTest, WritesCommandsToTheReader) {
    EXPECT_FALSE(channel.write("\x1b"
                               "r")); // not open
    ASSERT_TRUE(channel.open(pty.slave(), delivered.callbacks()).ok());
    EXPECT_TRUE(channel.write("\x1b"
                              "r"));
    EXPECT_TRUE(channel.write("\x1b"
                              "a"));
    EXPECT_EQ(pty.receive(4), "\x1b"
                              "r"
                              "\x1b"
                              "a");
}

TEST_F(SerialChannelTest, AHangUpIsLost) {
    ASSERT_TRUE(channel.open(pty.slave(), delivered.callbacks()).ok());
    channel.setReading(true);
    pty.hangUp();
    ASSERT_TRUE(waitFor([&] { return delivered.lost > 0; }));
    EXPECT_EQ(delivered.lost, 1);
    EXPECT_FALSE(channel.isOpen());
    settle(100);
    EXPECT_EQ(delivered.lost, 1);
}

TEST_F(SerialChannelTest, APortHeldIsBusy) {
    // Held through a link (as /dev/serial/by-id/... is), busy by its own name.
    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("usb-Reader-if00")).toStdString();
    ASSERT_EQ(::symlink(pty.slave().c_str(), link.c_str()), 0);
    ASSERT_TRUE(channel.open(link, delivered.callbacks()).ok());
    EXPECT_EQ(channel.identity().node, link);
    SerialChannel second{SerialSettings{}};
    Delivered other;
    const OpenResult result = second.open(pty.slave(), other.callbacks());
    EXPECT_EQ(result.failure, OpenFailure::Busy) << result.message;
    EXPECT_NE(result.message.find(pty.slave()), std::string::npos) << result.message;
    // Released, it opens again.
    channel.close();
    EXPECT_TRUE(second.open(pty.slave(), other.callbacks()).ok());
}

TEST(SerialChannel, TellsAbsentFromNotPermitted) {
    SerialChannel channel{SerialSettings{}};
    Delivered delivered;
    OpenResult result = channel.open("/dev/serial/by-id/no-such-reader", delivered.callbacks());
    EXPECT_EQ(result.failure, OpenFailure::Absent) << result.message;
    EXPECT_FALSE(channel.isOpen());

    if (geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    QTemporaryDir dir;
    const std::string node = dir.filePath(QStringLiteral("ttyFAKE")).toStdString();
    const int fd = ::open(node.c_str(), O_CREAT | O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    ::close(fd);
    result = channel.open(node, delivered.callbacks());
    EXPECT_EQ(result.failure, OpenFailure::Permission) << result.message;
}

TEST_F(SerialChannelTest, FramesDecodeEndToEnd) {
    StxEtxDecoder decoder;
    std::vector<DecodedSwipe> swipes;
    DeviceChannel::Callbacks callbacks{
        [&](const RawInput& input) {
            decoder.feed(input, [&](DecodedSwipe s) { swipes.push_back(std::move(s)); });
        },
        [] {}};
    ASSERT_TRUE(channel.open(pty.slave(), callbacks).ok());
    channel.setReading(true);
    pty.send("\r\n\x02%B4111^CARD/TEST^30121?;4111=3012?");
    settle(50);
    pty.send("\r\x03");
    ASSERT_TRUE(waitFor([&] { return !swipes.empty(); }));
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].read.tracksRead, 3u);
    EXPECT_EQ(swipes[0].read.tracks[0], "B4111^CARD/TEST^30121");
    EXPECT_EQ(swipes[0].read.tracks[1], "4111=3012");
}

TEST_F(SerialChannelTest, CommandedReadsDecodeEndToEnd) {
    EscReadDecoder decoder;
    std::vector<DecodedSwipe> swipes;
    DeviceChannel::Callbacks callbacks{
        [&](const RawInput& input) {
            decoder.feed(input, [&](DecodedSwipe s) { swipes.push_back(std::move(s)); });
        },
        [] {}};
    ASSERT_TRUE(channel.open(pty.slave(), callbacks).ok());
    channel.setReading(true);
    ASSERT_TRUE(channel.write(decoder.armCommand()));
    ASSERT_EQ(pty.receive(2), "\x1b"
                              "r");
    pty.send("\x1b"
             "s"
             "\x1b\x01"
             "%B4111^CARD/TEST^30121?"
             "\x1b\x02"
             ";4111=3012?");
    settle(50);
    pty.send("\x1b\x03"
             "?"
             "\x1c\x1b"
             "0");
    ASSERT_TRUE(waitFor([&] { return !swipes.empty(); }));
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].read.tracksRead, 7u);
    EXPECT_EQ(swipes[0].read.tracks[0], "B4111^CARD/TEST^30121");
    EXPECT_EQ(swipes[0].read.tracks[1], "4111=3012");
    EXPECT_EQ(swipes[0].read.tracks[2], "");

    ASSERT_TRUE(channel.write(decoder.disarmCommand()));
    EXPECT_EQ(pty.receive(2), "\x1b"
                              "a");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
