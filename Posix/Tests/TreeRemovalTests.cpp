// Removing folder trees deeper than any path can name, without following links.
#include "Posix/TreeRemoval.h"
#include "Posix/UniqueFd.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::posix {
namespace {

// Makes folder trees inside a fresh private folder, has removeTree take them away and looks at
// what is left. Chains too deep for a path are built level by level, each step relative to an open
// folder. TearDown relies on the tested function itself to clear the private folder after each
// test.
class TreeRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                              "/tree-removal-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { removeTree(root_); }

    bool exists(const std::string& relative) const {
        struct stat info {};
        // lstat looks at the name itself, so a link counts as existing even when its target is
        // gone.
        return ::lstat((root_ + "/" + relative).c_str(), &info) == 0;
    }
    // A chain of depth folders named "d", each holding a file, built through
    // descriptors: its full path is far longer than PATH_MAX.
    void makeChain(const std::string& top, int depth, mode_t lastMode = 0755) {
        ASSERT_EQ(::mkdir((root_ + "/" + top).c_str(), 0755), 0);
        UniqueFd current(::open((root_ + "/" + top).c_str(), O_RDONLY | O_DIRECTORY));
        for (int i = 0; i < depth; ++i) {
            ASSERT_EQ(::mkdirat(current.get(), "d", i + 1 == depth ? lastMode : 0755), 0) << i;
            // The file keeps every level from being empty, so a removal has to clear a folder's
            // contents before the folder itself.
            UniqueFd file(::openat(current.get(), "f", O_WRONLY | O_CREAT, 0600));
            ASSERT_TRUE(file.valid());
            current = UniqueFd(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY));
            ASSERT_TRUE(current.valid()) << i;
        }
    }

    std::string root_;
};

TEST_F(TreeRemovalTest, RemovesATreeDeeperThanAnyPathAndFoldersWithoutPermissions) {
    // 3000 levels of "/d" alone make 6000 characters, beyond Linux's PATH_MAX of 4096, so a
    // removal that joins full paths would fail.
    makeChain("deep", 3000);
    makeChain("locked", 3, 0);
    EXPECT_TRUE(removeTree(root_ + "/deep"));
    EXPECT_TRUE(removeTree(root_ + "/locked"));
    EXPECT_FALSE(exists("deep"));
    EXPECT_FALSE(exists("locked"));
}

TEST_F(TreeRemovalTest, RemovesLinksAsLinksAndTakesAFileOrAMissingName) {
    ASSERT_EQ(::mkdir((root_ + "/outside").c_str(), 0755), 0);
    UniqueFd keep(::open((root_ + "/outside/keep").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::mkdir((root_ + "/tree").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((root_ + "/outside").c_str(), (root_ + "/tree/link").c_str()), 0);
    UniqueFd file(::open((root_ + "/file").c_str(), O_WRONLY | O_CREAT, 0600));

    EXPECT_TRUE(removeTree(root_ + "/tree"));
    EXPECT_TRUE(exists("outside/keep")) << "the link was not followed";
    EXPECT_TRUE(removeTree(root_ + "/file"));
    EXPECT_FALSE(exists("file"));
    // A name that does not exist counts as success, so a caller may remove the same tree twice.
    EXPECT_TRUE(removeTree(root_ + "/never-there"));
}

} // namespace
} // namespace orvane::posix
