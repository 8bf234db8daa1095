/*
 * Checks the folders and files the application makes for itself, and the reader of a bundle's
 * Info.json. The folder tests compare results with the XDG variables and TMPDIR, which must be set
 * beforehand. Two of them need the same Orvane/tmp under XDG_CACHE_HOME, one as a real folder and
 * one as a link, so each needs a cache folder of its own. The refusal tests first plant something
 * that would work if it were followed or parsed loosely, so the check under test has to reject it.
 */
#include "Platform/Places/BundleInfo.h"
#include "Platform/Places/Places.h"
#include "Platform/Testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvane;

TEST(Places, PerUserFoldersFollowXdg) {
    EXPECT_EQ(Places::applicationSupport(), qEnvironmentVariable("XDG_DATA_HOME") + "/Orvane");
    // The path must name an existing folder once the call returns, so callers need not create it.
    EXPECT_TRUE(QFileInfo(Places::applicationSupport()).isDir());
    EXPECT_EQ(Places::configuration(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Orvane");
    EXPECT_TRUE(Places::movies().startsWith(QDir::homePath()));
}

TEST(Places, TemporaryFolderIsPrivateAndOnDisk) {
    // Downloads stage whole tracks in it: not the runtime folder, a small
    // tmpfs in memory.
    const QString folder = Places::temporary();
    EXPECT_EQ(folder, qEnvironmentVariable("XDG_CACHE_HOME") + "/Orvane/tmp");
    struct stat info {};
    // lstat looks at the entry itself, so a symlink to a folder would fail the S_ISDIR check.
    // Masking with 0777 leaves only the permission bits to compare.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second call must accept the folder the first one left behind, and not take an existing
    // entry for an intruder.
    EXPECT_EQ(Places::temporary(), folder);
    // Files made there are new and private too.
    const auto file = Places::createUniqueFile(folder, "part-", ".mp4");
    EXPECT_TRUE(file.path.startsWith(folder + "/part-"));
}

TEST(Places, TemporaryFolderRefusesAPlantedSymlink) {
    const QString elsewhere = qEnvironmentVariable("TMPDIR") + "/elsewhere";
    QDir().mkpath(elsewhere);
    QDir().mkpath(qEnvironmentVariable("XDG_CACHE_HOME") + "/Orvane");
    // The link takes the exact name the folder would have, and QFile::link fails if that name
    // exists. Its target is a real folder, so code that followed the link would succeed instead of
    // throwing.
    ASSERT_TRUE(QFile::link(elsewhere, qEnvironmentVariable("XDG_CACHE_HOME") + "/Orvane/tmp"));
    EXPECT_THROW(Places::temporary(), PlacesError);
}

TEST(Places, PrivateDirectoryRefusesAPlantedSymlink) {
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere");
    QDir().mkpath(target);
    const QString link = dir.filePath("orvane");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(Places::ensurePrivateDirectory(link), PlacesError);
    // A loose mode of our own folder is tightened.
    const QString loose = dir.filePath("loose");
    QDir().mkpath(loose);
    // Qt keeps one hex digit each for owner, user, group and others, so 0x7777 is mode 0777 on
    // disk. The call below must bring it down to 0700 and not refuse it.
    QFile::setPermissions(loose, QFile::Permissions(0x7777));
    Places::ensurePrivateDirectory(loose);
    struct stat info {};
    ::stat(QFile::encodeName(loose).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Places, UniqueFilesAreNewAndPrivate) {
    QTemporaryDir dir;
    // Two calls with the same prefix and suffix must give different files. The result carries an
    // open descriptor, and fstat below checks that very file, whatever its path names by then.
    auto a = Places::createUniqueFile(dir.path(), "part-", ".tmp");
    auto b = Places::createUniqueFile(dir.path(), "part-", ".tmp");
    EXPECT_TRUE(a.fd.valid());
    EXPECT_NE(a.path, b.path);
    EXPECT_TRUE(QFileInfo(a.path).fileName().startsWith("part-"));
    struct stat info {};
    ::fstat(a.fd.get(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A missing parent folder is an error; it is not created on the way.
    EXPECT_THROW(Places::createUniqueFile(dir.filePath("missing"), "x", ""), PlacesError);
}

TEST(Places, BundleFoldersComeFromTheBundleRoot) {
    qputenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR);
    EXPECT_EQ(Places::bundleRoot(), QDir(ORVANE_BUNDLE_DIR).absolutePath());
    EXPECT_TRUE(QFileInfo(Places::bundleRoot() + "/Info.json").isFile());
    EXPECT_EQ(Places::bundleEngine(), Places::bundleRoot() + "/Resources/engine");
    EXPECT_EQ(Places::bundleServiceFolder(), Places::bundleRoot() + "/libexec/TrelixService");
    // Once the variable is gone the result must change, so bundleRoot() may not remember its
    // earlier answer.
    qunsetenv("ORVANE_BUNDLE_DIR");
    // This test program lives outside the bundle.
    EXPECT_EQ(Places::bundleRoot(), "");
}

// The one reader of a bundle's identity: text values only, and only from a
// regular Info.json of a sensible size holding an object.
TEST(BundleInfo, ReadsTextValuesOfARegularInfoFileOnly) {
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    const QString path = bundle.filePath("Info.json");
    // The old entry is removed first, so each content starts as a new regular file. The ASSERT
    // leaves only the lambda, not the test, and the QFile closes and flushes as it goes out of
    // scope.
    const auto write = [&path](const QByteArray& content) {
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(R"({"identifier": "app.orvane.app", "shortVersion": "1.2.3", "build": 7})");
    EXPECT_EQ(BundleInfo::text(bundle.path(), "identifier"), QStringLiteral("app.orvane.app"));
    EXPECT_EQ(BundleInfo::text(bundle.path(), "shortVersion"), QStringLiteral("1.2.3"));
    EXPECT_EQ(BundleInfo::text(bundle.path(), "build"), std::nullopt) << "a number is not text";
    EXPECT_EQ(BundleInfo::text(bundle.path(), "missing"), std::nullopt);
    ASSERT_TRUE(BundleInfo::read(bundle.path()));

    const struct {
        const char* what;
        QByteArray content;
    } refused[] = {
        {"not JSON", "{identifier"},
        {"not an object", R"(["app.orvane.app"])"},
        {"too large", "{\"a\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}"},
    };
    for (const auto& c : refused) {
        write(c.content);
        EXPECT_EQ(BundleInfo::read(bundle.path()), std::nullopt) << c.what;
    }

    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The target is valid and readable, so a nullopt below can only be due to the link. Closing
    // writes the content out, and path must be removed first because QFile::link does not replace
    // an entry.
    QFile real(elsewhere.filePath("Info.json"));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write(R"({"identifier": "app.orvane.app"})");
    real.close();
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(elsewhere.filePath("Info.json"), path));
    EXPECT_EQ(BundleInfo::text(bundle.path(), "identifier"), std::nullopt) << "a link is not read";
    EXPECT_EQ(BundleInfo::read(QString()), std::nullopt);
}
