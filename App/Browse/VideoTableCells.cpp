/*
 * Turns a library entry and the state of its download into the plain values a table row shows. The
 * functions keep nothing between calls, so a cell reflects the moment it was built and has to be
 * built again after a change. The progress and offline builders try their cases in order and
 * return at the first match, leaving a dash when none applies.
 */
#include "Browse/VideoTableCells.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Clock.h"
#include "Resolver/UserLocale.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace orvane::VideoTableCells {

namespace {

const QString dash = QStringLiteral("\u2014");

// Truncates, so 0.999 reads 99 and 100 appears only at a full fraction. The finite test comes
// first because clamp lets NaN through, and converting NaN to int is undefined.
int wholePercent(double fraction) {
    if (!std::isfinite(fraction))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(fraction, 0.0, 1.0) * 100));
}

} // namespace

ProgressCell ProgressCell::of(const LibraryEntry& entry) {
    ProgressCell cell;
    if (entry.finished) {
        cell.kind = Kind::watched;
        cell.text = QStringLiteral("Watched");
        return cell;
    }
    const double duration = entry.meta.duration;
    // A duration of zero gives 0 instead of a division by zero, and a position past the end counts
    // as 1.
    const double fraction = duration > 0 ? std::min(entry.position / duration, 1.0) : 0;
    // In a video of 600 seconds, 3 seconds watched still shows the dash, while 4 seconds gives a
    // bar labelled 0%.
    if (fraction > 0.005) {
        cell.kind = Kind::bar;
        cell.fraction = fraction;
        cell.text = QString::number(wholePercent(fraction)) + QLatin1Char('%');
        return cell;
    }
    cell.text = dash;
    return cell;
}

// Running, waiting and failed are tested before the stored file, so a video fetched again shows
// that state and not its size. With no downloads object only the library is asked.
OfflineCell OfflineCell::of(const QString& id, const Downloads* downloads, const Library& library) {
    OfflineCell cell;
    if (downloads) {
        const auto active = downloads->active().constFind(id);
        if (active != downloads->active().constEnd()) {
            cell.kind = Kind::running;
            cell.fraction =
                std::isfinite(active->fraction) ? std::clamp(active->fraction, 0.0, 1.0) : 0;
            cell.text = QString::number(wholePercent(active->fraction)) + QLatin1Char('%');
            cell.tone = Tone::primary;
            return cell;
        }
        if (downloads->isWaiting(id)) {
            cell.kind = Kind::waiting;
            cell.text = QStringLiteral("Waiting");
            cell.tone = Tone::secondary;
            return cell;
        }
        const auto failed = downloads->failed().constFind(id);
        if (failed != downloads->failed().constEnd()) {
            cell.kind = Kind::failed;
            cell.text = QStringLiteral("Failed");
            cell.toolTip = *failed;
            cell.tone = Tone::orange;
            return cell;
        }
    }
    const auto entry = library.entries().constFind(id);
    if (entry != library.entries().constEnd() && entry->download) {
        cell.kind = Kind::downloaded;
        cell.text = fmtBytes(entry->download->bytes);
        cell.tone = Tone::green;
        return cell;
    }
    cell.text = dash;
    return cell;
}

QString length(const LibraryEntry& entry) {
    return entry.meta.duration > 0 ? fmtTime(entry.meta.duration) : dash;
}

QString collections(const QString& id, const Library& library,
                    const std::optional<VideoCollection>& page) {
    QStringList names;
    for (const VideoCollection& collection : library.collectionsContaining(id))
        if (!page || collection.id != page->id)
            names.append(collection.name);
    return names.isEmpty() ? dash : names.join(QStringLiteral(", "));
}

QString added(const LibraryEntry& entry, const Clock& clock) {
    const Date when = entry.added.value_or(entry.lastWatched);
    // Both sides are local calendar days, not a span of 24 hours: at 00:10 a video added at 23:50
    // already shows its date.
    const QDate day = when.toQDateTime().toLocalTime().date();
    const QDate today = clock.now().toQDateTime().toLocalTime().date();
    return UserLocale::skeletonText(when,
                                    day == today ? QStringLiteral("jmm") : QStringLiteral("MMMd"));
}

QString collectionsHeader(const std::optional<VideoCollection>& page) {
    return page ? QStringLiteral("Also in") : QStringLiteral("Collections");
}

} // namespace orvane::VideoTableCells
