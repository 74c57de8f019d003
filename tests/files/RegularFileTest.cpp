// Bounded reading of regular files: special files and oversized inputs never
// hang or flood the reader.

#include "RegularFile.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::files {
namespace {

TEST(RegularFile, ReadsTheWholeFileUpToTheCap) {
    ScratchFolder folder;
    const std::string path = folder.file("store.reg");
    writeText(path, std::string("12345\0"
                                "78",
                                8));
    const ReadResult read = readRegularFile(path, 8);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.bytes, std::string("12345\0"
                                      "78",
                                      8));
    EXPECT_EQ(readRegularFile(folder.file("missing"), 8).status, ReadStatus::Missing);
}

struct BadInput {
    const char* name;
    std::function<std::string(const ScratchFolder&)> make; // returns the path to read
    ReadStatus status;
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsRefusedAtOnce) {
    ScratchFolder folder;
    const std::string path = GetParam().make(folder);
    const ReadResult read = readRegularFile(path, 1024);
    EXPECT_EQ(read.status, GetParam().status) << read.message;
    EXPECT_FALSE(read.message.empty());
    EXPECT_TRUE(read.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(BadInput{"fifo_with_no_writer",
                               [](const ScratchFolder& f) {
                                   ::mkfifo(f.file("fifo").c_str(), 0600);
                                   return f.file("fifo");
                               },
                               ReadStatus::NotAFile},
                      BadInput{"link_to_an_endless_device",
                               [](const ScratchFolder& f) {
                                   ::symlink("/dev/zero", f.file("zero").c_str());
                                   return f.file("zero");
                               },
                               ReadStatus::NotAFile},
                      BadInput{"folder", [](const ScratchFolder& f) { return f.path(); },
                               ReadStatus::NotAFile},
                      BadInput{"one_byte_over_the_cap",
                               [](const ScratchFolder& f) {
                                   writeText(f.file("big"), std::string(1025, 'x'));
                                   return f.file("big");
                               },
                               ReadStatus::TooLarge},
                      BadInput{"generated_file_of_unknown_size",
                               [](const ScratchFolder&) {
                                   // Reports a size of 0 but yields far more than the cap.
                                   return std::string("/proc/self/maps");
                               },
                               ReadStatus::TooLarge}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace korvane::files
