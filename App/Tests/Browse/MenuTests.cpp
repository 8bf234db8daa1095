// The video menu and its collections submenu: which items a set of videos
// gets, their titles, and what choosing them does to the models.
#include "Browse/VideoMenu.h"
#include "BrowseFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Fills the menus for a set of ids, reads their titles back with "-" for a separator, and triggers
// items by title to see what changes in the library, the downloads or the player. Pages opened and
// files revealed are recorded by the fixture in lists that the tests compare. The menu is kept
// between calls, so choose() acts on the latest fill. Its titles and checks belong to the moment
// of filling, and a test calls menuFor() again to see the effect of a choice.
class MenuTest : public BrowseFixture {
protected:
    QStringList menuFor(const QStringList& ids,
                        const std::optional<VideoCollection>& collection = {}) {
        VideoMenu::fill(menu, *browseEnv, ids, collection);
        return titles(menu);
    }
    // The title must be written as the menu holds it, with a doubled ampersand for a name that has
    // one. The fatal check leaves this helper but not the calling test, which then carries on
    // after the recorded failure.
    void choose(const QString& title) {
        QAction* action = item(menu, title);
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
        settle(0);
    }
    QMenu menu;
};

TEST_F(MenuTest, OneLibraryVideoGetsEveryItemInOrder) {
    LibraryEntry entry = store(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("Song"));
    // Changes the library's record. The local entry keeps its old values and is used below for its
    // id alone.
    library->update(entry.id, true, [](LibraryEntry& e) {
        e.meta.channel = QStringLiteral("Rick & Co");
        e.meta.channelURL = QStringLiteral("https://www.youtube.com/@rick");
    });
    // The collection is empty, yet the menu offers "Remove from Mix": the item depends on the
    // collection passed in and not on whether it holds the video.
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {});
    const auto collection = library->collection(mix);
    // Qt takes a single & in an action's text as the mark of a shortcut letter, so the channel
    // name needs it doubled to show one.
    EXPECT_EQ(
        menuFor({entry.id}, collection),
        (QStringList{QStringLiteral("Play"), QStringLiteral("Play Next"),
                     QStringLiteral("Add to End of Up Next"), QStringLiteral("-"),
                     QStringLiteral("Add to Collection"), QStringLiteral("-"),
                     QStringLiteral("Download"), QStringLiteral("-"), QStringLiteral("Copy Link"),
                     QStringLiteral("Open on YouTube"), QStringLiteral("Follow Rick && Co"),
                     QStringLiteral("-"), QStringLiteral("Remove from Mix"),
                     QStringLiteral("Remove from Library\u2026")}));

    choose(QStringLiteral("Copy Link"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
    // Checking the formats as well makes sure that no link or HTML form is put beside the text.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")}) << "plain text only";

    choose(QStringLiteral("Open on YouTube"));
    // Opening uses the long watch address, where copying gave the short one.
    EXPECT_EQ(opened,
              QList<QUrl>{QUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"))});

    choose(QStringLiteral("Follow Rick && Co"));
    EXPECT_TRUE(library->isFollowing(QStringLiteral("https://www.youtube.com/@rick")));
    EXPECT_TRUE(titles(menu).contains(QStringLiteral("Follow Rick && Co"))) << "built when shown";
    // Filling again reads the follow state anew, which is what turns the item into Unfollow.
    menuFor({entry.id});
    choose(QStringLiteral("Unfollow Rick && Co"));
    EXPECT_FALSE(library->isFollowing(QStringLiteral("https://www.youtube.com/@rick")));

    menuFor({entry.id});
    choose(QStringLiteral("Remove from Library\u2026"));
    EXPECT_EQ(model->confirmRemove(), QStringList{entry.id});
    EXPECT_TRUE(library->contains(entry.id)) << "the window asks first";
}

TEST_F(MenuTest, OtherSitesAndMissingVideosGetTheirOwnForms) {
    store(QStringLiteral("https://videos.example/v/1"), QStringLiteral("Other"));
    // The id and the page are different web addresses here, so the checks below can tell which one
    // an item uses: both copying and opening must give the page.
    library->update(QStringLiteral("https://videos.example/v/1"), true, [](LibraryEntry& e) {
        e.meta.page = QStringLiteral("https://videos.example/watch/1");
        e.meta.channelURL = QStringLiteral("https://videos.example/c/x");
        // No channel name: no follow item.
        e.meta.channel.clear();
    });
    QStringList items = menuFor({QStringLiteral("https://videos.example/v/1")});
    EXPECT_TRUE(items.contains(QStringLiteral("Open Page")));
    EXPECT_FALSE(items.contains(QStringLiteral("Open on YouTube")));
    EXPECT_FALSE(std::any_of(items.begin(), items.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Follow"));
    }));
    choose(QStringLiteral("Copy Link"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://videos.example/watch/1"));
    choose(QStringLiteral("Open Page"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://videos.example/watch/1"))});

    // A key with no page, or a page that is no web address, opens nothing.
    store(QStringLiteral("local-key"), QStringLiteral("Key"));
    store(QStringLiteral("file-page"), QStringLiteral("File"));
    library->update(QStringLiteral("file-page"), true,
                    [](LibraryEntry& e) { e.meta.page = QStringLiteral("file:///etc/passwd"); });
    // The item is present for both videos, since choose() would fail without it, but triggering it
    // has no effect.
    for (const QString& id : {QStringLiteral("local-key"), QStringLiteral("file-page")}) {
        menuFor({id});
        choose(QStringLiteral("Open Page"));
    }
    // Still the single page opened earlier.
    EXPECT_EQ(opened.size(), 1);
    // Without a page there is no address to copy, so the link falls back to the id itself.
    menuFor({QStringLiteral("local-key")});
    choose(QStringLiteral("Copy Link"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("local-key"));

    // Not in the library: no single-video group, but Download.
    items = menuFor({QStringLiteral("missing")});
    // mid() gives an empty list for an empty menu, so the comparison fails cleanly where front()
    // would read past the end.
    EXPECT_EQ(items.mid(0, 1), QStringList{QStringLiteral("Play")});
    EXPECT_TRUE(items.contains(QStringLiteral("Download")));
    EXPECT_FALSE(items.contains(QStringLiteral("Copy Link")));
}

TEST_F(MenuTest, DownloadRulesAreIndependentOnMixedSelections) {
    // The four videos end up in four states: a downloaded, b running, c waiting and d untouched.
    for (const char* id : {"a", "b", "c", "d"})
        store(QString::fromLatin1(id), QString::fromLatin1(id).toUpper());
    markDownloaded(QStringLiteral("a"));
    downloads->request(QStringLiteral("b"));
    downloads->request(QStringLiteral("c"));
    settleDownloads();
    // The table below relies on these states, so the test stops here if the queue took another
    // order.
    ASSERT_EQ(started, QStringList{QStringLiteral("b")});
    ASSERT_TRUE(downloads->isWaiting(QStringLiteral("c")));

    struct Case {
        QStringList ids;
        bool download, cancel, remove;
        QString downloadTitle;
    };
    // One id in the right state is enough to bring an item in, and the three items do not exclude
    // each other. The number in the title is the size of the whole selection: with a, b and d it
    // says 3, although d is the one video neither downloaded nor in the queue.
    const std::vector<Case> cases = {
        {{"a"}, false, false, true, {}},
        {{"b"}, false, true, false, {}},
        {{"c"}, false, true, false, {}},
        {{"d"}, true, false, false, QStringLiteral("Download")},
        {{"a", "d"}, true, false, true, QStringLiteral("Download 2 Videos")},
        {{"a", "b", "d"}, true, true, true, QStringLiteral("Download 3 Videos")},
    };
    for (const Case& c : cases) {
        const QStringList items = menuFor(c.ids);
        const std::string name = c.ids.join(',').toStdString();
        EXPECT_EQ(items.contains(c.downloadTitle), c.download) << name;
        EXPECT_EQ(items.contains(QStringLiteral("Cancel Download")), c.cancel) << name;
        EXPECT_EQ(items.contains(QStringLiteral("Remove Download")), c.remove) << name;
        EXPECT_EQ(items.front(), c.ids.size() == 1
                                     ? QStringLiteral("Play")
                                     : QStringLiteral("Play %1 Videos").arg(c.ids.size()))
            << name;
        EXPECT_EQ(items.contains(QStringLiteral("Copy Link")), c.ids.size() == 1) << name;
    }

    // Show in Folder for a downloaded video, through the injected revealer.
    menuFor({QStringLiteral("a")});
    choose(QStringLiteral("Show in Folder"));
    EXPECT_EQ(revealed, QStringList{library->entry(QStringLiteral("a"))->download->path});

    // Download requests every id, the downloaded one too.
    menuFor({QStringLiteral("a"), QStringLiteral("d")});
    choose(QStringLiteral("Download 2 Videos"));
    EXPECT_TRUE(library->org().requested.contains(QStringLiteral("a")));
    EXPECT_TRUE(library->org().requested.contains(QStringLiteral("d")));

    // Remove Download trashes the file and declines the video.
    const QString file = library->entry(QStringLiteral("a"))->download->path;
    menuFor({QStringLiteral("a")});
    choose(QStringLiteral("Remove Download"));
    EXPECT_FALSE(library->entry(QStringLiteral("a"))->download);
    // The record goes at once; the file is moved to the Trash on a worker.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(file); })) << "the file stays";
    EXPECT_TRUE(library->declined().contains(QStringLiteral("a")));

    // Cancel declines every id.
    menuFor({QStringLiteral("c"), QStringLiteral("d")});
    choose(QStringLiteral("Cancel Download"));
    EXPECT_TRUE(library->declined().contains(QStringLiteral("c")));
    EXPECT_TRUE(library->declined().contains(QStringLiteral("d")));
}

TEST_F(MenuTest, CollectionsMenuChecksWhatHoldsEveryIdAndToggles) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    store(QStringLiteral("b"), QStringLiteral("B"));
    const QUuid mix = makeCollection(QStringLiteral("Mix & Match"), {QStringLiteral("a")});
    makeCollection(QStringLiteral("Empty"), {});
    QMenu sub;
    // Lists the items with a star after a checked one. Separators are left out, so their places
    // are not tested here.
    const auto checks = [&] {
        QStringList result;
        for (QAction* action : sub.actions())
            if (!action->isSeparator())
                result.append(action->text() +
                              (action->isChecked() ? QStringLiteral("*") : QString()));
        return result;
    };
    const QStringList both{QStringLiteral("a"), QStringLiteral("b")};
    // The collection holds a but not b, so it is not checked for the pair.
    CollectionsMenu::fill(sub, *browseEnv, both);
    EXPECT_EQ(checks(),
              (QStringList{QStringLiteral("Watch Later"), QStringLiteral("Mix && Match"),
                           QStringLiteral("Empty"), QStringLiteral("New Collection\u2026")}));
    item(sub, QStringLiteral("Mix && Match"))->trigger();
    // Choosing an unchecked item adds what is missing: a was there already and is not added twice,
    // which gives 2 and not 3.
    EXPECT_EQ(library->collection(mix)->videos.size(), 2);
    // The check marks are set while filling, so the menu is filled again to show that the
    // collection now holds both.
    CollectionsMenu::fill(sub, *browseEnv, both);
    EXPECT_TRUE(item(sub, QStringLiteral("Mix && Match"))->isChecked());
    item(sub, QStringLiteral("Mix && Match"))->trigger();
    EXPECT_TRUE(library->collection(mix)->videos.isEmpty()) << "a checked item removes them all";

    // With no ids, "holds every id" is true of any collection, so all three are checked.
    CollectionsMenu::fill(sub, *browseEnv, {});
    EXPECT_EQ(checks(),
              (QStringList{QStringLiteral("Watch Later*"), QStringLiteral("Mix && Match*"),
                           QStringLiteral("Empty*"), QStringLiteral("New Collection\u2026")}));

    CollectionsMenu::fill(sub, *browseEnv, both);
    item(sub, QStringLiteral("New Collection\u2026"))->trigger();
    // The ids are handed to the model, so that the new collection can be made for them.
    EXPECT_EQ(model->newCollectionFor(), both);

    // The video menu's submenu is this one, and fills itself when shown.
    VideoMenu::fill(menu, *browseEnv, both, std::nullopt);
    QMenu* embedded = item(menu, QStringLiteral("Add to Collection"))->menu();
    ASSERT_NE(embedded, nullptr);
    // Watch Later, the two collections, New Collection and one separator, which titles() counts as
    // "-".
    EXPECT_EQ(titles(*embedded).size(), 5);
}

TEST_F(MenuTest, DeviceSyncItemsSitAfterTheDownloadItems) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    // Makes "Remove Download" appear, the item whose place is compared below.
    markDownloaded(QStringLiteral("a"));
    QStringList given;
    // The environment calls this while the menu is being filled, with the same ids, and the item
    // is added at the point the menu has reached.
    browseEnv->syncMenuItems = [&given](const ViewEnvironment&, QMenu& into,
                                        const QStringList& ids) {
        given = ids;
        into.addAction(QStringLiteral("Send to iPhone & iPad"));
    };
    const QStringList items = menuFor({QStringLiteral("a")});
    EXPECT_EQ(given, QStringList{QStringLiteral("a")});
    const auto at = [&](const char* title) {
        return items.indexOf(QString::fromUtf8(title));
    };
    // A missing title gives -1, which can never equal another position plus one, so this also
    // fails when the sync item is absent.
    EXPECT_EQ(at("Send to iPhone & iPad"), at("Remove Download") + 1);
    EXPECT_LT(at("Send to iPhone & iPad"), at("Copy Link"));
}

TEST_F(MenuTest, PlayAndUpNextItemsActOnTheIdsInOrder) {
    for (const char* id : {"a", "b", "c", "x"})
        store(QString::fromLatin1(id), QString::fromLatin1(id));
    // Puts something in the queue beforehand, so that adding in front and adding at the end can be
    // told apart.
    library->addToEnd({QStringLiteral("x")});
    menuFor({QStringLiteral("b"), QStringLiteral("c")});
    choose(QStringLiteral("Play Next"));
    // The pair goes in front as a block and keeps its own order, b before c.
    EXPECT_EQ(library->org().upNext,
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x")}));
    menuFor({QStringLiteral("b")});
    choose(QStringLiteral("Add to End of Up Next"));
    // b was already in the queue and is moved, not added twice: b, c, x becomes c, x, b.
    EXPECT_EQ(library->org().upNext,
              (QStringList{QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("b")}));
    menuFor({QStringLiteral("a"), QStringLiteral("x")});
    choose(QStringLiteral("Play 2 Videos"));
    // Loading does not finish within the call, so the player is waited for.
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("a"); }));
    // The first id is played and the rest go to the front: x moves ahead of c, which was first
    // until now.
    EXPECT_EQ(library->org().upNext.front(), QStringLiteral("x"));
}

} // namespace
