/*
 * Exercises ArchiveExpander with real archives in temporary folders. Well-formed bundles come from
 * ZipPacker, hostile ones from writeZip(), which stores names, types and modes exactly as a case
 * lists them, and special file types from a Python script. The tests then look at two things: the
 * Expansion value returned, and what is on disk afterwards, which treeOf() lists without following
 * links.
 */
#include "ChildProcess.h"
#include "Pellmor/ArchiveExpander.h"
#include "Platform/CodeSignature/ZipPacker.h"
#include "Platform/Testing/QtPrinters.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

// One archive member. The defaults describe a plain file with mode 0644, and folders leave content
// empty.
struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    mode_t mode = 0644;
    std::string content{}; // a file's bytes, or a link's target
};

// Names go in unchecked, so a case can hold paths that a normal packer would not produce. A failed
// ASSERT in here returns from this helper only; the calling test records the failure but carries
// on.
void writeZip(const QString& path, const std::vector<Entry>& entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   archive_write_free);
    archive_write_set_format_zip(writer.get());
    ASSERT_EQ(archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()),
              ARCHIVE_OK);
    for (const Entry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.c_str());
        archive_entry_set_filetype(entry.get(), e.type);
        archive_entry_set_perm(entry.get(), e.mode);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry.get(), e.content.c_str());
        // The size belongs to the header and so must be known before any data is written. Links
        // and folders carry no data and are given 0; a link's target travels in the header
        // instead.
        archive_entry_set_size(entry.get(),
                               e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << e.name;
        if (e.type == AE_IFREG && !e.content.empty())
            archive_write_data(writer.get(), e.content.data(), e.content.size());
    }
    archive_write_close(writer.get());
}

// Every path under folder, relative, sorted.
QStringList treeOf(const QString& folder) {
    QStringList out;
    // Held in a std::function so that the lambda can call itself for subfolders.
    std::function<void(const QString&)> walk = [&](const QString& relative) {
        const QDir dir(folder + "/" + relative);
        // Hidden and System are needed for a full listing: without them dot files, broken links,
        // FIFOs and devices would be left out, and a stray one would go unnoticed.
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::Name)) {
            const QString path =
                relative.isEmpty() ? info.fileName() : relative + "/" + info.fileName();
            out << path;
            // isDir() follows links, so the second test keeps the walk from leaving the folder or
            // going round in a loop.
            if (info.isDir() && !info.isSymLink())
                walk(path);
        }
    };
    walk({});
    return out;
}

} // namespace

// Packs a bundle, expands it and compares the two.
TEST(ArchiveExpander, KeepsModesAndLinksOfAPackedBundle) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Orvane");
    makeBundle(bundle, "2.0");
    writeFile(bundle + "/Resources/readme", "hello");
    ZipPacker::pack(bundle, dir.filePath("update.zip"));
    ASSERT_EQ(ArchiveExpander::expand(dir.filePath("update.zip"), dir.filePath("expanded")),
              ArchiveExpander::Expansion::expanded);
    const QString copy = dir.filePath("expanded/Orvane");
    // This compares paths only. Contents, executable bits and link targets are checked separately
    // below.
    EXPECT_EQ(treeOf(copy), treeOf(bundle));
    EXPECT_EQ(readFile(copy + "/Resources/readme"), "hello");
    EXPECT_TRUE(QFileInfo(copy + "/bin/orvane").isExecutable());
    EXPECT_FALSE(QFileInfo(copy + "/Resources/readme").isExecutable());
    // The link points outside the bundle and still has to survive as it is. What the next test
    // rules out is writing through a link.
    EXPECT_EQ(QFileInfo(copy + "/Resources/engine/python/bin/python3").symLinkTarget(),
              "/usr/bin/python3");
}

TEST(ArchiveExpander, HostileArchivesWriteNothingOutsideTheFolder) {
    // OUTSIDE stands for a folder whose path is known only once the temporary directory exists;
    // the loop below puts it in.
    const struct {
        const char* name;
        std::vector<Entry> entries;
    } cases[] = {
        {"dot-dot", {{"../outside/evil", AE_IFREG, 0644, "x"}}},
        {"nested dot-dot", {{"Orvane/../../outside/evil", AE_IFREG, 0644, "x"}}},
        {"absolute", {{"OUTSIDE/evil", AE_IFREG, 0644, "x"}}},
        {"through a link",
         {{"Orvane/out", AE_IFLNK, 0777, "OUTSIDE"}, {"Orvane/out/evil", AE_IFREG, 0644, "x"}}},
        {"link then folder", {{"out", AE_IFLNK, 0777, "OUTSIDE"}, {"out/sub/", AE_IFDIR, 0755}}},
        {"setuid", {{"Orvane/bin/tool", AE_IFREG, 04755, "x"}}},
        {"sticky folder", {{"Orvane/tmp/", AE_IFDIR, 01777}}},
        {"same name twice", {{"Orvane/a", AE_IFREG, 0644, "x"}, {"Orvane/a", AE_IFREG, 0644, "y"}}},
        {"too large", {{"Orvane/big", AE_IFREG, 0644, std::string(5000, 'z')}}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString outside = dir.filePath("outside");
        QDir().mkpath(outside);
        // A copy, because the table is const and each case gets its own temporary directory.
        std::vector<Entry> entries = c.entries;
        for (Entry& e : entries) {
            // rfind with position 0 tests for a prefix, and 7 is the length of OUTSIDE, so
            // OUTSIDE/evil becomes the absolute path of the outside folder followed by /evil.
            if (e.name.rfind("OUTSIDE", 0) == 0)
                e.name = outside.toStdString() + e.name.substr(7);
            if (e.content == "OUTSIDE")
                e.content = outside.toStdString();
        }
        const QString zip = dir.filePath("update.zip");
        writeZip(zip, entries);
        const QString expanded = dir.filePath("staging/expanded");
        // Only the 5000-byte file exceeds the 4096-byte limit, and no case comes near 100 entries,
        // so the others have to be refused for their own fault. Any result other than expanded
        // will do.
        EXPECT_NE(ArchiveExpander::expand(zip, expanded, {.totalBytes = 4096, .entries = 100}),
                  ArchiveExpander::Expansion::expanded)
            << c.name;
        EXPECT_TRUE(treeOf(outside).isEmpty())
            << c.name << ": " << treeOf(outside).join(", ").toStdString();
        // The three names are update.zip, outside and staging. A fourth would be something written
        // next to them.
        EXPECT_EQ(QDir(dir.path())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                      .size(),
                  3)
            << c.name;
    }
}

TEST(ArchiveExpander, NeverMakesDevicesFifosOrSockets) {
    // libarchive will not write such entries into a zip; Python's zipfile
    // stores any mode in the entry's Unix attributes. Reading, libarchive
    // turns them into plain files; either way nothing special lands on disk.
    for (const char* mode : {"0o010644", "0o020644", "0o060644", "0o140644"}) {
        QTemporaryDir dir;
        const QString zip = dir.filePath("update.zip");
        // create_system 3 marks the entry as made on Unix, where the upper 16 bits of
        // external_attr hold the mode; hence the shift by 16.
        const std::string script = "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                   "    info = zipfile.ZipInfo('Orvane/odd')\n"
                                   "    info.create_system = 3\n"
                                   "    info.external_attr = " +
                                   std::string(mode) +
                                   " << 16\n"
                                   "    z.writestr(info, b'')\n";
        ASSERT_EQ(
            fixtures::runCommand({"/usr/bin/python3", "-c", script, zip.toStdString()}).exitCode,
            0);
        // The result is ignored on purpose: refusing the archive and writing a plain file are both
        // acceptable, and only what lies on disk counts.
        ArchiveExpander::expand(zip, dir.filePath("expanded"));
        struct stat info {};
        // lstat looks at the entry itself rather than at a link's target. When it fails, nothing
        // was written and there is nothing to check.
        if (::lstat(QFile::encodeName(dir.filePath("expanded/Orvane/odd")).constData(), &info) ==
            0) {
            EXPECT_TRUE(S_ISREG(info.st_mode)) << mode;
            // 07000 covers the setuid, setgid and sticky bits.
            EXPECT_EQ(info.st_mode & 07000, 0u) << mode;
        }
    }
}

TEST(ArchiveExpander, RefusesWhatIsNotAZipArchive) {
    QTemporaryDir dir;
    writeFile(dir.filePath("update.zip"), "not a zip at all");
    EXPECT_EQ(ArchiveExpander::expand(dir.filePath("update.zip"), dir.filePath("expanded")),
              ArchiveExpander::Expansion::unreadable);
    // A well-formed tar is a harder case than plain text, since libarchive can read that format:
    // it has to be refused for not being a zip.
    const auto tar =
        fixtures::runCommand({"/bin/tar", "-cf", dir.filePath("update.tar").toStdString(), "-C",
                              dir.path().toStdString(), "update.zip"});
    ASSERT_EQ(tar.exitCode, 0);
    EXPECT_EQ(ArchiveExpander::expand(dir.filePath("update.tar"), dir.filePath("expanded2")),
              ArchiveExpander::Expansion::unreadable);
}

TEST(ArchiveExpander, RefusesModesOthersCouldWriteThroughAndNamesTooDeepOrLong) {
    using ArchiveExpander::Expansion;
    // Builds a path of the given number of parts, the top folder included: deep(3) is the top
    // folder with two levels of d below it.
    const auto deep = [](int depth) {
        std::string name = "Orvane";
        for (int i = 1; i < depth; ++i)
            name += "/d";
        return name;
    };
    // The pairs sit on both sides of each limit: 64 parts pass and 65 fail, a 255-byte name passes
    // and a 256-byte one fails. Among the modes, 0775 lets the group write and 0757 lets everyone
    // else write, while 02755 has ordinary permissions and fails for the setgid bit alone.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        Expansion expected;
    } cases[] = {
        {"world-writable folder", {{"Orvane/bin/", AE_IFDIR, 0777}}, Expansion::unsafeMode},
        {"group-writable folder", {{"Orvane/bin/", AE_IFDIR, 0775}}, Expansion::unsafeMode},
        {"world-writable file",
         {{"Orvane/bin/orvane", AE_IFREG, 0757, "x"}},
         Expansion::unsafeMode},
        {"setgid file", {{"Orvane/bin/orvane", AE_IFREG, 02755, "x"}}, Expansion::unsafeMode},
        {"64 deep", {{deep(64), AE_IFREG, 0644, "x"}}, Expansion::expanded},
        {"65 deep", {{deep(65), AE_IFREG, 0644, "x"}}, Expansion::unreadable},
        {"3000 deep", {{deep(3000), AE_IFREG, 0644, "x"}}, Expansion::unreadable},
        {"255-byte name",
         {{"Orvane/" + std::string(255, 'n'), AE_IFREG, 0644, "x"}},
         Expansion::expanded},
        {"256-byte name",
         {{"Orvane/" + std::string(256, 'n'), AE_IFREG, 0644, "x"}},
         Expansion::unreadable},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath("update.zip");
        writeZip(zip, c.entries);
        EXPECT_EQ(ArchiveExpander::expand(zip, dir.filePath("expanded")), c.expected) << c.name;
        // The size expected is the sum over plain files: 1 for each file case here, 0 for a
        // folder. expandedSize() has to report it even for archives that expand() refuses.
        std::int64_t announced = 0;
        for (const Entry& e : c.entries)
            announced += e.type == AE_IFREG ? static_cast<std::int64_t>(e.content.size()) : 0;
        EXPECT_EQ(ArchiveExpander::expandedSize(zip), announced) << c.name;
        // removeRecursively() also returns true for a folder that does not exist, so this holds
        // for refused archives and shows that an expanded deep tree can be removed again.
        EXPECT_TRUE(QDir(dir.filePath("expanded")).removeRecursively()) << c.name;
    }
}
