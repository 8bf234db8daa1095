/*
 * Builds the page once, then keeps it level with the library and the download manager through
 * their signals. A full refresh() reads the downloaded entries, records the ids in key_, brings
 * the summary up to date and hands new items to the two row lists; the later steps read key_, so
 * it is set first. A progress tick with the same running ids takes a shorter way and touches
 * running rows only. The lists call back into makeRow() and updateRow(), which look the models up
 * by id at that moment. Disk work runs on a worker and answers later, by signal or coroutine.
 */
#include "Collect/OfflinePage.h"

#include "Collect/ActiveRow.h"
#include "Collect/DownloadedRow.h"
#include "Collect/FailedRow.h"
#include "Collect/OfflineRowList.h"
#include "Collect/OfflineRulesView.h"
#include "Collect/WaitingRow.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Async/Worker.h"
#include "Shell/Motion.h"
#include "Shell/MotionRows.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

const std::vector<double> spaceLimits{5, 10, 20, 50, 100, 200, 500};

QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    applyTextStyle(*label, style);
    applyTextLevel(*label, TextLevel::secondary);
    return label;
}

// A titled box: the header above a framed column of rows.
QVBoxLayout* box(QWidget* header, QVBoxLayout* into, QWidget* parent, QWidget** container) {
    // Holds the header and the frame together, so that hiding the widget handed out through
    // container hides the whole box.
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    header->setParent(holder);
    layout->addWidget(header);
    auto* frame = new QFrame(holder);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    layout->addWidget(frame);
    into->addWidget(holder);
    if (container)
        *container = holder;
    return rows;
}

// The row kinds of the lists, in the order the downloads in progress list
// them.
enum RowKind { activeKind, waitingKind, failedKind, downloadedKind };

// The queue record of a waiting row, found by its place in the queue.
Downloads::Queued queuedOf(const Downloads& downloads, const OfflineRowList::Item& item) {
    const std::vector<Downloads::Queued>& queue = downloads.queue();
    const auto at = static_cast<std::size_t>(item.source);
    // The place was noted when the items were set and the queue may have changed since, so it
    // counts only if the id there still matches. The sign is tested first because a negative
    // source has become a huge index in at.
    if (item.source >= 0 && at < queue.size() && queue[at].id == item.id)
        return queue[at];
    // A row whose record has moved or gone still gets one with its own id and plain values; the
    // refresh() that follows queueChanged sets new places.
    return Downloads::Queued{item.id, {}, false, std::nullopt};
}

// Sorted so that two reads with the same ids compare equal whatever order the table gives them in.
// The test for a mere progress tick and the steady order of the rows rest on this.
QStringList sortedKeys(const auto& table) {
    QStringList keys = table.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

QString OfflinePage::abbreviated(const QString& path, const QString& home) {
    const QString cleanHome = QDir::cleanPath(home);
    // With the root as home, every absolute path would begin with it, so the path stays whole.
    if (cleanHome.isEmpty() || cleanHome == QStringLiteral("/"))
        return path;
    if (path == cleanHome)
        return QStringLiteral("~");
    // The slash belongs to the test: with the home /home/me, /home/media/x stays whole while
    // /home/me/Videos becomes ~/Videos.
    if (path.startsWith(cleanHome + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(cleanHome.size());
    return path;
}

QString OfflinePage::usageLine(std::int64_t used, double limitGB,
                               std::optional<std::int64_t> freeBytes, const QString& folder,
                               const QString& home) {
    QString line = used >= 1 ? fmtBytes(used) : QStringLiteral("Nothing");
    // The limit is cut to whole gigabytes, so 7.9 shows as 7, and a negative one shows as 0.
    line += QStringLiteral(" of your ") +
            QString::number(static_cast<std::int64_t>(std::max(limitGB, 0.0))) +
            QStringLiteral(" GB limit");
    if (freeBytes)
        line += QStringLiteral(" · ") + fmtBytes(*freeBytes) + QStringLiteral(" free on this computer");
    line += QStringLiteral(" · ") + abbreviated(folder, home);
    return line;
}

// Keeps env by reference, so the environment must outlive the page. The widgets are built first
// and the signals connected after them, as the slots use the widgets without a null check.
OfflinePage::OfflinePage(const ViewEnvironment& env, QWidget* parent,
                         FreeSpaceReader::Read readFreeSpace)
    : QScrollArea(parent), env_(env),
      freeSpace_(new FreeSpaceReader(readFreeSpace ? std::move(readFreeSpace)
                                                   : FreeSpaceReader::Read(&Downloads::freeBytes),
                                     this)),
      moves_(new WidgetRowMoves(this)) {
    setObjectName(QStringLiteral("offlinePage"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    // 820 for the content and 24 for the margin on each side.
    column->setMaximumWidth(820 + 48);
    pageLayout->addWidget(column, 1);
    pageLayout->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(22);

    // Header.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Offline"), column);
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titles->addWidget(title);
    subtitle_ = secondaryLabel({}, TextStyle::body, column);
    subtitle_->setObjectName(QStringLiteral("offline-subtitle"));
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->addStretch(1);
    auto* reveal = new QPushButton(QStringLiteral("Show in Folder"), column);
    reveal->setObjectName(QStringLiteral("offline-reveal"));
    connect(reveal, &QPushButton::clicked, this, [this] {
        // Posted, so that revealFolder() starts from the event loop once the button is done with
        // its click.
        QMetaObject::invokeMethod(
            this, [page = QPointer<OfflinePage>(this)] { revealFolder(page); },
            Qt::QueuedConnection);
    });
    header->addWidget(reveal, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // Usage.
    auto* usage = new QVBoxLayout;
    usage->setSpacing(6);
    usage_ = new QProgressBar(column);
    usage_->setObjectName(QStringLiteral("offline-usage-bar"));
    // Counts thousandths of the limit; refreshSummary() scales its fraction to match.
    usage_->setRange(0, 1000);
    usage_->setTextVisible(false);
    usage_->setMaximumHeight(8);
    usage->addWidget(usage_);
    usageLine_ = secondaryLabel({}, TextStyle::caption, column);
    usageLine_->setObjectName(QStringLiteral("offline-usage"));
    usage->addWidget(usageLine_);
    layout->addLayout(usage);

    // Downloads in progress.
    progressLabel_ = new QLabel(column);
    progressLabel_->setObjectName(QStringLiteral("offline-downloading-label"));
    applyTextStyle(*progressLabel_, TextStyle::headline);
    QVBoxLayout* progressFrame = box(progressLabel_, layout, column, &progressBox_);
    progressBox_->setObjectName(QStringLiteral("offline-downloading"));
    // Both lists share these two callbacks, and the item's kind tells which row is meant. They run
    // long after the constructor has returned, whenever a row comes near sight, so they capture
    // nothing but the page.
    const auto make = [this](const OfflineRowList::Item& item, QWidget* parent) {
        return makeRow(item, parent);
    };
    const auto update = [this](OfflineRow& row, const OfflineRowList::Item& item) {
        updateRow(row, item);
    };
    progressRows_ = new OfflineRowList(*viewport(), make, update, column);
    progressFrame->addWidget(progressRows_);

    // Downloaded videos.
    auto* doneHeader = new QWidget(column);
    auto* doneLabels = new QVBoxLayout(doneHeader);
    doneLabels->setContentsMargins(0, 0, 0, 0);
    doneLabels->setSpacing(2);
    auto* onThisMac = new QLabel(QStringLiteral("On this computer"), doneHeader);
    applyTextStyle(*onThisMac, TextStyle::headline);
    doneLabels->addWidget(onThisMac);
    doneLabels->addWidget(
        secondaryLabel(QStringLiteral("Removing a download keeps the video in your library."),
                       TextStyle::caption, doneHeader));
    QVBoxLayout* doneFrame = box(doneHeader, layout, column, &doneBox_);
    doneBox_->setObjectName(QStringLiteral("offline-downloaded"));
    downloadedRows_ = new OfflineRowList(*viewport(), make, update, column);
    doneFrame->addWidget(downloadedRows_);
    // Shares the frame with the list, whose height is 0 without items, so an empty box shows this
    // line alone.
    nothingDownloaded_ = secondaryLabel(
        QStringLiteral("Nothing downloaded yet. Use the download button while watching, "
                       "Download in a list, or the rules below."),
        TextStyle::body, column);
    nothingDownloaded_->setObjectName(QStringLiteral("offline-nothing"));
    nothingDownloaded_->setWordWrap(true);
    nothingDownloaded_->setContentsMargins(8, 8, 8, 8);
    doneFrame->addWidget(nothingDownloaded_);

    rules_ = new OfflineRulesView(env.library, spaceLimits, column);
    layout->addWidget(rules_);
    layout->addStretch(1);
    // Puts the page, and the lists with it, under the viewport. Until then OfflineRowList::place()
    // returns at once, as the viewport is no ancestor of the lists, so this must come before the
    // first refresh().
    setWidget(page);
    page->installEventFilter(this);
    progressBox_->installEventFilter(this);
    doneBox_->installEventFilter(this);

    // Tied to the line and not to refresh(), which asks for a new figure itself and would turn
    // every changed answer into another read.
    connect(freeSpace_, &FreeSpaceReader::changed, this, &OfflinePage::refreshUsageLine);
    connect(&env.library, &Library::entriesChanged, this, &OfflinePage::refresh);
    connect(&env.library, &Library::orgChanged, this, &OfflinePage::refresh);
    // Without a download manager the page still works from the library: the downloaded videos are
    // listed and the box of downloads in progress stays hidden.
    if (Downloads* downloads = env.downloads) {
        // key_ holds the ids of the last refresh(), so the test compares against what the lists
        // were built from. A download that starts or ends changes the ids and needs the full
        // refresh.
        connect(downloads, &Downloads::activeChanged, this, [this, downloads] {
            // A tick leaves the running ids as they are: only those rows.
            if (sortedKeys(downloads->active()) == key_.active)
                refreshActive();
            else
                refresh();
        });
        connect(downloads, &Downloads::queueChanged, this, &OfflinePage::refresh);
        connect(downloads, &Downloads::failedChanged, this, &OfflinePage::refresh);
    }
    refresh();
}

OfflinePage::Key OfflinePage::currentKey(const Downloaded& downloaded) const {
    Key key;
    if (const Downloads* downloads = env_.downloads) {
        key.active = sortedKeys(downloads->active());
        key.queued.reserve(static_cast<qsizetype>(downloads->queue().size()));
        // A video queued twice stands here twice and counts twice in the label, while syncRows()
        // draws one row for it.
        for (const Downloads::Queued& queued : downloads->queue())
            key.queued.append(queued.id);
        key.failed = sortedKeys(downloads->failed());
    }
    key.done.reserve(static_cast<qsizetype>(downloaded.size()));
    for (const LibraryEntry* entry : downloaded)
        key.done.append(entry->id);
    return key;
}

void OfflinePage::refresh() {
    // Read once, as pointers into the library: nothing is copied.
    const Downloaded downloaded =
        LibraryLists::sorted(env_.library.entries(), LibraryList::downloaded);
    key_ = currentKey(downloaded);
    // The pointers are handed down and kept in no member, since they are good only as long as the
    // library's entries stay as they are.
    refreshSummary(downloaded);
    syncRows(downloaded);
}

void OfflinePage::refreshActive() {
    // Rows not made yet need nothing: makeRow() reads the current state when they come near sight.
    // The label can stay too, as the number of running downloads is the same.
    progressRows_->updateRows(activeKind);
}

void OfflinePage::refreshSummary(const Downloaded& downloaded) {
    std::int64_t used = 0;
    double seconds = 0;
    for (const LibraryEntry* entry : downloaded) {
        // An entry without a download record adds no bytes, but its duration still counts in the
        // subtitle.
        used += entry->download ? entry->download->bytes : 0;
        seconds += entry->meta.duration;
    }
    subtitle_->setText(downloaded.empty()
                           ? QStringLiteral("Nothing downloaded")
                           : fmtBytes(used) + QStringLiteral(" · ") +
                                 fmtCount(static_cast<qsizetype>(downloaded.size()), seconds));
    const double limitGB = env_.library.org().rules.limitGB;
    const std::int64_t limit = Downloads::limitBytes(limitGB);
    // The divisor is at least 1, so a limit of 0 bytes does not divide by zero, and the fraction
    // stops at 1. Use of a quarter of the limit sets the bar to 250, one and a half times the
    // limit to 1000.
    const double fraction = std::min(
        static_cast<double>(used) / static_cast<double>(std::max<std::int64_t>(limit, 1)), 1.0);
    usage_->setValue(static_cast<int>(fraction * 1000));
    QPalette palette = usage_->palette();
    // The normal colour comes from the page's palette, because the bar's own may still hold the
    // orange of an earlier pass. Use of exactly the limit is not yet over it.
    palette.setColor(QPalette::Highlight, used > limit
                                              ? QColor(0xff, 0x95, 0x00)
                                              : this->palette().color(QPalette::Highlight));
    usage_->setPalette(palette);
    usage_->setProperty("overLimit", used > limit);
    // Kept so that refreshUsageLine() can build the line again by itself when a figure for the
    // free space arrives.
    shownUsage_ = Usage{used, limitGB, Downloads::folderPath()};
    // Every refresh asks the disk again (a download elsewhere changes it);
    // the line shows the last figure meanwhile.
    freeSpace_->request(shownUsage_.folder);
    // Must follow request(), which drops a figure read for another folder; before it, the line
    // could pair the new folder with the old volume's figure.
    refreshUsageLine();

    // A failed download alone keeps the box in sight, though the label counts only running and
    // waiting ones and then reads 0 for both.
    progressBox_->setVisible(!key_.active.isEmpty() || !key_.queued.isEmpty() ||
                             !key_.failed.isEmpty());
    progressLabel_->setText(QStringLiteral("Downloading ") + QString::number(key_.active.size()) +
                            QStringLiteral(" now · ") + QString::number(key_.queued.size()) +
                            QStringLiteral(" waiting"));
}

void OfflinePage::refreshUsageLine() {
    usageLine_->setText(usageLine(shownUsage_.used, shownUsage_.limitGB, freeSpace_->freeBytes(),
                                  shownUsage_.folder, QDir::homePath()));
}

// Static, with a guarded pointer in place of this: the page may be deleted while the worker is
// busy, and the coroutine then ends without touching it.
QCoro::Task<> OfflinePage::revealFolder(QPointer<OfflinePage> page) {
    auto making = runOnWorker([] { return Downloads::folder(); });
    const QString folder = co_await std::move(making);
    if (page && page->env_.revealFile)
        page->env_.revealFile(folder);
}

void OfflinePage::syncRows(const Downloaded& downloaded) {
    QList<QWidget*> before;
    for (OfflineRowList* list : {progressRows_, downloadedRows_})
        for (OfflineRow* row : list->madeRows())
            before.append(row);
    // Noted before setItems(), which moves the rows that stay and drops those whose item is gone;
    // afterwards the old places could not be read.
    moves_->note(before, *viewport());

    const Library::Entries& entries = env_.library.entries();
    std::vector<OfflineRowList::Item> progress;
    if (const Downloads* downloads = env_.downloads) {
        const std::vector<Downloads::Queued>& queue = downloads->queue();
        progress.reserve(queue.size() +
                         static_cast<std::size_t>(key_.active.size() + key_.failed.size()));
        // Ids without an entry are counted in the label but draw no row.
        for (const QString& id : std::as_const(key_.active))
            if (entries.contains(id))
                progress.push_back({activeKind, id});
        QSet<QString> queued;
        queued.reserve(static_cast<qsizetype>(queue.size()));
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const QString& id = queue[i].id;
            if (!entries.contains(id))
                continue;
            // The set grows only for a new id, so the queue a, b, a gives rows for the first a and
            // for b. The list keys its row widgets by kind and id, and a second a would claim the
            // same widget.
            const qsizetype seen = queued.size();
            queued.insert(id);
            // The place is counted in the whole queue, not among the rows drawn: with a, x, b and
            // no entry for x, b gets 2, which is where queuedOf() looks.
            if (queued.size() != seen)
                progress.push_back({waitingKind, id, static_cast<qsizetype>(i)});
        }
        for (const QString& id : std::as_const(key_.failed))
            if (entries.contains(id))
                progress.push_back({failedKind, id});
    }
    // Updates the rows already made that still have an item and drops the others; new rows come
    // only with placeRows() below.
    progressRows_->setItems(std::move(progress));

    std::vector<OfflineRowList::Item> done;
    done.reserve(downloaded.size());
    for (const LibraryEntry* entry : downloaded)
        done.push_back({downloadedKind, entry->id});
    downloadedRows_->setItems(std::move(done));
    nothingDownloaded_->setVisible(downloaded.empty());

    // Rows that changed place move there, keyed by the row of their id.
    if (widget() && widget()->layout())
        widget()->layout()->activate();
    // Comes after the layout has been activated for the lists' new heights, because each list
    // works out what is in sight from its own position. The moves play last, when the rows have
    // their new places.
    placeRows();
    moves_->play(Motion::animation(Motion::quick(), env_.reduceMotion()));
}

void OfflinePage::placeRows() {
    // A list makes only the rows its band near sight still lacks, so a call with nothing new to
    // show makes none and can follow any scroll or resize.
    progressRows_->place();
    downloadedRows_->place();
}

// Returns null when the entry has left the library, or when a row in progress has no download
// manager to read. The list then skips the item and asks again the next time it places its rows.
OfflineRow* OfflinePage::makeRow(const OfflineRowList::Item& item, QWidget* parent) const {
    const Library::Entries& entries = env_.library.entries();
    const auto entry = entries.constFind(item.id);
    const Downloads* downloads = env_.downloads;
    if (entry == entries.cend())
        return nullptr;
    // Tested before the manager, since a downloaded row needs only its entry and must appear
    // without one.
    if (item.kind == downloadedKind)
        return new DownloadedRow(env_, *entry, parent);
    if (!downloads)
        return nullptr;
    switch (item.kind) {
    case activeKind:
        return new ActiveRow(env_, *entry, downloads->active().value(item.id), parent);
    case waitingKind:
        return new WaitingRow(env_, *entry, queuedOf(*downloads, item), parent);
    // Only failedKind is left here, as downloadedKind has returned above.
    default:
        return new FailedRow(env_, *entry, downloads->failed().value(item.id), parent);
    }
}

// The casts rely on the lists keying rows by kind and id, so a row only meets items of the kind
// makeRow() built it for. A video that goes from waiting to running gets a new row instead of an
// update.
void OfflinePage::updateRow(OfflineRow& row, const OfflineRowList::Item& item) const {
    const Library::Entries& entries = env_.library.entries();
    const auto entry = entries.constFind(item.id);
    const Downloads* downloads = env_.downloads;
    if (entry == entries.cend())
        return;
    if (item.kind == downloadedKind) {
        static_cast<DownloadedRow&>(row).update(*entry);
        return;
    }
    if (!downloads)
        return;
    switch (item.kind) {
    case activeKind:
        static_cast<ActiveRow&>(row).update(*entry, downloads->active().value(item.id));
        break;
    case waitingKind:
        static_cast<WaitingRow&>(row).update(*entry, queuedOf(*downloads, item));
        break;
    default:
        static_cast<FailedRow&>(row).update(*entry, downloads->failed().value(item.id));
        break;
    }
}

void OfflinePage::scrollToRow(const QString& id) {
    for (OfflineRowList* list : {progressRows_, downloadedRows_}) {
        // Worked out from the items and their heights, so a row has a place even before its widget
        // is made. The list in progress is searched first and wins when a video is in both.
        const QRect place = list->rowPlace(id);
        if (!place.isValid())
            continue;
        if (widget() && widget()->layout())
            widget()->layout()->activate();
        const QPoint at = list->mapTo(widget(), place.topLeft());
        // Aims at the middle of the row with half its height and one pixel more as the margin. A
        // row 70 high at 1000 gives the point 1035 and the margin 36, so 999 to 1071 comes into
        // sight.
        ensureVisible(at.x(), at.y() + place.height() / 2, 0, place.height() / 2 + 1);
        // Needed when nothing had to scroll, as scrollContentsBy() is not called then and would
        // not make the row.
        placeRows();
        return;
    }
}

void OfflinePage::scrollContentsBy(int dx, int dy) {
    // The base class moves the page first; the lists measure the sight from where the page lies
    // after that.
    QScrollArea::scrollContentsBy(dx, dy);
    // At once: rows scrolled into sight must be there before they are drawn.
    placeRows();
}

void OfflinePage::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A taller viewport takes in more rows although nothing has scrolled.
    placeRows();
}

bool OfflinePage::eventFilter(QObject* watched, QEvent* event) {
    // A list sees another part of itself when the content is resized or a
    // box above it grows or shrinks.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
        (watched == widget() || watched == progressBox_ || watched == doneBox_))
        placeRows();
    // Passed on in every case, because QScrollArea watches its widget through this same filter to
    // keep the scroll bars right.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace orvane
