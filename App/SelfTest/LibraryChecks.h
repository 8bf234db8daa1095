// The run's second stretch, on the playing video: a search limited to long
// videos, following its channel, chapter steps, the 2x rate, automatic
// skipping, the stop at a chapter's end, bookmarks and the saved position,
// the library written and read back, playback behind the library, Up Next at
// the video's end, a playlist listing, the kinds of pasted links and a
// download started through the queue and cancelled. It takes back what it
// changed in the library, except the bookmark and the position.
#pragma once

#include "SelfTest/RunContext.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

class Downloads;

// The fixed inputs of the stretch.
struct LibraryCheckInputs {
    QString searchWords = QStringLiteral("viking history");
    // Listed with a limit of 50 rows.
    QString playlist;
    // The short link, a watch link in a made-up list and a channel handle
    // link of the site, and two plain words.
    QString fixtureVideo = QStringLiteral("jNQXAC9IVRw");
    QString madeUpList = QStringLiteral("PLorvaneST");
    QString channelHandle = QStringLiteral("https://www.youtube.com/@veritasium");
    QString plainWords = QStringLiteral("ada lovelace");

    QString shortLink() const { return QStringLiteral("https://youtu.be/") + fixtureVideo; }
    QString watchLinkWithList() const {
        return QStringLiteral("https://www.youtube.com/watch?v=") + fixtureVideo +
               QStringLiteral("&list=") + madeUpList;
    }
};

namespace SelfTest {

// From "search: over 20 min" to "download queue", each line as soon as it
// is decided. downloads is the model's download manager.
QCoro::Task<> libraryChecks(RunContext& run, Downloads& downloads, LibraryCheckInputs inputs);

// The detail of "download queue": whether the download started and stopped
// again, and whether its file is left in the download folder.
QString downloadQueueDetail(bool started, bool cancelled, bool fileLeft);

} // namespace SelfTest
} // namespace orvane
