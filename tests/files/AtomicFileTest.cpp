// Whole-or-nothing replacement of a file: full disks, special targets, links,
// stale temporaries.

#include "AtomicFile.h"
#include "FileTestSupport.h"
#include "SmallTmpfs.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvane::files {
namespace {

// The first call creates the file and the second replaces it. The 8-byte string with an embedded
// NUL shows binary content is written in full. The mode set between the two writes survives the
// replacement, and only the target remains in the folder, so no temporary file is left.
TEST(AtomicFile, WritesNewAndReplacesOldKeepingTheMode) {
    ScratchFolder folder;
    const std::string path = folder.file("report.txt");
    ASSERT_EQ(writeFileAtomically(path, "first\r\n"), "");
    EXPECT_EQ(readText(path), "first\r\n");

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // The explicit length keeps the NUL and the byte after it, which a C-string constructor would
    // drop.
    ASSERT_EQ(writeFileAtomically(path, std::string("second\0x", 8)), "");
    EXPECT_EQ(readText(path), std::string("second\0x", 8));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.names(), std::set<std::string>{"report.txt"});
}

TEST(AtomicFile, ALinkToAFileKeepsTheLinkAndReplacesTheFile) {
    ScratchFolder folder;
    writeText(folder.file("real.txt"), "old");
    ASSERT_EQ(::symlink("real.txt", folder.file("link.txt").c_str()), 0);
    ASSERT_EQ(writeFileAtomically(folder.file("link.txt"), "new"), "");
    struct stat info {};
    // lstat inspects the link itself, proving it is still a link rather than a regular file
    // written over it.
    ASSERT_EQ(::lstat(folder.file("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readText(folder.file("real.txt")), "new");
}

// Every target that exists and is not a regular file is refused and left as
// it was; run as root, replacing a device node would break the system.
struct SpecialTarget {
    const char* name;
    // When make returns false, the test skips instead of failing.
    std::function<bool(const std::string& path)> make; // false: cannot be made here
    // The expected substring of the returned error message.
    const char* reason;
};

// Binding a UNIX socket to a path creates the socket file, and closing the descriptor leaves that
// file in place. The address is zero-initialised and the copy stops one byte short, so sun_path
// stays NUL-terminated.
bool makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

class SpecialTargetTest : public ::testing::TestWithParam<SpecialTarget> {};

TEST_P(SpecialTargetTest, IsRefusedAndLeftAsItWas) {
    ScratchFolder folder;
    const std::string path = folder.file("target");
    if (!GetParam().make(path))
        GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
    struct stat before {};
    // Mode and inode are taken before and after the call, so a target that was replaced or
    // recreated would show a new inode even if its type matched.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    const std::string error = writeFileAtomically(path, "report text");
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The "link to a FIFO" case makes two entries, the link and the FIFO, so 2 is expected there;
    // in every case the count shows nothing was added.
    EXPECT_EQ(folder.names().size(), GetParam().name == std::string("link to a FIFO") ? 2u : 1u)
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SpecialTargetTest,
    ::testing::Values(
        SpecialTarget{"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
                      "it is a FIFO, not a regular file"},
        SpecialTarget{"device",
                      [](const std::string& p) {
                          // Creating a character device normally needs privilege; when mknod
                          // fails, the case is skipped rather than failed.
                          return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                      },
                      "it is a device, not a regular file"},
        SpecialTarget{"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
                      "it is a folder, not a regular file"},
        SpecialTarget{"socket", makeSocket, "it is a socket, not a regular file"},
        SpecialTarget{"link to a FIFO",
                      [](const std::string& p) {
                          // The reason expected here is the plain-FIFO one, so the link is
                          // followed before the type is checked.
                          return ::mkfifo((p + ".fifo").c_str(), 0600) == 0 &&
                                 ::symlink((p + ".fifo").c_str(), p.c_str()) == 0;
                      },
                      "it is a FIFO, not a regular file"},
        SpecialTarget{"link to nothing",
                      [](const std::string& p) {
                          // The link points at a path that is never created.
                          return ::symlink((p + ".missing").c_str(), p.c_str()) == 0;
                      },
                      "a symbolic link to a file that cannot be reached"}),
    [](const auto& param) {
        // Spaces are replaced because gtest accepts only letters, digits and underscores in
        // parameter names.
        std::string name = param.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// The length 3 keeps the NUL inside the name; the call is refused before anything is created in
// the folder.
TEST(AtomicFile, RefusesANameWithANulByte) {
    ScratchFolder folder;
    const std::string path = folder.file(std::string("a\0b", 3));
    EXPECT_EQ(writeFileAtomically(path, "x"), "the file name contains a NUL byte");
    EXPECT_TRUE(folder.names().empty());
}

// The sizes straddle what a buffered writer holds back until it closes.
class FullDiskTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FullDiskTest, FailsWithTheSystemsReasonAndKeepsTheOldFile) {
    test::SmallTmpfs fs;
    KORVANE_REQUIRE_TMPFS(fs);
    const std::string path = fs.file("registry.reg");
    writeText(path, "old contents\n");
    // Filling the file system leaves no room, so writing any new content fails with ENOSPC.
    fs.fill();

    const std::string error = writeFileAtomically(path, std::string(GetParam(), 'n'));
    // The error is the system's text for ENOSPC, and the old contents must be unchanged.
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(readText(path), "old contents\n");
    const std::string leftover = temporaryPrefix("registry.reg");
    // The check is rfind(prefix, 0) == 0, a starts-with test; no entry may begin with the
    // temporary prefix.
    for (const auto& entry : std::filesystem::directory_iterator(fs.file("")))
        EXPECT_NE(entry.path().filename().string().rfind(leftover, 0), 0u)
            << "temporary left behind: " << entry.path();
}

// The three sizes are 1 byte, 16 KiB and 200 KiB.
INSTANTIATE_TEST_SUITE_P(Sizes, FullDiskTest,
                         ::testing::Values(std::size_t{1}, std::size_t{16 * 1024},
                                           std::size_t{200 * 1024}));

TEST(AtomicFile, RemovesOnlyStaleTemporariesOfTheSameTarget) {
    ScratchFolder folder;
    const std::string prefix = temporaryPrefix("report.txt");
    // No process can have this id (it is above any pid_max), so its writer is gone.
    const std::string stale = prefix + "2147483647-a1B2c3";
    // Using this process's own id marks the file as belonging to a live writer, so it must be
    // kept.
    const std::string running = prefix + std::to_string(::getpid()) + "-a1B2c3";
    const std::string otherTarget = temporaryPrefix("other.txt") + "2147483647-a1B2c3";
    // This name has the same prefix and a dead process id but a different tail, and it is kept;
    // removal therefore depends on more than the prefix and the id.
    const std::string notOurs = prefix + "2147483647-notours.txt";
    for (const std::string& name : {stale, running, otherTarget, notOurs})
        writeText(folder.file(name), "copy");

    ASSERT_EQ(writeFileAtomically(folder.file("report.txt"), "new"), "");
    // Of the four planted files, only the stale one for the same target disappears.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"report.txt", running, otherTarget, notOurs}));
}

} // namespace
} // namespace korvane::files
