// The window snapshot under the offscreen platform, and the self-test's own
// files under fixed names in the private temporary folder.
#include "Platform/Places/Places.h"
#include "SelfTest/CheckReporter.h"
#include "SelfTest/SelfTestFiles.h"
#include "SelfTest/WindowSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace orvane {
namespace {

class SnapshotTest : public ::testing::Test {
protected:
    // The lookup reads the map when it is called, through this, so it must not outlive the
    // fixture.
    EnvironmentLookup lookup() const {
        return [this](const QString& name) -> std::optional<QString> {
            const auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional<QString>(it->second);
        };
    }
    // Takes the snapshot and gives the line it printed.
    QString snap() {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* stream = open_memstream(&buffer, &size);
        {
            const CheckReporter reporter(stream);
            SelfTest::snapshot(reporter, lookup());
        }
        // A memory stream sets buffer and size only when it is flushed or closed, so the text is
        // read after this. The buffer then belongs to the caller, who frees it.
        std::fclose(stream);
        const QString text = QString::fromUtf8(buffer, static_cast<qsizetype>(size));
        std::free(buffer);
        return text;
    }
    std::unique_ptr<QLabel> window() {
        auto label = std::make_unique<QLabel>(QStringLiteral("Self-test"));
        // One plain colour, so that a single pixel can prove the window's content reached the
        // picture.
        label->setStyleSheet(QStringLiteral("background: rgb(200, 30, 30)"));
        label->resize(240, 160);
        label->show();
        // Lets the show and paint events run before a snapshot is taken.
        QApplication::processEvents();
        return label;
    }

    int argc = 1;
    char name[8] = "tests";
    char* argv[2] = {name, nullptr};
    // QApplication keeps references to argc and argv, so they are declared before it and destroyed
    // after it. The windows are locals of the tests and so are gone before the application is.
    QApplication app{argc, argv};
    QTemporaryDir folder;
    std::map<QString, QString> environment;
};

TEST_F(SnapshotTest, WritesTheFirstVisibleWindowToTheChosenPath) {
    // Never shown, so the snapshot has to pass it over; its 50x50 would fail the size check below.
    auto hidden = std::make_unique<QLabel>(QStringLiteral("hidden"));
    hidden->resize(50, 50);
    const auto shown = window();
    const QString path = folder.filePath("shot.png");
    environment["ORVANE_SNAPSHOT"] = path;
    EXPECT_EQ(snap(), "SELFTEST snapshot: " + path + "\n");
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The picture is in device pixels: at a ratio of 2 it would be 480x320.
    EXPECT_EQ(image.size(), QSize(240, 160) * shown->devicePixelRatioF());
    // A corner pixel, clear of the label's text.
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(200, 30, 30));
}

TEST_F(SnapshotTest, NoVisibleWindowWritesNothing) {
    const QString path = folder.filePath("shot.png");
    environment["ORVANE_SNAPSHOT"] = path;
    EXPECT_EQ(snap(), "SELFTEST snapshot: no window\n");
    {
        const auto shown = window();
        // The window still exists here, so this differs from the case above, where there was none.
        shown->hide();
        EXPECT_EQ(snap(), "SELFTEST snapshot: no window\n");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SnapshotTest, AMissingFolderStillPrintsThePath) {
    const auto shown = window();
    const QString path = folder.filePath("no/such/shot.png");
    environment["ORVANE_SNAPSHOT"] = path;
    // The line names the path that was chosen; it does not prove that a file was written.
    EXPECT_EQ(snap(), "SELFTEST snapshot: " + path + "\n");
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SnapshotTest, TheFixedNameLiesInThePrivateFolderAndNeverFollowsALink) {
    const auto shown = window();
    const QString fixed = Places::temporary() + "/orvane-snapshot.png";
    // Clears what an earlier run may have left, so that the type and mode checked below are those
    // of a file this snapshot made.
    QFile::remove(fixed);
    EXPECT_EQ(snap(), "SELFTEST snapshot: " + fixed + "\n");
    struct stat info {};
    // lstat looks at the name itself, where stat would follow a link and report its target.
    ASSERT_EQ(::lstat(QFile::encodeName(fixed).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(QImage(fixed).isNull());

    // A link planted under the name: its target is left alone.
    QFile::remove(fixed);
    const QString target = folder.filePath("target");
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    ASSERT_TRUE(QFile::link(target, fixed));
    EXPECT_EQ(snap(), "SELFTEST snapshot: " + fixed + "\n");
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "keep");
    // The fixed name lies outside the test's own folder, so it is not removed along with that.
    QFile::remove(fixed);
}

TEST(SelfTestFilesTest, NewFilesAndReplacements) {
    QTemporaryDir folder;
    const QString path = folder.filePath("page.html");
    EXPECT_TRUE(SelfTestFiles::writeNew(path, "one"));
    // A name that is taken is refused and its content stays, unlike with replace below.
    EXPECT_FALSE(SelfTestFiles::writeNew(path, "two"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one");
    file.close();

    EXPECT_TRUE(SelfTestFiles::replace(path, "three"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "three");
    file.close();
    // The replacement left no partial file beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Replacing a planted link swaps the link itself, never its target.
    const QString target = folder.filePath("target");
    ASSERT_TRUE(SelfTestFiles::writeNew(target, "keep"));
    const QString link = folder.filePath("link.html");
    ASSERT_TRUE(QFile::link(target, link));
    // The link itself counts as a taken name.
    EXPECT_FALSE(SelfTestFiles::writeNew(link, "x"));
    EXPECT_TRUE(SelfTestFiles::replace(link, "page"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    // A missing folder is not created; the call just reports failure.
    EXPECT_FALSE(SelfTestFiles::replace(folder.filePath("missing/page.html"), "x"));
}

} // namespace
} // namespace orvane
