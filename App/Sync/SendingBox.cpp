/*
 * Shows the work on its way to the folder as one list: links being resolved, the running copy, the
 * queue and the failures. A refresh turns the engine's state into prefixed keys, and the prefix
 * later decides which kind of row is built and how it is filled. Rows are built once per key and
 * updated on every pass, so whatever can change while a key stays must be set in the update
 * callback. Buttons act on the engine, whose signals lead back to the refresh.
 */
#include "Sync/SendingBox.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Spinner.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/KeyedRows.h"
#include "Sync/Sync.h"
#include "Sync/SyncRow.h"
#include "Sync/SyncTimes.h"
#include "Sync/SyncViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

// A key is one of these prefixes followed by an id. When a video moves from the queue to sending
// its key changes, so it gets a new row with the controls of that state.
const QString linkPrefix = QStringLiteral("link:");
const QString sendingPrefix = QStringLiteral("sending:");
const QString queuePrefix = QStringLiteral("queue:");
const QString failedPrefix = QStringLiteral("failed:");

// The add requests whose links are still being turned into videos.
std::vector<sync::SyncRequest> pendingLinks(const Sync& sync) {
    std::vector<sync::SyncRequest> pending;
    // An add request counts as pending until its id appears among the saved requests. Those are
    // looked up in upper case, so the id is converted first; without that a lower-case id would
    // look pending for good.
    for (const sync::SyncRequest& request : sync.incoming())
        if (request.kind == sync::SyncRequest::Kind::add &&
            !sync.saved().requests.contains(QString::fromStdString(request.id.text()).toUpper()))
            pending.push_back(request);
    return pending;
}

// A link has no library entry yet, so it gets a plain row with a spinner, a title and a detail
// line instead of a SyncRow. The texts stay empty here; the update callback finds both labels by
// their object names.
QWidget* makeLinkRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    auto* frame = new QWidget(row);
    frame->setFixedWidth(96);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(frame, 16);
    spinner->setObjectName(QStringLiteral("sync-link-spinner"));
    frameLayout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addWidget(frame);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* title = new ElidedLabel(row);
    title->setObjectName(QStringLiteral("sync-row-title"));
    applyTextStyle(*title, TextStyle::callout);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    text->addWidget(title);
    auto* detail = SyncViewStyle::plainLabel({}, TextStyle::caption, row);
    detail->setObjectName(QStringLiteral("sync-row-detail"));
    SyncViewStyle::setColor(*detail, secondaryColor(row->palette()));
    text->addWidget(detail);
    layout->addLayout(text, 1);
    return row;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Otherwise Enter in a dialog could press one of these buttons.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The environment is kept by reference and must outlive the box.
SendingBox::SendingBox(const ViewEnvironment& env, Sync& sync, QWidget* parent)
    : QGroupBox(parent), env_(env), sync_(&sync), rows_(new KeyedRows(this)) {
    setObjectName(QStringLiteral("sync-sending-box"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(SyncViewStyle::boxTitle(QStringLiteral("Sending"), this));
    layout->addWidget(rows_);

    for (auto signal : {&Sync::availableChanged, &Sync::incomingChanged, &Sync::savedChanged,
                        &Sync::sendingChanged, &Sync::queueChanged, &Sync::failedChanged})
        connect(&sync, signal, this, &SendingBox::refresh);
    connect(&env.library, &Library::entriesChanged, this, &SendingBox::refresh);
    // Downloads are optional in the environment.
    if (env.downloads)
        connect(env.downloads, &Downloads::portableActiveChanged, this, &SendingBox::refresh);
    refresh();
}

QStringList SendingBox::rowKeys() const {
    return rows_->keys();
}

// Takes the full key with its prefix, not a bare video id, and gives null for a key that is not
// shown.
QWidget* SendingBox::row(const QString& key) const {
    return rows_->row(key);
}

void SendingBox::refresh() {
    if (!sync_)
        return;
    Sync& sync = *sync_;
    const Library& library = env_.library;
    // Computed once, so the keys, the visibility and the row texts below agree on the same links.
    const std::vector<sync::SyncRequest> links = pendingLinks(sync);

    // The order of appending is the order on screen: links, the running copy, the queue, then
    // failures. Videos without a library entry get no row, as there would be nothing to fill it
    // with.
    QStringList keys;
    for (const sync::SyncRequest& request : links)
        keys.append(linkPrefix + QString::fromStdString(request.id.text()).toUpper());
    if (sync.sending() && library.entry(*sync.sending()))
        keys.append(sendingPrefix + *sync.sending());
    // The queue of the poll that started a send still lists the video being
    // sent, which has its own row.
    for (const Sync::Want& want : sync.queue())
        if (want.id != sync.sending() && library.entry(want.id))
            keys.append(queuePrefix + want.id);
    // std::map keeps the failures in ascending order of their ids.
    for (const auto& [id, message] : sync.failed())
        if (library.entry(id))
            keys.append(failedPrefix + id);
    // The same video may still appear under two prefixes, since those are different keys; only
    // exact repeats are dropped.
    keys.removeDuplicates();

    // Without the folder the page shows its set-up help instead.
    setVisible(sync.available() && (sync.sending() || !sync.queue().empty() ||
                                    !sync.failed().empty() || !links.empty()));

    const QPointer<Sync> engine = sync_;
    // Serves Stop, Skip and Cancel alike: the video is marked as no longer wanted, and the tick
    // then lets the engine act on it. The buttons copy this function and can be clicked long after
    // this call, so it holds only the guarded engine pointer.
    const auto takeBack = [engine](const QString& id) {
        if (!engine)
            return;
        engine->markUnsent({id});
        engine->tick();
    };

    // The two callbacks capture locals by reference, which works because show runs them before it
    // returns and does not keep them. The click handlers inside outlive the call and so capture by
    // value.
    rows_->show(
        keys,
        [&](const QString& key, QWidget* parent) -> QWidget* {
            QWidget* made = nullptr;
            if (key.startsWith(linkPrefix)) {
                made = makeLinkRow(parent);
            } else {
                // Cuts at the first colon: "queue:abc" gives "abc", and an id that has a colon of
                // its own stays whole.
                const QString id = key.mid(key.indexOf(QLatin1Char(':')) + 1);
                auto* row = new SyncRow(env_, parent);
                if (key.startsWith(sendingPrefix)) {
                    auto* bar = new QProgressBar;
                    // The update callback finds the bar by this name among the row's descendants.
                    bar->setObjectName(QStringLiteral("sync-progress"));
                    bar->setRange(0, 1000);
                    bar->setTextVisible(false);
                    bar->setFixedWidth(120);
                    bar->setFixedHeight(6);
                    row->addTrailing(bar);
                    auto* stop = button(QStringLiteral("Stop"), "sync-stop", row);
                    connect(stop, &QPushButton::clicked, row, [takeBack, id] { takeBack(id); });
                    row->addTrailing(stop);
                } else if (key.startsWith(queuePrefix)) {
                    auto* cancel = button(QStringLiteral("Skip"), "sync-skip", row);
                    connect(cancel, &QPushButton::clicked, row, [takeBack, id] { takeBack(id); });
                    row->addTrailing(cancel);
                } else {
                    auto* retry = button(QStringLiteral("Try Again"), "sync-try-again", row);
                    // Retry goes to the engine directly and keeps the wish, while Cancel next to
                    // it withdraws the video.
                    connect(retry, &QPushButton::clicked, row, [engine, id] {
                        if (engine)
                            engine->retry(id);
                    });
                    row->addTrailing(retry);
                    auto* cancel = button(QStringLiteral("Cancel"), "sync-cancel", row);
                    connect(cancel, &QPushButton::clicked, row, [takeBack, id] { takeBack(id); });
                    row->addTrailing(cancel);
                }
                made = row;
            }
            // The part before the colon names the row, so a queued video's row becomes
            // "sync-sending-queue".
            made->setObjectName(QStringLiteral("sync-sending-") +
                                key.section(QLatin1Char(':'), 0, 0));
            return made;
        },
        [&](QWidget* widget, const QString& key) {
            const QString id = key.mid(key.indexOf(QLatin1Char(':')) + 1);
            if (key.startsWith(linkPrefix)) {
                // The id in the key is upper case, so the request's id is converted the same way
                // before comparing.
                const auto request = std::find_if(links.begin(), links.end(), [&](const auto& r) {
                    return QString::fromStdString(r.id.text()).toUpper() == id;
                });
                if (request == links.end())
                    return;
                // A request without a URL still gets a readable title.
                const QString url =
                    request->url ? QString::fromStdString(*request->url) : QStringLiteral("A link");
                auto* title = widget->findChild<ElidedLabel*>(QStringLiteral("sync-row-title"));
                title->setText(url);
                title->setToolTip(plainToolTip(url));
                widget->findChild<QLabel*>(QStringLiteral("sync-row-detail"))
                    ->setText(QStringLiteral("Adding a link from ") +
                              SyncTimes::plainName(QString::fromStdString(request->deviceName)));
                return;
            }
            // Link rows have returned above, and every other kind was built as a SyncRow.
            auto* row = static_cast<SyncRow*>(widget);
            if (const auto entry = library.entry(id))
                row->setEntry(*entry);
            // The rows in this box show no device chips.
            row->setChips({}, false);
            const QColor secondary = secondaryColor(row->palette());
            if (key.startsWith(sendingPrefix)) {
                // Missing progress counts as 0. A fraction of 0.45 sets the bar to 450 of 1000,
                // and the clamp keeps values outside 0 to 1 within its range.
                const double fraction = sync.progress(id).value_or(0);
                row->setDetail(QString::number(SyncViewStyle::percent(fraction)) +
                                   QStringLiteral("% · ") + sync.reason(id),
                               secondary);
                row->findChild<QProgressBar*>(QStringLiteral("sync-progress"))
                    ->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
            } else if (key.startsWith(queuePrefix)) {
                const auto want =
                    std::find_if(sync.queue().begin(), sync.queue().end(),
                                 [&](const Sync::Want& entry) { return entry.id == id; });
                // Without a matching queue entry the row keeps its last text.
                if (want == sync.queue().end())
                    return;
                QString detail = QStringLiteral("Waiting · ") + want->reason;
                // A held entry adds its cause after the reason and turns the line orange; the
                // others stay in the secondary colour.
                if (want->held)
                    detail += QStringLiteral(" · ") + *want->held;
                row->setDetail(detail, want->held ? SyncViewStyle::orange() : secondary);
                // Looked up by type, because the lines below change its object name. This relies
                // on a queue row having just one push button.
                auto* control = row->findChild<QPushButton*>();
                // Whether an entry is manual can change while its key stays, so the label and name
                // are set on every pass and not when the row is built.
                control->setText(want->manual ? QStringLiteral("Cancel") : QStringLiteral("Skip"));
                control->setObjectName(want->manual ? QStringLiteral("sync-cancel")
                                                    : QStringLiteral("sync-skip"));
            } else {
                const auto failure = sync.failed().find(id);
                // The message is read again each time, so a later failure of the same video
                // replaces the text in its existing row.
                if (failure != sync.failed().end())
                    row->setDetail(QStringLiteral("Failed · ") + failure->second,
                                   SyncViewStyle::orange());
            }
        });
}

} // namespace orvane
