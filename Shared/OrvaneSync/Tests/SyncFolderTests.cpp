// The sync folder's layout: where each record lives, creating the areas,
// where the folder is, and the file name of a sent video.
#include "OrvaneSync/SyncFolder.h"
#include "OrvaneSync/SyncIO.h"
#include "OrvaneSync/SyncRules.h"
#include "SyncTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::sync {
namespace {

using testing::spit;
using testing::TempFolder;
namespace fs = std::filesystem;

// Paths are put together from the root, a fixed area name and a plain name with its suffix, so
// "/s" need not exist. The literals pin the layout on disk: renaming an area or a suffix would
// strand the records already there.
TEST(SyncFolderTest, MembersDeriveFromTheRoot) {
    const SyncFolder folder(fs::path("/s"));
    EXPECT_EQ(folder.videos(), "/s/Videos");
    EXPECT_EQ(folder.meta(), "/s/Meta");
    EXPECT_EQ(folder.positions(), "/s/Positions");
    EXPECT_EQ(folder.devices(), "/s/Devices");
    EXPECT_EQ(folder.requests(), "/s/Requests");
    EXPECT_EQ(folder.status(), "/s/Status");
    EXPECT_EQ(folder.library(), "/s/Library.json");
    EXPECT_EQ(folder.video("A b [X].mp4"), "/s/Videos/A b [X].mp4");
    EXPECT_EQ(folder.metaFile("vimeo.123"), "/s/Meta/vimeo.123.json");
    EXPECT_EQ(folder.thumbnail("dQw4w9WgXcQ"), "/s/Meta/dQw4w9WgXcQ.jpg");
    EXPECT_EQ(folder.positionsFile("mac-1a2b3c4d"), "/s/Positions/mac-1a2b3c4d.json");
    EXPECT_EQ(folder.deviceFile("iphone-7"), "/s/Devices/iphone-7.json");
    // The UUID is parsed from lower case and comes out in upper case in both names, so a request
    // and its status share one stem however the id was written.
    const Uuid id = *Uuid::parse("9b2d8c4a-6f1e-4a3b-8c7d-0e1f2a3b4c5d");
    EXPECT_EQ(folder.requestFile(id), "/s/Requests/9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D.json");
    EXPECT_EQ(folder.statusFile(id), "/s/Status/9B2D8C4A-6F1E-4A3B-8C7D-0E1F2A3B4C5D.json");
    EXPECT_EQ(folder, SyncFolder(fs::path("/s")));
    EXPECT_NE(folder, SyncFolder(fs::path("/t")));
}

// A name with a separator or a dot-dot could lead out of its area, so the functions that take a
// text name must throw before they return a path.
TEST(SyncFolderTest, NamesThatAreNotPlainNeverBecomePaths) {
    const SyncFolder folder(fs::path("/s"));
    // The last name is given its length of 3, because a string made from the bare literal would
    // end at the NUL and hold just "a".
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(folder.video(bad), std::invalid_argument);
        EXPECT_THROW(folder.metaFile(bad), std::invalid_argument);
        EXPECT_THROW(folder.thumbnail(bad), std::invalid_argument);
        EXPECT_THROW(folder.positionsFile(bad), std::invalid_argument);
        EXPECT_THROW(folder.deviceFile(bad), std::invalid_argument);
    }
    // Three dots are an ordinary file name; only "." and ".." have a meaning in a path, so the
    // check must not refuse dots as such.
    EXPECT_NO_THROW(folder.metaFile("..."));
}

// The permission bits of a file or folder. A failed stat is recorded as a test failure but does
// not stop the caller, who then gets 0 from the zeroed struct.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type, which st_mode holds in its higher bits, so that a folder's
    // mode compares equal to 0700.
    return info.st_mode & 07777;
}

TEST(SyncFolderTest, CreateMakesTheRootAndTheSixAreas) {
    TempFolder dir;
    // Neither "deep" nor "root" exists yet, so create() has to make the missing parent as well.
    const SyncFolder folder(dir.path() / "deep" / "root");
    EXPECT_FALSE(folder.exists());
    folder.create();
    EXPECT_TRUE(folder.exists());
    for (const fs::path& area : {folder.videos(), folder.meta(), folder.positions(),
                                 folder.devices(), folder.requests(), folder.status()}) {
        SCOPED_TRACE(area);
        EXPECT_TRUE(fs::is_directory(area));
        EXPECT_EQ(modeOf(area), 0700u);
    }
    EXPECT_EQ(modeOf(folder.root()), 0700u);
    EXPECT_FALSE(fs::exists(folder.library())) << "no record is created";
    EXPECT_NO_THROW(folder.create()) << "existing areas are no error";
}

// A plain file stands where the second area belongs. Videos comes before it and is made, Meta
// fails, and the four areas after it are not tried, so the order of creation is part of what is
// checked.
TEST(SyncFolderTest, CreateStopsAtTheFirstArea) {
    TempFolder dir;
    const SyncFolder folder(dir.path());
    spit(folder.meta(), "not a folder");
    // Caught by hand because EXPECT_THROW would not show which path the error carries.
    try {
        folder.create();
        FAIL() << "create() did not throw";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), folder.meta());
    }
    EXPECT_TRUE(fs::is_directory(folder.videos()));
    EXPECT_TRUE(fs::is_regular_file(folder.meta()));
    for (const fs::path& later :
         {folder.positions(), folder.devices(), folder.requests(), folder.status()})
        EXPECT_FALSE(fs::exists(later)) << later;
}

TEST(SyncFolderTest, ExistsOnlyForADirectory) {
    TempFolder dir;
    EXPECT_TRUE(SyncFolder(dir.path()).exists());
    EXPECT_FALSE(SyncFolder(dir.path() / "missing").exists());
    spit(dir.path() / "file", "x");
    EXPECT_FALSE(SyncFolder(dir.path() / "file").exists());
}

// Puts the environment variable back after each test, since the environment is shared by the whole
// process and a leftover value would steer later tests.
class SyncFolderDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv(SyncFolder::overrideVariable))
            saved_ = value;
    }
    void TearDown() override {
        if (saved_)
            ::setenv(SyncFolder::overrideVariable, saved_->c_str(), 1);
        else
            ::unsetenv(SyncFolder::overrideVariable);
    }

private:
    // None means that the variable was not set, in which case TearDown removes it rather than
    // setting it to some text.
    std::optional<std::string> saved_;
};

// The variable comes first, then the folder the user chose, then the iCloud folder under the home.
// The expected roots end in a slash, and that matters: paths compare element by element, and
// "/tmp/sync/" has one element more than "/tmp/sync".
TEST_F(SyncFolderDefaultTest, TheVariableWinsAndIsReadAtEachCall) {
    ::setenv(SyncFolder::overrideVariable, "/tmp/sync", 1);
    EXPECT_EQ(SyncFolder::macDefault("/Users/u").root(), "/tmp/sync/");
    EXPECT_EQ(SyncFolder::macDefault("/home/other").root(), "/tmp/sync/");
    ::setenv(SyncFolder::overrideVariable, "relative/sync", 1);
    // A relative value of the variable is taken from the working folder.
    EXPECT_EQ(SyncFolder::macDefault("/Users/u").root(), fs::current_path() / "relative/sync/");
    EXPECT_EQ(SyncFolder::macDefault("/Users/u", "/chosen").root(), fs::current_path() / "relative/sync/");
    ::unsetenv(SyncFolder::overrideVariable);
    EXPECT_EQ(SyncFolder::macDefault("/Users/u").root(),
              "/Users/u/Library/Mobile Documents/iCloud~app~orvane/Documents/");
    // The folder the user chose, when the variable is not set.
    EXPECT_EQ(SyncFolder::macDefault("/Users/u", "/media/Sync").root(), "/media/Sync/");
    // A chosen folder that is relative is passed over, unlike a relative variable, and the default
    // under the home is used.
    EXPECT_EQ(SyncFolder::macDefault("/Users/u", "relative").root(),
              "/Users/u/Library/Mobile Documents/iCloud~app~orvane/Documents/");
}

TEST_F(SyncFolderDefaultTest, TheVariableSetButEmptyMeansNoFolder) {
    TempFolder dir;
    const fs::path before = fs::current_path();
    // The working folder is a fresh temporary one while the default is worked out, so anything
    // made relative to it would show up there.
    fs::current_path(dir.path());
    ::setenv(SyncFolder::overrideVariable, "", 1);
    const SyncFolder folder = SyncFolder::macDefault("/Users/u", "/media/Sync");
    // Put back before the checks, since the working folder belongs to the whole process and the
    // temporary one goes away with the test.
    fs::current_path(before);
    EXPECT_TRUE(folder.isNone());
    EXPECT_FALSE(folder.exists());
    EXPECT_THROW(folder.create(), std::invalid_argument);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is made in the working folder";
}

TEST_F(SyncFolderDefaultTest, ARootThatIsALinkIsTakenAsItsTarget) {
    TempFolder dir;
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    ::setenv(SyncFolder::overrideVariable, (dir.path() / "link").c_str(), 1);
    const SyncFolder folder = SyncFolder::macDefault("/Users/u");
    // The expected path is made canonical too, as the temporary folder may itself lie behind a
    // link. Appending an empty element adds the closing slash that the root carries.
    EXPECT_EQ(folder.root(), fs::canonical(dir.path() / "real") / "");
    // The summary at the root is written like any record.
    folder.create();
    // A write into a folder reached through a link is refused, so this works only because the root
    // was resolved to its target first.
    EXPECT_NO_THROW(SyncIO::write(SyncRules(), folder.library()));
    EXPECT_TRUE(fs::exists(dir.path() / "real" / "Library.json"));
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The title is cleaned, trimmed and cut, and the id in brackets with ".mp4" follows whole. Two
// limits apply together: 100 characters as the user sees them, and 240 bytes for the full name.
TEST(SyncFolderTest, FilenameOfASentVideo) {
    const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // 👍🏽, two code points
    const std::string han = "\xE6\xBC\xA2";                          // 漢, three bytes
    struct Case {
        const char* name;
        std::string title;
        std::string id;
        std::string expected;
    };
    // Some literals are split, as in "a\x01" "b", because a hex escape takes in all hex digits
    // that follow it and would swallow the letter. For the CJK title the id part is 18 bytes,
    // which leaves 222, or 74 characters of 3 bytes. In the trimming case the blank is character
    // 100 and stays, so two blanks stand before the bracket.
    const Case cases[] = {
        {"forbidden characters", "a/b:c", "X", "a b c [X].mp4"},
        {"all ten", "1/2:3\\4?5%6*7|8\"9<0>", "X", "1 2 3 4 5 6 7 8 9 0 [X].mp4"},
        {"two in a row", "a//b", "X", "a  b [X].mp4"},
        {"line feed", "one\ntwo", "X", "one two [X].mp4"},
        {"other newlines",
         "a\rb\vc\fd\xC2\x85"
         "e\xE2\x80\xA8"
         "f\xE2\x80\xA9g",
         "X", "a b c d e f g [X].mp4"},
        {"only forbidden", "/:?", "X", " [X].mp4"},
        {"blanks and tabs trimmed, a tab inside is a control character", " \t a\tb \t", "X",
         "a b [X].mp4"},
        {"no-break and ideographic spaces trimmed", "\xC2\xA0x\xE3\x80\x80", "X", "x [X].mp4"},
        {"NUL becomes a blank", std::string("a\0b", 3), "X", "a b [X].mp4"},
        // As for the download names: no hidden name that sync services skip,
        // no control or invisible format character.
        {"leading dots dropped", ". .hidden", "X", "hidden [X].mp4"},
        {"control characters", "a\x01" "b\x7F" "c\xC2\x9B" "d", "X", "a b c d [X].mp4"},
        {"right-to-left override", "evil\xE2\x80\xAEvom.mp4", "X", "evil vom.mp4 [X].mp4"},
        {"zero-width and byte order marks", "\xEF\xBB\xBF" "a\xE2\x80\x8B" "b", "X",
         "a b [X].mp4"},
        {"150 characters cut to 100", repeated("abcde", 30), "dQw4w9WgXcQ",
         repeated("abcde", 20) + " [dQw4w9WgXcQ].mp4"},
        {"cut after trimming may end in a blank", repeated("a", 99) + " b", "X",
         repeated("a", 99) + "  [X].mp4"},
        {"an emoji with a modifier counts once", repeated(thumbsUp, 30) + repeated("z", 80), "X",
         // 8 bytes each: 29 fill the 232 bytes left beside the id, whole.
         repeated(thumbsUp, 29) + " [X].mp4"},
        {"an emoji with a modifier counts as one character",
         repeated(thumbsUp, 10) + repeated("a", 95), "X",
         repeated(thumbsUp, 10) + repeated("a", 90) + " [X].mp4"},
        {"CJK kept within 240 bytes", repeated(han, 100), "dQw4w9WgXcQ",
         repeated(han, 74) + " [dQw4w9WgXcQ].mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = SyncFolder::filename(c.title, c.id);
        EXPECT_EQ(name, c.expected);
        // The limit counts bytes, not characters, and includes the id and the suffix.
        EXPECT_LE(name.size(), 240u);
    }
}

} // namespace
} // namespace orvane::sync
