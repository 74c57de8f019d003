// The claim folder and lock files: only a folder of the user's own is used,
// and no link planted there makes the console create a file elsewhere.

#include "ClaimLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::opos {
namespace {

// A unique temporary folder created by mkdtemp, which fills in the XXXXXX itself. It is removed
// with all its contents when the object is destroyed; the error_code overload keeps a failed
// removal from throwing out of the destructor.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "korvane-claims-XXXXXX";
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The claim folder does not exist beforehand, so acquire() must create it. The 07777 mask keeps
// the setuid, setgid and sticky bits, so any of them being set fails the 0700 check.
TEST(ClaimLock, CreatesAFolderOnlyTheUserCanEnter) {
    ScratchFolder scratch;
    const std::string folder = scratch.file("claims");
    // Overwrites the variable for the whole process; every test here sets it again before building
    // a ClaimLock.
    setenv("KORVANE_LOCK_DIR", folder.c_str(), 1);
    ClaimLock lock("SimMSR");
    ASSERT_EQ(lock.acquire(0), ClaimLock::Result::Acquired) << lock.error();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// One unsafe layout: name becomes the test name, make builds the layout, and reason must appear
// somewhere in the lock's error text.
struct UnsafeFolder {
    const char* name;
    // Prepares the claim folder; returns false when this cannot be set up here.
    std::function<bool(const ScratchFolder&, const std::string& folder)> make;
    const char* reason;
};

class UnsafeFolderTest : public ::testing::TestWithParam<UnsafeFolder> {};

// Besides refusing, the lock must not have written through a planted link. "elsewhere/simmsr.lock"
// would appear if the folder link were followed, and "victim" if the lock-file link were.
TEST_P(UnsafeFolderTest, IsRefusedAndNothingIsCreatedElsewhere) {
    ScratchFolder scratch;
    const std::string folder = scratch.file("claims");
    if (!GetParam().make(scratch, folder))
        GTEST_SKIP() << "cannot prepare this case here (changing owners needs root)";
    setenv("KORVANE_LOCK_DIR", folder.c_str(), 1);

    ClaimLock lock("SimMSR");
    EXPECT_EQ(lock.acquire(0), ClaimLock::Result::Failed);
    EXPECT_NE(lock.error().find(GetParam().reason), std::string::npos) << lock.error();
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(std::filesystem::exists(scratch.file("elsewhere/simmsr.lock")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("victim")));
}

// Creates the folder as 0700 and then sets the mode with chmod, because the mode given to mkdir is
// reduced by the umask while chmod's is not. A mode such as 01777 therefore comes out exactly as
// asked.
bool makeFolder(const std::string& folder, mode_t mode) {
    return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), mode) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnsafeFolderTest,
    ::testing::Values(UnsafeFolder{"owned_by_another_user",
                                   [](const ScratchFolder&, const std::string& folder) {
                                       // Only root can change the owner; for any other user this
                                       // returns false and the case is skipped.
                                       return makeFolder(folder, 0700) && ::geteuid() == 0 &&
                                              ::chown(folder.c_str(), 65534, 65534) == 0;
                                   },
                                   "belongs to another user"},
                      UnsafeFolder{"writable_by_everyone",
                                   [](const ScratchFolder&, const std::string& folder) {
                                       // Everyone may write, with the sticky bit set as well; the
                                       // lock must still refuse it.
                                       return makeFolder(folder, 01777);
                                   },
                                   "is writable by other users"},
                      UnsafeFolder{"writable_by_the_group",
                                   [](const ScratchFolder&, const std::string& folder) {
                                       return makeFolder(folder, 0770);
                                   },
                                   "is writable by other users"},
                      UnsafeFolder{"a_link_to_a_folder",
                                   [](const ScratchFolder& scratch, const std::string& folder) {
                                       // The claim folder is a symbolic link to a real folder of
                                       // the user's own.
                                       return makeFolder(scratch.file("elsewhere"), 0700) &&
                                              ::symlink(scratch.file("elsewhere").c_str(),
                                                        folder.c_str()) == 0;
                                   },
                                   "is not a folder of its own"},
                      UnsafeFolder{"a_file",
                                   [](const ScratchFolder&, const std::string& folder) {
                                       // The claim path is a regular file holding "x"; the stream
                                       // converts to true only if the write succeeded.
                                       return static_cast<bool>(std::ofstream(folder) << "x");
                                   },
                                   "is not a folder of its own"},
                      UnsafeFolder{"lock_file_is_a_link",
                                   [](const ScratchFolder& scratch, const std::string& folder) {
                                       // The folder itself is fine, but the lock file is a
                                       // dangling link to "victim".
                                       return makeFolder(folder, 0700) &&
                                              ::symlink(scratch.file("victim").c_str(),
                                                        (folder + "/simmsr.lock").c_str()) == 0;
                                   },
                                   "cannot open the lock file"},
                      UnsafeFolder{"lock_file_is_a_fifo",
                                   [](const ScratchFolder&, const std::string& folder) {
                                       // The lock file is a FIFO rather than a regular file.
                                       return makeFolder(folder, 0700) &&
                                              ::mkfifo((folder + "/simmsr.lock").c_str(), 0600) ==
                                                  0;
                                   },
                                   "is not a regular file"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace korvane::opos
