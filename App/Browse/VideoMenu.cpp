/*
 * Fills menus from the state of the library and the downloads at the moment of filling. The make
 * functions tie filling to the menu's aboutToShow signal, and each filling first drops the old
 * items. Actions carry their own copy of the ids, so they act on the videos the menu was filled
 * for even if the selection has changed since. The environment, library and model are held by
 * reference and must outlive the menus.
 */
#include "Browse/VideoMenu.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/VideoKey.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>
#include <algorithm>

namespace orvane {

namespace {

bool hasDownload(const Library& library, const QString& id) {
    const auto entry = library.entries().constFind(id);
    return entry != library.entries().constEnd() && entry->download.has_value();
}

// Gives false without a downloads object, so a true result also proves that the pointer can be
// used.
bool runningOrWaiting(const Downloads* downloads, const QString& id) {
    return downloads && (downloads->active().contains(id) || downloads->isWaiting(id));
}

// Only a count of exactly 1 gives the bare word; 3 gives "Play 3 Videos".
QString counted(const QString& one, const QString& many, qsizetype count) {
    if (count == 1)
        return one;
    return many + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" Videos");
}

// The actions run after the caller's entry is gone, so they capture copies of the strings they
// need, not the entry.
void addSingleVideoGroup(QMenu& menu, const ViewEnvironment& env, const LibraryEntry& entry) {
    const VideoMeta& meta = entry.meta;
    menu.addSeparator();
    const QString link = VideoKey::link(meta.id, meta.page, std::nullopt);
    menu.addAction(QStringLiteral("Copy Link"), [link] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(link);
    });
    const bool youTube = meta.isYouTube();
    const QString address = youTube ? VideoKey::source(meta.id, meta.page)
                                    : VideoKey::link(meta.id, meta.page, std::nullopt);
    menu.addAction(youTube ? QStringLiteral("Open on YouTube") : QStringLiteral("Open Page"),
                   [&env, address] {
                       // Only web addresses leave the application: a bare key or a
                       // file address is no page to open.
                       const QUrl url(address, QUrl::StrictMode);
                       // QUrl keeps the scheme in lower case, so "HTTPS" matches too. A bare key
                       // has no scheme and fails the test below.
                       const QString scheme = url.scheme();
                       if (url.isValid() &&
                           (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                           env.openUrl(url);
                   });
    // The name is needed as well as the URL, since without it the item would read just "Follow".
    if (meta.channelURL && !meta.channel.isEmpty())
        addFollowItem(menu, env, *meta.channelURL, meta.channel);
    if (entry.download) {
        const QString path = entry.download->path;
        menu.addAction(QStringLiteral("Show in Folder"), [&env, path] { env.revealFile(path); });
    }
}

} // namespace

// Qt reads a single ampersand in an action's text as a shortcut mark: "Q&A" has to be passed as
// "Q&&A" to show as "Q&A".
QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// QMenu::clear() leaves a submenu alive, because it is a child widget of the menu and not one of
// the menu's own actions. Without the loop each showing would leave one more behind.
void clearMenu(QMenu& menu) {
    menu.clear();
    // The submenu of an earlier filling goes with its items.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
}

// The choice is made when the menu is filled.
void addFollowItem(QMenu& menu, const ViewEnvironment& env, const QString& channelURL,
                   const QString& name) {
    if (env.library.isFollowing(channelURL)) {
        menu.addAction(menuText(QStringLiteral("Unfollow ") + name),
                       [&env, channelURL] { env.model.unfollow(Library::channelKey(channelURL)); });
    } else {
        menu.addAction(menuText(QStringLiteral("Follow ") + name),
                       [&env, channelURL, name] { env.model.follow(channelURL, name); });
    }
}

void VideoMenu::fill(QMenu& menu, const ViewEnvironment& env, const QStringList& ids,
                     const std::optional<VideoCollection>& collection) {
    clearMenu(menu);
    Library& library = env.library;
    PlayerModel& model = env.model;
    Downloads* downloads = env.downloads;
    const qsizetype count = ids.size();

    menu.addAction(counted(QStringLiteral("Play"), QStringLiteral("Play"), count),
                   [&model, ids] { model.play(ids); });
    menu.addAction(QStringLiteral("Play Next"), [&library, ids] { library.playNext(ids); });
    menu.addAction(QStringLiteral("Add to End of Up Next"),
                   [&library, ids] { library.addToEnd(ids); });
    menu.addSeparator();
    // The menu is the submenu's parent, which is how clearMenu() finds it among the direct
    // children at the next filling.
    menu.addMenu(CollectionsMenu::make(env, ids, &menu));
    menu.addSeparator();

    // The three tests are independent, so a mixed selection can show all three items. With a
    // downloaded, b running and c neither, the menu offers "Download 3 Videos", "Cancel Download"
    // and "Remove Download"; each action gets all three ids, not just those that made it appear.
    const bool downloadable = std::any_of(ids.begin(), ids.end(), [&](const QString& id) {
        return !hasDownload(library, id) && !runningOrWaiting(downloads, id);
    });
    const bool pending = std::any_of(
        ids.begin(), ids.end(), [&](const QString& id) { return runningOrWaiting(downloads, id); });
    const bool downloaded = std::any_of(
        ids.begin(), ids.end(), [&](const QString& id) { return hasDownload(library, id); });
    // The pointer needs its own test: without a downloads object nothing counts as running, so a
    // video with no download still passes as downloadable.
    if (downloadable && downloads)
        menu.addAction(counted(QStringLiteral("Download"), QStringLiteral("Download"), count),
                       [downloads, ids] { downloads->request(ids); });
    // The action uses the pointer unchecked, because pending can only be true when there is a
    // downloads object.
    if (pending)
        menu.addAction(QStringLiteral("Cancel Download"), [downloads, &library, ids] {
            const Library::Batch batch(library);
            for (const QString& id : ids)
                downloads->cancel(id);
        });
    if (downloaded)
        menu.addAction(QStringLiteral("Remove Download"), [downloads, &library, ids] {
            // A whole selection is one change of the library.
            const Library::Batch batch(library);
            if (downloads)
                downloads->trash(ids);
            // With a downloads object, trash() has already been given the whole list. Without one,
            // the loop discards each local file and clears the entry's download itself. Either way
            // decline() runs for each id.
            for (const QString& id : ids) {
                if (!downloads)
                    if (const auto file = Downloads::localFile(library, id)) {
                        Downloads::discard(*file);
                        library.update(id, true,
                                       [](LibraryEntry& entry) { entry.download.reset(); });
                    }
                library.decline(id);
            }
        });
    env.syncMenuItems(env, menu, ids);

    // The count is tested first, so front() is never called on an empty list. An id the library
    // has no entry for gets no such group.
    if (count == 1)
        if (const auto entry = library.entry(ids.front()))
            addSingleVideoGroup(menu, env, *entry);

    menu.addSeparator();
    if (collection) {
        // Copied out because the collection parameter may be gone by the time the item is chosen.
        const QUuid collectionID = collection->id;
        menu.addAction(
            menuText(QStringLiteral("Remove from ") + collection->name),
            [&library, ids, collectionID] { library.removeFromCollection(ids, collectionID); });
    }
    // Removes nothing by itself; it only hands the ids to the model for confirmation.
    QAction* remove = menu.addAction(QStringLiteral("Remove from Library\u2026"),
                                     [&model, ids] { model.setConfirmRemove(ids); });
    remove->setProperty("destructive", true);
}

// Both functions are called at each showing, so the menu has no items until the first one. The
// menu is also the connection's context, so the connection ends with it.
QMenu* VideoMenu::make(const ViewEnvironment& env, std::function<QStringList()> ids,
                       std::function<std::optional<VideoCollection>()> collection,
                       QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("videoMenu"));
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, &env, ids = std::move(ids), collection = std::move(collection)] {
                         VideoMenu::fill(*menu, env, ids(), collection());
                     });
    return menu;
}

void CollectionsMenu::fill(QMenu& menu, const ViewEnvironment& env, const QStringList& ids) {
    menu.clear();
    Library& library = env.library;
    for (const VideoCollection& collection : library.org().collections) {
        // Checked only if the collection holds every one of the ids. With a in it and b not, the
        // item is unchecked and choosing it adds both; at the next filling it is checked, and
        // choosing it removes both.
        const bool containsAll = std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
            return collection.videos.contains(id);
        });
        QAction* item = menu.addAction(menuText(collection.name));
        item->setCheckable(true);
        item->setChecked(containsAll);
        const QUuid collectionID = collection.id;
        // Uses containsAll from the filling, not the item's check mark, which Qt has already
        // flipped when triggered is emitted.
        QObject::connect(item, &QAction::triggered, &menu,
                         [&library, ids, collectionID, containsAll] {
                             if (containsAll)
                                 library.removeFromCollection(ids, collectionID);
                             else
                                 library.addToCollection(ids, collectionID);
                         });
    }
    menu.addSeparator();
    PlayerModel& model = env.model;
    menu.addAction(QStringLiteral("New Collection\u2026"),
                   [&model, ids] { model.setNewCollectionFor(ids); });
}

QMenu* CollectionsMenu::make(const ViewEnvironment& env, QStringList ids, QWidget* parent) {
    auto* menu = new QMenu(QString::fromLatin1(title), parent);
    menu->setObjectName(QStringLiteral("collectionsMenu"));
    // Filled now too, so the items exist for whoever reads the menu before
    // it first shows.
    fill(*menu, env, ids);
    // Refilling picks up collections added or renamed since, but the ids stay those given here.
    // VideoMenu::fill() makes a new submenu for each new list of ids.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, &env, ids] { CollectionsMenu::fill(*menu, env, ids); });
    return menu;
}

} // namespace orvane
