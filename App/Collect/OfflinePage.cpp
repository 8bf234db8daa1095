#include "Collect/OfflinePage.h"

#include "Collect/ActiveRow.h"
#include "Collect/DownloadedRow.h"
#include "Collect/FailedRow.h"
#include "Collect/OfflineRulesView.h"
#include "Collect/WaitingRow.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Shell/Motion.h"
#include "Shell/MotionRows.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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

// Takes the rows whose id is no longer listed off the page. Deleted later:
// a row may be the one whose button the user just pressed.
template <typename Row> void dropGone(QHash<QString, Row*>& rows, const QStringList& listed) {
    for (auto it = rows.begin(); it != rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // Off the page at once, deleted once the event is handled.
        it.value()->setParent(nullptr);
        it.value()->deleteLater();
        it = rows.erase(it);
    }
}

QStringList sortedKeys(const auto& table) {
    QStringList keys = table.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

QString OfflinePage::abbreviated(const QString& path, const QString& home) {
    const QString cleanHome = QDir::cleanPath(home);
    if (cleanHome.isEmpty() || cleanHome == QStringLiteral("/"))
        return path;
    if (path == cleanHome)
        return QStringLiteral("~");
    if (path.startsWith(cleanHome + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(cleanHome.size());
    return path;
}

QString OfflinePage::usageLine(std::int64_t used, double limitGB,
                               std::optional<std::int64_t> freeBytes, const QString& folder,
                               const QString& home) {
    QString line = used >= 1 ? fmtBytes(used) : QStringLiteral("Nothing");
    line += QStringLiteral(" of your ") +
            QString::number(static_cast<std::int64_t>(std::max(limitGB, 0.0))) +
            QStringLiteral(" GB limit");
    if (freeBytes)
        line += QStringLiteral(" · ") + fmtBytes(*freeBytes) + QStringLiteral(" free on this computer");
    line += QStringLiteral(" · ") + abbreviated(folder, home);
    return line;
}

OfflinePage::OfflinePage(const ViewEnvironment& env, QWidget* parent, FreeSpace freeSpace)
    : QScrollArea(parent), env_(env), freeSpace_(std::move(freeSpace)),
      moves_(new WidgetRowMoves(this)) {
    if (!freeSpace_)
        freeSpace_ = [] {
            return Downloads::freeBytes();
        };
    setObjectName(QStringLiteral("offlinePage"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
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
        if (env_.revealFile)
            env_.revealFile(Downloads::folder());
    });
    header->addWidget(reveal, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // Usage.
    auto* usage = new QVBoxLayout;
    usage->setSpacing(6);
    usage_ = new QProgressBar(column);
    usage_->setObjectName(QStringLiteral("offline-usage-bar"));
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
    progressRows_ = box(progressLabel_, layout, column, &progressBox_);
    progressBox_->setObjectName(QStringLiteral("offline-downloading"));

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
    QWidget* doneBox = nullptr;
    downloadedList_ = box(doneHeader, layout, column, &doneBox);
    doneBox->setObjectName(QStringLiteral("offline-downloaded"));
    nothingDownloaded_ = secondaryLabel(
        QStringLiteral("Nothing downloaded yet. Use the download button while watching, "
                       "Download in a list, or the rules below."),
        TextStyle::body, column);
    nothingDownloaded_->setObjectName(QStringLiteral("offline-nothing"));
    nothingDownloaded_->setWordWrap(true);
    nothingDownloaded_->setContentsMargins(8, 8, 8, 8);
    downloadedList_->addWidget(nothingDownloaded_);

    rules_ = new OfflineRulesView(env.library, spaceLimits, column);
    layout->addWidget(rules_);
    layout->addStretch(1);
    setWidget(page);

    connect(&env.library, &Library::entriesChanged, this, &OfflinePage::refresh);
    connect(&env.library, &Library::orgChanged, this, &OfflinePage::refresh);
    if (Downloads* downloads = env.downloads) {
        connect(downloads, &Downloads::activeChanged, this, [this] {
            if (currentKey() == key_)
                refreshActive();
            else
                refresh();
        });
        connect(downloads, &Downloads::queueChanged, this, &OfflinePage::refresh);
        connect(downloads, &Downloads::failedChanged, this, &OfflinePage::refresh);
    }
    refresh();
}

OfflinePage::Key OfflinePage::currentKey() const {
    Key key;
    if (const Downloads* downloads = env_.downloads) {
        key.active = sortedKeys(downloads->active());
        for (const Downloads::Queued& queued : downloads->queue())
            key.queued.append(queued.id);
        key.failed = sortedKeys(downloads->failed());
    }
    for (const LibraryEntry& entry : env_.library.downloaded())
        key.done.append(entry.id);
    return key;
}

void OfflinePage::refresh() {
    key_ = currentKey();
    refreshSummary();
    syncRows();
}

void OfflinePage::refreshActive() {
    const Downloads* downloads = env_.downloads;
    if (!downloads)
        return;
    for (auto it = activeRows_.cbegin(); it != activeRows_.cend(); ++it) {
        const auto active = downloads->active().constFind(it.key());
        const auto entry = env_.library.entry(it.key());
        if (active != downloads->active().cend() && entry)
            it.value()->update(*entry, *active);
    }
}

void OfflinePage::refreshSummary() {
    const std::vector<LibraryEntry> downloaded = env_.library.downloaded();
    std::int64_t used = 0;
    for (const LibraryEntry& entry : downloaded)
        used += entry.download ? entry.download->bytes : 0;
    subtitle_->setText(downloaded.empty()
                           ? QStringLiteral("Nothing downloaded")
                           : fmtBytes(used) + QStringLiteral(" · ") + fmtCount(downloaded));
    const double limitGB = env_.library.org().rules.limitGB;
    const std::int64_t limit = Downloads::limitBytes(limitGB);
    const double fraction = std::min(
        static_cast<double>(used) / static_cast<double>(std::max<std::int64_t>(limit, 1)), 1.0);
    usage_->setValue(static_cast<int>(fraction * 1000));
    QPalette palette = usage_->palette();
    palette.setColor(QPalette::Highlight, used > limit
                                              ? QColor(0xff, 0x95, 0x00)
                                              : this->palette().color(QPalette::Highlight));
    usage_->setPalette(palette);
    usage_->setProperty("overLimit", used > limit);
    usageLine_->setText(
        usageLine(used, limitGB, freeSpace_(), Downloads::folder(), QDir::homePath()));

    progressBox_->setVisible(!key_.active.isEmpty() || !key_.queued.isEmpty() ||
                             !key_.failed.isEmpty());
    progressLabel_->setText(QStringLiteral("Downloading ") + QString::number(key_.active.size()) +
                            QStringLiteral(" now · ") + QString::number(key_.queued.size()) +
                            QStringLiteral(" waiting"));
}

void OfflinePage::syncRows() {
    const Downloads* downloads = env_.downloads;
    const Library& library = env_.library;
    QList<QWidget*> progressOrder;
    QList<QWidget*> before;
    for (auto* row : activeRows_)
        before.append(row);
    for (auto* row : waitingRows_)
        before.append(row);
    for (auto* row : failedRows_)
        before.append(row);
    for (auto* row : downloadedRows_)
        before.append(row);
    moves_->note(before, *viewport());

    // Ids without an entry are counted in the label but draw no row.
    QStringList shownActive, shownQueued, shownFailed;
    for (const QString& id : key_.active) {
        const auto entry = library.entry(id);
        if (!entry || !downloads)
            continue;
        shownActive.append(id);
        const Downloads::Active& active = downloads->active().value(id);
        ActiveRow*& row = activeRows_[id];
        if (row)
            row->update(*entry, active);
        else
            row = new ActiveRow(env_, *entry, active, progressBox_);
        progressOrder.append(row);
    }
    if (downloads) {
        for (const Downloads::Queued& queued : downloads->queue()) {
            const auto entry = library.entry(queued.id);
            if (!entry || shownQueued.contains(queued.id))
                continue;
            shownQueued.append(queued.id);
            WaitingRow*& row = waitingRows_[queued.id];
            if (row)
                row->update(*entry, queued);
            else
                row = new WaitingRow(env_, *entry, queued, progressBox_);
            progressOrder.append(row);
        }
    }
    for (const QString& id : key_.failed) {
        const auto entry = library.entry(id);
        if (!entry || !downloads)
            continue;
        shownFailed.append(id);
        const QString message = downloads->failed().value(id);
        FailedRow*& row = failedRows_[id];
        if (row)
            row->update(*entry, message);
        else
            row = new FailedRow(env_, *entry, message, progressBox_);
        progressOrder.append(row);
    }
    dropGone(activeRows_, shownActive);
    dropGone(waitingRows_, shownQueued);
    dropGone(failedRows_, shownFailed);
    for (int i = 0; i < progressOrder.size(); ++i) {
        if (progressRows_->indexOf(progressOrder[i]) != i) {
            progressRows_->removeWidget(progressOrder[i]);
            progressRows_->insertWidget(i, progressOrder[i]);
        }
        progressOrder[i]->show();
    }

    QList<QWidget*> doneOrder;
    const std::vector<LibraryEntry> downloaded = library.downloaded();
    for (const LibraryEntry& entry : downloaded) {
        DownloadedRow*& row = downloadedRows_[entry.id];
        if (row)
            row->update(entry);
        else
            row = new DownloadedRow(env_, entry, nothingDownloaded_->parentWidget());
        doneOrder.append(row);
    }
    dropGone(downloadedRows_, key_.done);
    for (int i = 0; i < doneOrder.size(); ++i) {
        if (downloadedList_->indexOf(doneOrder[i]) != i) {
            downloadedList_->removeWidget(doneOrder[i]);
            downloadedList_->insertWidget(i, doneOrder[i]);
        }
        doneOrder[i]->show();
    }
    nothingDownloaded_->setVisible(downloaded.empty());
    // Rows that changed place move there, keyed by the row of their id.
    if (widget() && widget()->layout())
        widget()->layout()->activate();
    progressRows_->activate();
    downloadedList_->activate();
    moves_->play(Motion::animation(Motion::quick(), env_.reduceMotion()));
}

} // namespace orvane
