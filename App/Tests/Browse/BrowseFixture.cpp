/*
 * Plays the part of the downloader with a coroutine that stops at a gate. The manager calls job,
 * which notes the id, shows itself as active and waits; finishJob or failJob opens the gate and
 * resumes it on the spot, and settleDownloads lets the manager catch up. The destructor opens the
 * gates still shut, so no coroutine is left hanging.
 */
#include "BrowseFixture.h"

#include "Models/DownloadInfo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <stdexcept>

namespace orvane::testing {

namespace {

// Refers into a Gate, which job keeps alive through its own shared pointer while it waits. A gate
// opened before the wait begins is not waited for at all.
struct GateAwaiter {
    bool& open;
    std::coroutine_handle<>& waiter;
    bool await_ready() const noexcept { return open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

BrowseFixture::BrowseFixture() {
    downloads =
        std::make_unique<Downloads>(*library, clock,
                                    [this](QString id, Downloads::Quality, std::optional<double>,
                                           std::optional<QString>) { return job(std::move(id)); });
    // Takes the manager's pointer, so the manager has to exist by now.
    browseEnv =
        std::make_unique<ViewEnvironment>(*model, *library, clock, *defaults, downloads.get());
    browseEnv->openUrl = [this](const QUrl& url) {
        opened.append(url);
    };
    browseEnv->revealFile = [this](const QString& path) {
        revealed.append(path);
    };
}

BrowseFixture::~BrowseFixture() {
    // The order matters: the window goes first because its views use the manager, then the
    // manager, and only then do the waiting jobs resume, find the manager gone and return without
    // touching the library.
    window.reset();
    settle(0);
    downloads.reset();
    for (const auto& gate : std::as_const(gates_)) {
        gate->open = true;
        // The handle is cleared before it is resumed, since resuming a coroutine that has already
        // ended is undefined.
        if (auto waiter = std::exchange(gate->waiter, {}))
            waiter.resume();
    }
    settle(0);
}

// Takes the id by value, because a reference could dangle once the coroutine is suspended.
QCoro::Task<QString> BrowseFixture::job(QString id) {
    started.append(id);
    auto gate = std::make_shared<Gate>();
    gates_.insert(id, gate);
    const QPointer<Downloads> manager(downloads.get());
    manager->setActive(id,
                       Downloads::Active{0, std::nullopt, nullptr, Downloads::Quality::compatible, nullptr});
    co_await GateAwaiter{gate->open, gate->waiter};
    if (!manager)
        co_return QString();
    // Done before the error is thrown, so a failed job leaves the active list just as a successful
    // one does.
    manager->removeActive(id);
    if (gate->error)
        throw std::runtime_error(gate->error->toStdString());
    const QString path = Downloads::folder() + QStringLiteral("/") + id + QStringLiteral(".mp4");
    QDir().mkpath(Downloads::folder());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("downloaded");
    // The size of 1000 is for the record alone; the file holds the ten bytes of "downloaded".
    library->update(id, true, [&](LibraryEntry& entry) {
        entry.download = DownloadInfo{path, Downloads::Quality::compatible, 1000, clock.now()};
    });
    co_return path;
}

void BrowseFixture::failJob(const QString& id, const QString& message) {
    const auto gate = gates_.value(id);
    ASSERT_TRUE(gate) << "no job for " << id.toStdString();
    // Set before the gate opens, as job looks at it as soon as it resumes.
    gate->error = message;
    finishJob(id);
}

void BrowseFixture::finishJob(const QString& id) {
    const auto gate = gates_.value(id);
    ASSERT_TRUE(gate) << "no job for " << id.toStdString();
    gate->open = true;
    // The rest of job runs inside this call, up to its end; what the manager makes of the result
    // follows in settleDownloads.
    if (auto waiter = std::exchange(gate->waiter, {}))
        waiter.resume();
    settleDownloads();
}

LibraryEntry BrowseFixture::store(const QString& id, const QString& title, double duration,
                                  double position, bool finished) {
    VideoMeta meta;
    meta.id = id;
    meta.title = title;
    meta.channel = QStringLiteral("Channel ") + id;
    meta.duration = duration;
    LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
    entry.position = position;
    entry.finished = finished;
    entry.added = clock.now();
    // A stream that stays valid, so a click opens it without resolving.
    StreamRef stream;
    // The hash of the id gives each video an address of its own, and the expiry below lies ten
    // hours ahead on the virtual clock.
    stream.url = QStringLiteral("https://media.example/") + QString::number(qHash(id)) +
                 QStringLiteral(".mp4");
    stream.expires = clock.now().addingSeconds(36000);
    entry.stream = stream;
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    // Later stores are newer, so All Videos lists them first.
    clock.advance(std::chrono::seconds(1));
    library->upsert(entry);
    return *library->entry(id);
}

void BrowseFixture::markDownloaded(const QString& id, std::int64_t bytes) {
    QDir().mkpath(Downloads::folder());
    const QString path = Downloads::folder() + QStringLiteral("/") + id + QStringLiteral(".mp4");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("downloaded");
    // bytes goes into the record only, so a test can show a download of 1.2 GB without writing
    // one.
    library->update(id, true, [&](LibraryEntry& entry) {
        entry.download = DownloadInfo{path, Downloads::Quality::compatible, bytes, clock.now()};
    });
}

// Turns of the event loop alternate with steps of the virtual clock, 4 * 200 = 800 ms in all,
// because work run in one turn may set a timer that only a later step sets off.
void BrowseFixture::settleDownloads() {
    for (int i = 0; i < 4; ++i) {
        settle(0);
        clock.advance(std::chrono::milliseconds(200));
    }
    settle(0);
}

QUuid BrowseFixture::makeCollection(const QString& name, const QStringList& ids) {
    const QUuid id = library->createCollection(name);
    library->addToCollection(ids, id);
    return id;
}

QStringList BrowseFixture::titles(QMenu& menu) {
    QStringList result;
    for (QAction* action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// The first item with exactly that text, or null when there is none.
QAction* BrowseFixture::item(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace orvane::testing
