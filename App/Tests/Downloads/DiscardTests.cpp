// Where downloads go and how a downloaded file is discarded: deleted from a
// temporary folder, moved to the Trash from the download folder, left alone
// anywhere else. Runs in the test launcher's throwaway home, so the Trash is
// $XDG_DATA_HOME/Trash.
#include "Downloads/Downloads.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"
#include "Platform/Testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

class DiscardTest : public ::testing::Test {
protected:
    void TearDown() override { Defaults::standard().remove(QStringLiteral("downloadFolder")); }

    static QString home() { return QDir::homePath(); }
    static QString trashed(const QString& name) {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Trash/files/") + name;
    }
    static QString make(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
        out.write("not really a movie");
        return path;
    }
    static bool exists(const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    }
    static void chooseFolder(const QString& path) {
        Defaults::standard().set(QStringLiteral("downloadFolder"), path);
    }
};

TEST_F(DiscardTest, TheDownloadFolderIsThePreferenceElseMoviesOrvane) {
    EXPECT_EQ(Downloads::defaultFolder(), Places::movies() + "/Orvane");
    EXPECT_EQ(Downloads::folder(), Downloads::defaultFolder());
    EXPECT_TRUE(QFileInfo(Downloads::defaultFolder()).isDir());

    const QString chosen = home() + "/media/deep/Downloads";
    chooseFolder(chosen);
    EXPECT_EQ(Downloads::folder(), chosen);
    EXPECT_TRUE(QFileInfo(chosen).isDir()) << "created with its parents";
}

TEST_F(DiscardTest, FreeSpaceAndThePathOfAFolderNotMadeYetCreateNothing) {
    const QString chosen = home() + "/not/made/yet/Downloads";
    chooseFolder(chosen);
    EXPECT_EQ(Downloads::folderPath(), chosen);
    // The figure of the volume the folder will be made on.
    const std::optional<std::int64_t> free = Downloads::freeBytes(chosen);
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    EXPECT_FALSE(QFileInfo::exists(home() + "/not"));
}

TEST_F(DiscardTest, TemporaryFilesAreDeleted) {
    for (const QString& folder : {QDir::tempPath(), Places::temporary()}) {
        SCOPED_TRACE(folder.toStdString());
        const QString file = make(folder + "/partial video.mp4");
        Downloads::discard(file);
        EXPECT_FALSE(exists(file));
        EXPECT_FALSE(exists(trashed("partial video.mp4")));
    }
}

TEST_F(DiscardTest, DownloadedFilesGoToTheTrash) {
    const QString inDefault = make(Downloads::defaultFolder() + "/First [aaaaaaaaaaa].mp4");
    Downloads::discard(inDefault);
    EXPECT_FALSE(exists(inDefault));
    EXPECT_TRUE(exists(trashed("First [aaaaaaaaaaa].mp4")));

    chooseFolder(home() + "/Elsewhere");
    const QString inChosen = make(home() + "/Elsewhere/sub/Second [bbbbbbbbbbb].mp4");
    Downloads::discard(inChosen);
    EXPECT_FALSE(exists(inChosen));
    EXPECT_TRUE(exists(trashed("Second [bbbbbbbbbbb].mp4")));
}

TEST_F(DiscardTest, APathThatOnlyBeginsLikeTheTemporaryFolderIsNotTemporary) {
    // A download folder beside the temporary folder whose name starts with it.
    const QString sibling = QDir::tempPath() + "data";
    chooseFolder(sibling);
    const QString file = make(sibling + "/Kept [ccccccccccc].mp4");
    Downloads::discard(file);
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(trashed("Kept [ccccccccccc].mp4"))) << "trashed, not deleted";
}

TEST_F(DiscardTest, FilesOutsideTheDownloadAndTemporaryFoldersAreLeftAlone) {
    const QString document = make(home() + "/Documents/thesis.mp4");
    const QString beside = make(Downloads::defaultFolder() + "-old/clip.mp4");
    make(Downloads::defaultFolder() + "/placeholder");
    const QString cases[] = {
        document,
        beside,
        Downloads::defaultFolder() + "/../../Documents/thesis.mp4",
        Downloads::defaultFolder(), // the folder itself
        "Documents/thesis.mp4",     // relative
        "",
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        Downloads::discard(path);
    }
    EXPECT_TRUE(exists(document));
    EXPECT_TRUE(exists(beside));
    EXPECT_TRUE(QFileInfo(Downloads::defaultFolder()).isDir());

    // A linked folder inside the download folder does not reach outside.
    ASSERT_TRUE(QFile::link(home() + "/Documents", Downloads::defaultFolder() + "/linked"));
    Downloads::discard(Downloads::defaultFolder() + "/linked/thesis.mp4");
    EXPECT_TRUE(exists(document));

    // A linked file is trashed as a link; what it points to stays.
    const QString link = Downloads::defaultFolder() + "/shortcut.mp4";
    ASSERT_TRUE(QFile::link(document, link));
    Downloads::discard(link);
    EXPECT_FALSE(exists(link));
    EXPECT_TRUE(QFileInfo(trashed("shortcut.mp4")).isSymLink());
    EXPECT_TRUE(exists(document));

    // Already gone: nothing to do, nothing thrown.
    Downloads::discard(Downloads::defaultFolder() + "/missing.mp4");
}

TEST_F(DiscardTest, OnlyFilesAndLinksAreDiscarded) {
    // What a download record might name instead of a file: a video's folder
    // with its files, the whole folder it lies in, a pipe.
    const QString folders[] = {Downloads::defaultFolder(), QDir::tempPath(), Places::temporary()};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString videoFolder = folder + "/Series [ddddddddddd]";
        const QString inside = make(videoFolder + "/part 1.mp4");
        const QString pipe = folder + "/stream.mp4";
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString nested = make(folder + "/deeper/inner/clip.mp4");

        for (const QString& path :
             {videoFolder, videoFolder + "/", pipe, folder + "/deeper", folder + "/deeper/inner"})
            Downloads::discard(path);

        EXPECT_TRUE(QFileInfo(videoFolder).isDir());
        EXPECT_TRUE(exists(inside));
        EXPECT_TRUE(exists(pipe));
        EXPECT_TRUE(exists(nested));
        EXPECT_FALSE(exists(trashed("Series [ddddddddddd]")));
        EXPECT_FALSE(exists(trashed("deeper")));
        EXPECT_FALSE(exists(trashed("inner")));
        EXPECT_FALSE(exists(trashed("stream.mp4")));
        QFile::remove(pipe);
    }

    // A link to a folder goes as the link; the folder and its files stay.
    const QString shelf = make(home() + "/Shelf/kept.mp4");
    const QString link = Downloads::defaultFolder() + "/shelf-link";
    ASSERT_TRUE(QFile::link(home() + "/Shelf", link));
    Downloads::discard(link);
    EXPECT_FALSE(exists(link));
    EXPECT_TRUE(QFileInfo(trashed("shelf-link")).isSymLink());
    EXPECT_TRUE(exists(shelf));
}

TEST_F(DiscardTest, RecordedDownloadsGoWhereTheyLieWhenTheyAreOurs) {
    // Downloaded into a folder chosen before the preference changed: our
    // name for the video marks it.
    const QString old = make(home() + "/Old Movies/Earlier [eeeeeeeeeee].mp4");
    Downloads::discard(old);
    EXPECT_TRUE(exists(old)) << "an unrecorded path outside the folders stays";
    EXPECT_FALSE(DownloadFiles::discardRecorded(old, "ddddddddddd")) << "another video's name";
    EXPECT_TRUE(exists(old));
    EXPECT_TRUE(DownloadFiles::discardRecorded(old, "eeeeeeeeeee"));
    EXPECT_FALSE(exists(old));
    EXPECT_TRUE(exists(trashed("Earlier [eeeeeeeeeee].mp4")));

    // A record is outside input: a file of the user's that it names stays.
    const QString notes = make(home() + "/Documents/notes.txt");
    EXPECT_FALSE(DownloadFiles::isOurs(notes, "eeeeeeeeeee"));
    EXPECT_FALSE(DownloadFiles::discardRecorded(notes, "eeeeeeeeeee"));
    EXPECT_TRUE(exists(notes));
    EXPECT_FALSE(exists(trashed("notes.txt")));
    const QString shared = make(QDir::tempPath() + "/orvane-other-user.mp4");
    EXPECT_FALSE(DownloadFiles::discardRecorded(shared, "eeeeeeeeeee"));
    EXPECT_TRUE(exists(shared)) << "the shared temporary folder is not ours";
    QFile::remove(shared);

    // Still deleted, not trashed, from our temporary folder.
    const QString partial = make(Places::temporary() + "/sample.mp4");
    EXPECT_TRUE(DownloadFiles::discardRecorded(partial, "eeeeeeeeeee"));
    EXPECT_FALSE(exists(partial));
    EXPECT_FALSE(exists(trashed("sample.mp4")));

    // Still files and links only.
    const QString folder = home() + "/Old Movies";
    const QString inside = make(folder + "/Other [fffffffffff].mp4");
    EXPECT_FALSE(DownloadFiles::discardRecorded(folder, "fffffffffff"));
    EXPECT_TRUE(exists(inside));
    EXPECT_FALSE(exists(trashed("Old Movies")));
}

TEST_F(DiscardTest, TheTrashIsNeverMadeInTheWorkingFolder) {
    // Qt 6.4 makes "files" and "info" where it runs when the data folder
    // that holds the Trash is missing.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir(data).removeRecursively();
    const QString file = make(Downloads::defaultFolder() + "/Gone [ggggggggggg].mp4");
    QTemporaryDir working;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    Downloads::discard(file);
    QDir::setCurrent(previous);
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(trashed("Gone [ggggggggggg].mp4")));
    EXPECT_FALSE(exists(working.path() + "/files"));
    EXPECT_FALSE(exists(working.path() + "/info"));
}

} // namespace
} // namespace orvane
