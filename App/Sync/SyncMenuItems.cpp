/*
 * Builds the context menu entries that queue videos for the phones, take them back, or share a
 * single one. Titles and enabled states are worked out once, while the menu is being filled, from
 * what the sync engine reports then. The chosen actions run later: each captures its ids by value
 * and reaches the engine through a guarded pointer, so it does nothing once the engine is gone.
 */
#include "Sync/SyncMenuItems.h"

#include "Browse/VideoMenu.h"
#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "OrvaneSync/ShareChoice.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/Share.h"
#include "Sync/Sync.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <algorithm>

namespace orvane {

// The view environment and the presenter are captured by plain reference in the share actions, so
// both must outlive the menu.
void SyncMenuItems::fill(const ViewEnvironment& env, Sync& sync, SharePresenter& presenter,
                         QMenu& menu, const QStringList& ids) {
    if (ids.isEmpty())
        return;
    const QPointer<Sync> engine(&sync);
    // The two tests are independent, so a mixed selection gets both entries. With three ids of
    // which one is wanted, the menu offers "Send 3 Videos" as well as the removal, and each acts
    // on all three.
    const bool anyUnwanted =
        std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return !sync.isWanted(id); });
    const bool anyWanted =
        std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return sync.isWanted(id); });
    if (anyUnwanted) {
        const QString title = ids.size() == 1
                                  ? QStringLiteral("Send to iPhone & iPad")
                                  : QStringLiteral("Send ") + QString::number(ids.size()) +
                                        QStringLiteral(" Videos to iPhone & iPad");
        QAction* send = menu.addAction(menuText(title), [engine, ids] {
            if (!engine)
                return;
            engine->markSent(ids, QStringLiteral("Sent by hand"));
            // Marking changes only the local state; the poll asked for here acts on it without
            // waiting for the next four-second turn.
            engine->tick();
        });
        send->setObjectName(QStringLiteral("sync-menu-send"));
    }
    if (anyWanted) {
        QAction* remove =
            menu.addAction(menuText(QStringLiteral("Remove from iPhone & iPad")), [engine, ids] {
                if (!engine)
                    return;
                engine->markUnsent(ids);
                engine->tick();
            });
        remove->setObjectName(QStringLiteral("sync-menu-remove"));
    }
    if (ids.size() == 1)
        ShareMenu::add(env, sync, presenter, menu, ids.front());
}

QMenu* ShareMenu::add(const ViewEnvironment& env, Sync& sync, SharePresenter& presenter,
                      QMenu& menu, const QString& id) {
    QMenu* share = menu.addMenu(QString::fromLatin1(title));
    share->setObjectName(QStringLiteral("sync-share-menu"));
    const QPointer<Sync> engine(&sync);
    // Empty when there is no file to share, which drops the size from the copy title and disables
    // that entry.
    const std::optional<std::int64_t> bytes = sync.fileBytes(id);
    const bool recommendsLink = sync::share::recommended(bytes) == sync::ShareChoice::iCloudLink;

    const QString linkTitle = recommendsLink ? QStringLiteral("iCloud Link (Best for Long Videos)")
                                             : QStringLiteral("iCloud Link");
    QAction* link = share->addAction(linkTitle, [&env, &presenter, engine, id] {
        if (engine)
            Share::iCloudLink(env, presenter, *engine, id);
    });
    link->setObjectName(QStringLiteral("sync-share-icloud"));
    // A public link can only be made for a copy already in the sync folder; the engine throws for
    // other videos.
    link->setEnabled(sync.isSent(id));

    const QString copyTitle =
        bytes ? QStringLiteral("Send a Copy (") + fmtBytes(*bytes) + QStringLiteral(")")
              : QStringLiteral("Send a Copy");
    QAction* copy = share->addAction(copyTitle, [&presenter, engine, id] {
        if (engine)
            Share::copy(presenter, *engine, id);
    });
    copy->setObjectName(QStringLiteral("sync-share-copy"));
    copy->setEnabled(bytes.has_value());

    const QString webTitle =
        VideoKey::isYouTube(id) ? QStringLiteral("YouTube Link") : QStringLiteral("Link");
    QAction* web =
        share->addAction(webTitle, [&env, &presenter, id] { Share::webLink(env, presenter, id); });
    web->setObjectName(QStringLiteral("sync-share-link"));
    web->setEnabled(Share::webAddress(env, id).has_value());
    return share;
}

} // namespace orvane
