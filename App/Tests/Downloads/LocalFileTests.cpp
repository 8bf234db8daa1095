// The downloaded file of a library video: only a record whose file is still
// there counts.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Platform/Testing/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace orvane {
namespace {

// Puts four entries into a fresh library, one of them with a real file behind its download, and
// asks Downloads::localFile for the path by id. The answer depends on both the library and the
// disk, so the file is written and closed before the first lookup.
TEST(LocalFile, OnlyARecordWhoseFileExistsCounts) {
    QTemporaryDir temp;
    VirtualClock clock;
    Library library(temp.filePath(QStringLiteral("Orvane")), clock);
    const QString file = temp.filePath(QStringLiteral("movie.mp4"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("frames");
    out.close();

    const auto withDownload = [&](const QString& id, const QString& path) {
        VideoMeta meta;
        meta.id = id;
        LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
        // A null path leaves the entry without a download record, while an empty but non-null one,
        // as for the d id, makes a record with an empty path. The two are separate cases for
        // localFile.
        if (!path.isNull()) {
            DownloadInfo download;
            download.path = path;
            entry.download = download;
        }
        library.upsert(entry);
    };
    withDownload(QStringLiteral("aaaaaaaaaaa"), file);
    withDownload(QStringLiteral("bbbbbbbbbbb"), temp.filePath(QStringLiteral("gone.mp4")));
    withDownload(QStringLiteral("ccccccccccc"), QString());
    withDownload(QStringLiteral("ddddddddddd"), QStringLiteral(""));

    EXPECT_EQ(Downloads::localFile(library, QStringLiteral("aaaaaaaaaaa")), file);
    EXPECT_EQ(Downloads::localFile(library, QStringLiteral("bbbbbbbbbbb")), std::nullopt);
    EXPECT_EQ(Downloads::localFile(library, QStringLiteral("ccccccccccc")), std::nullopt);
    EXPECT_EQ(Downloads::localFile(library, QStringLiteral("ddddddddddd")), std::nullopt);
    // This id was not put into the library: a missing entry gives nullopt just as a missing record
    // does.
    EXPECT_EQ(Downloads::localFile(library, QStringLiteral("eeeeeeeeeee")), std::nullopt);
}

} // namespace
} // namespace orvane
