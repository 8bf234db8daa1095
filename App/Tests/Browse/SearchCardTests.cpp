// The search result card: the entry its thumbnail shows and its checkmark,
// the meta line's live mark and publishing time, the menu per result and
// what each item does to the models (adding the video first), clicks with
// modifiers, hover and the drag data.
#include "Browse/SearchCard.h"
#include "Browse/Thumbnail.h"
#include "BrowseFixture.h"
#include "Resolver/UserLocale.h"
#include "Shell/ElidedLabel.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <functional>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Puts search result cards and their menus to work on the fixture's library, model and downloads,
// and checks what ends up there. result() makes a complete result, and a test then alters the
// fields it is about. card() builds a widget from it, while menuFor() and choose() fill one shared
// menu through the static SearchCard::fillMenu, so menu tests need no card. Filing items act by
// the time choose() returns, but playing or clicking only posts an open, so those tests wait for
// it with waitUntil().
const QString channelURL = QStringLiteral("https://www.youtube.com/@maker");

// The default title differs from the "Stored" that tests give library entries, so a check can tell
// which of the two a card shows.
SearchResult result(const QString& id, const QString& title = QStringLiteral("Found")) {
    SearchResult r;
    r.id = id;
    r.title = title;
    r.channel = QStringLiteral("Maker");
    r.duration = 754;
    r.channelURL = channelURL;
    return r;
}

class SearchCardTest : public BrowseFixture {
protected:
    // The cards have no parent and belong to the vector. Holding them by pointer keeps a returned
    // reference valid when a later call makes the vector grow, which tests with two cards at once
    // depend on.
    SearchCard& card(const SearchResult& r) {
        cards.push_back(std::make_unique<SearchCard>(*browseEnv, r));
        cards.back()->resize(260, 230);
        return *cards.back();
    }
    // The menu is reused, so comparing its full list of titles also shows that a new filling
    // replaces the earlier items.
    QStringList menuFor(const SearchResult& r) {
        SearchCard::fillMenu(menu, *browseEnv, r);
        return titles(menu);
    }
    // Fills the menu anew on each call, so the items match the library as it is now, such as
    // Unfollow after a Follow. It returns void because ASSERT_NE needs that, and a failed
    // assertion leaves this helper only, not the calling test.
    void choose(const SearchResult& r, const QString& title) {
        SearchCard::fillMenu(menu, *browseEnv, r);
        QAction* action = item(menu, title);
        if (!action) {
            // Collection names and "New Collection…" are found only in the submenu. "Mix", for
            // one, is not in the main menu and is looked up here.
            if (QMenu* sub = collectionsOf(menu))
                action = item(*sub, title);
        }
        ASSERT_NE(action, nullptr) << title.toStdString();
        // Runs the item's action without the menu being opened.
        action->trigger();
        settle(0);
    }
    // The submenu of this filling (an earlier filling's goes later).
    static QMenu* collectionsOf(QMenu& menu) {
        QAction* holder = item(menu, QStringLiteral("Add to Collection"));
        return holder ? holder->menu() : nullptr;
    }
    // A missing mark and a hidden one both count as not shown. isHidden() also works for cards
    // that were never shown themselves, where isVisible() would be false.
    static bool markShown(const SearchCard& c) {
        const auto* mark = c.findChild<QWidget*>(QStringLiteral("inLibrary"));
        return mark && !mark->isHidden();
    }
    QMenu menu;
    // Declared after the menu and in the derived class, so the cards are destroyed before the menu
    // and before the fixture's environment they were built with.
    std::vector<std::unique_ptr<SearchCard>> cards;
};

TEST_F(SearchCardTest, ThumbnailShowsTheLibraryEntryOrAnUnstoredOne) {
    SearchResult noDuration = result(QStringLiteral("aaaaaaaaaaa"));
    // Without a duration there is neither a length to print nor a share watched to work out.
    noDuration.duration.reset();
    SearchCard& outside = card(noDuration);
    EXPECT_FALSE(outside.isInLibrary());
    EXPECT_FALSE(markShown(outside));
    const LibraryEntry& shown = outside.thumbnail().entry();
    EXPECT_EQ(shown.id, noDuration.id);
    EXPECT_EQ(shown.meta, noDuration.meta());
    EXPECT_EQ(shown.position, 0);
    // These optional fields must all be unset; a single one holding a value fails the check.
    EXPECT_FALSE(shown.added || shown.stream || shown.download || shown.unstarted);
    EXPECT_TRUE(outside.thumbnail().marks().length.isEmpty()) << "no duration, no length label";
    EXPECT_EQ(outside.thumbnail().marks().watched, 0);
    EXPECT_TRUE(library->entries().isEmpty()) << "showing a result stores nothing";

    LibraryEntry stored = store(QStringLiteral("bbbbbbbbbbb"), QStringLiteral("Stored"), 600, 300);
    // The result's title differs from the stored one, so the check below shows that the library's
    // entry wins over the search data.
    SearchCard& inside = card(result(stored.id, QStringLiteral("Found title")));
    EXPECT_TRUE(inside.isInLibrary());
    EXPECT_TRUE(markShown(inside));
    EXPECT_EQ(inside.thumbnail().entry().meta.title, QStringLiteral("Stored"));
    EXPECT_GT(inside.thumbnail().marks().watched, 0) << "the library entry's watched bar";
    auto* mark = inside.findChild<QWidget*>(QStringLiteral("inLibrary"));
    EXPECT_EQ(mark->property(symbolProperty).toString(), QStringLiteral("checkmark.circle.fill"));
    ASSERT_NE(HoverTip::of(*mark), nullptr);
    EXPECT_EQ(HoverTip::of(*mark)->text(), QStringLiteral("In your library"));
    EXPECT_EQ(mark->pos(), QPoint(6, 6)) << "the top-leading corner of the thumbnail";

    // Storing the video through the menu gives the other card its mark at once.
    choose(noDuration, QStringLiteral("Play Next"));
    EXPECT_TRUE(markShown(outside));
    // The added date was unset while the card showed its made-up entry, so a match here means it
    // has taken over the stored one.
    EXPECT_EQ(outside.thumbnail().entry().added, library->entry(noDuration.id)->added);
}

TEST_F(SearchCardTest, MetaLineShowsLiveChannelAndPublishingTime) {
    struct Case {
        const char* name;
        bool live;
        std::optional<int> daysAgo;
    };
    // No number of days means a result without a publishing time, for which the dot and the time
    // label must not exist at all.
    const std::vector<Case> cases = {
        {"plain", false, std::nullopt},
        {"live", true, std::nullopt},
        {"published yesterday", false, 1},
        {"live, published two weeks ago", true, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title holds an ampersand and a tag, so it would come out changed if it were read as
        // rich text.
        SearchResult r = result(QStringLiteral("ccccccccccc"), QStringLiteral("A & B <b>"));
        r.isLive = c.live;
        if (c.daysAgo)
            r.published = clock.now().addingSeconds(-86400.0 * *c.daysAgo);
        SearchCard& shown = card(r);
        EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral("liveMark")) != nullptr, c.live);
        if (auto* live = shown.findChild<QLabel*>(QStringLiteral("liveMark"))) {
            EXPECT_EQ(live->text(), QStringLiteral("LIVE"));
        }
        auto* channel =
            dynamic_cast<ElidedLabel*>(shown.findChild<QWidget*>(QStringLiteral("resultChannel")));
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->text(), QStringLiteral("Maker"));
        // The text that fits is known only after layout, so the card is shown and settled before
        // shownText() is read.
        shown.show();
        settle(0);
        EXPECT_EQ(channel->shownText(), QStringLiteral("Maker")) << "laid out at its own width";
        auto* when = shown.findChild<QLabel*>(QStringLiteral("resultPublished"));
        EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral("resultDot")) != nullptr,
                  c.daysAgo.has_value());
        ASSERT_EQ(when != nullptr, c.daysAgo.has_value());
        if (when) {
            // The expected text comes from the same locale function and clock, so the check does
            // not depend on the language's wording.
            EXPECT_EQ(when->text(), UserLocale::relativeText(*r.published, clock.now()));
        }
        auto* title = shown.findChild<QLabel*>(QStringLiteral("resultTitle"));
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(title->text(), QStringLiteral("A & B <b>"));
        // Qt guesses whether a tool tip is rich text from its content, so the expected text goes
        // through plainToolTip() as well.
        EXPECT_EQ(shown.toolTip(), plainToolTip(QStringLiteral("A & B <b>")));
    }
}

TEST_F(SearchCardTest, MenuItemsFollowTheResultAndTheFollowedChannels) {
    // The items that every result gets, with "-" standing for a separator. Each case adds only its
    // tail.
    const QStringList head{QStringLiteral("Play"),
                           QStringLiteral("Play Next"),
                           QStringLiteral("Add to End of Up Next"),
                           QStringLiteral("-"),
                           QStringLiteral("Save to Watch Later"),
                           QStringLiteral("Add to Collection"),
                           QStringLiteral("Download")};
    struct Case {
        const char* name;
        QString channel;
        std::optional<QString> url;
        bool following;
        QStringList tail;
    };
    // A single ampersand in a menu title marks a shortcut key, so "Rick & Co" has to appear as
    // "Rick && Co". Without a channel name or link the tail is empty, so not even the separator is
    // left.
    const std::vector<Case> cases = {
        {"a channel not followed",
         QStringLiteral("Rick & Co"),
         channelURL,
         false,
         {QStringLiteral("-"), QStringLiteral("Follow Rick && Co")}},
        {"a followed channel",
         QStringLiteral("Maker"),
         channelURL,
         true,
         {QStringLiteral("-"), QStringLiteral("Unfollow Maker")}},
        {"no channel name", QString(), channelURL, false, {}},
        {"no channel link", QStringLiteral("Maker"), std::nullopt, false, {}},
    };
    const QUuid first = makeCollection(QStringLiteral("Cats & Dogs"), {});
    makeCollection(QStringLiteral("Later"), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one library, so the followed state is set for each. Otherwise the follow
        // of the second case would carry over into the third.
        if (c.following)
            library->follow(channelURL, QStringLiteral("Maker"));
        else
            library->unfollow(Library::channelKey(channelURL));
        SearchResult r = result(QStringLiteral("ddddddddddd"));
        r.channel = c.channel;
        r.channelURL = c.url;
        EXPECT_EQ(menuFor(r), head + c.tail);
        QMenu* sub = collectionsOf(menu);
        ASSERT_NE(sub, nullptr);
        // The exact list also shows that Watch Later is not offered as a collection; it has its
        // own item in the main menu.
        EXPECT_EQ(titles(*sub),
                  (QStringList{QStringLiteral("Cats && Dogs"), QStringLiteral("Later"),
                               QStringLiteral("-"), QStringLiteral("New Collection\u2026")}));
    }
    // The same items once the result is in the library.
    library->unfollow(Library::channelKey(channelURL));
    store(QStringLiteral("ddddddddddd"), QStringLiteral("Stored"));
    const QStringList withFollow =
        head + QStringList{QStringLiteral("-"), QStringLiteral("Follow Maker")};
    EXPECT_EQ(menuFor(result(QStringLiteral("ddddddddddd"))), withFollow);
    (void)first;
}

TEST_F(SearchCardTest, FilingItemsAddTheVideoFirst) {
    const QUuid mix = makeCollection(QStringLiteral("Mix"), {});
    struct Case {
        QString item;
        std::function<bool(const QString&)> filed;
    };
    // Each case pairs an item with the place where the id must turn up. The cases run in order on
    // one library, so Up Next already holds the first video when the second is added to its end.
    const std::vector<Case> cases = {
        {QStringLiteral("Play Next"),
         [&](const QString& id) {
             // value(0) gives an empty string for an empty list, so a video that was not queued
             // fails the check without an out-of-range access.
             return library->org().upNext.value(0) == id;
         }},
        {QStringLiteral("Add to End of Up Next"),
         [&](const QString& id) {
             return library->org().upNext.endsWith(id);
         }},
        {QStringLiteral("Save to Watch Later"),
         [&](const QString& id) {
             return library->watchLater().videos.contains(id);
         }},
        {QStringLiteral("Mix"),
         [&](const QString& id) {
             return library->collection(mix)->videos.contains(id);
         }},
        {QStringLiteral("New Collection\u2026"),
         [&](const QString& id) {
             // No collection exists yet at this point. The model only remembers which video the
             // new one is for, but the video must be stored already.
             return model->newCollectionFor() == QStringList{id};
         }},
        {QStringLiteral("Download"),
         [&](const QString& id) {
             return library->org().requested.contains(id);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        // A new id per case, video0 to video5, so an entry found below can only come from this
        // case's item.
        SearchResult r =
            result(QStringLiteral("video%1").arg(n++), QStringLiteral("Title ") + c.item);
        r.published = clock.now();
        choose(r, c.item);
        const auto entry = library->entry(r.id);
        ASSERT_TRUE(entry) << "the result became a library video";
        EXPECT_EQ(entry->meta, r.meta());
        EXPECT_TRUE(c.filed(r.id));
        EXPECT_TRUE(model->entryID() != r.id) << "filing does not open";
    }
}

TEST_F(SearchCardTest, FilingAVideoAlreadyThereKeepsItsEntryAndOneCopy) {
    store(QStringLiteral("eeeeeeeeeee"), QStringLiteral("Stored"), 600, 200);
    // A copy, so the position compared at the end is the one from before filing.
    const LibraryEntry before = *library->entry(QStringLiteral("eeeeeeeeeee"));
    const SearchResult r = result(QStringLiteral("eeeeeeeeeee"), QStringLiteral("Other title"));
    choose(r, QStringLiteral("Save to Watch Later"));
    // Chosen twice on purpose: the second time must neither add a second copy nor take the video
    // out again.
    choose(r, QStringLiteral("Save to Watch Later"));
    EXPECT_EQ(library->watchLater().videos.count(r.id), 1);
    EXPECT_EQ(library->entry(r.id)->position, before.position);
    EXPECT_EQ(library->entry(r.id)->meta.title, QStringLiteral("Stored"));
}

TEST_F(SearchCardTest, DownloadClearsARecordedFailure) {
    const SearchResult r = result(QStringLiteral("fffffffffff"));
    choose(r, QStringLiteral("Download"));
    settleDownloads();
    // The job has to be running before it can be made to fail, and the failure has to be recorded
    // before the second Download can clear it.
    ASSERT_TRUE(waitUntil([&] { return started.contains(r.id); }));
    failJob(r.id, QStringLiteral("boom"));
    ASSERT_TRUE(waitUntil([&] { return downloads->failed().contains(r.id); }));
    choose(r, QStringLiteral("Download"));
    // Checked without waiting, so the old failure must be gone by the time choose() returns.
    EXPECT_FALSE(downloads->failed().contains(r.id));
    EXPECT_TRUE(library->org().requested.contains(r.id));
}

TEST_F(SearchCardTest, FollowItemsFollowAndUnfollowWithoutAddingTheVideo) {
    // The answer for the channel's list is set up before following; it names the channel and has
    // no entries.
    answerResult("list", json::Value{{"channel", "Maker"}, {"entries", json::Value::array()}});
    const SearchResult r = result(QStringLiteral("ggggggggggg"));
    choose(r, QStringLiteral("Follow Maker"));
    EXPECT_TRUE(library->isFollowing(channelURL));
    ASSERT_TRUE(model->toast());
    // Only the start of the text is checked, so what follows the name may vary.
    EXPECT_TRUE(model->toast()->text.startsWith(QStringLiteral("Following Maker")));
    SearchCard& shown = card(r);
    // Filled from the result the card hands out, which has to lead to the same channel and so to
    // Unfollow as the last item.
    SearchCard::fillMenu(menu, *browseEnv, shown.result());
    EXPECT_EQ(titles(menu).back(), QStringLiteral("Unfollow Maker"));
    choose(r, QStringLiteral("Unfollow Maker"));
    EXPECT_FALSE(library->isFollowing(channelURL));
    EXPECT_FALSE(library->entry(r.id)) << "following is not filing";
}

TEST_F(SearchCardTest, ClickAndPlayOpenTheVideoWhateverTheModifiers) {
    struct Case {
        const char* id;
        Qt::KeyboardModifiers modifiers;
    };
    // Each case has its own id. With a shared one, the video opened by the case before would
    // already be the current one, and the check right after the click would fail.
    const std::vector<Case> cases = {
        {"hhhhhhhhhh1", Qt::NoModifier},
        {"hhhhhhhhhh2", Qt::ControlModifier},
        {"hhhhhhhhhh3", Qt::ShiftModifier},
        {"hhhhhhhhhh4", Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        storeVideo(id, QStringLiteral("Stored"));
        SearchCard& shown = card(result(id));
        shown.show();
        // The point lies inside the card, which card() sized to 260 by 230.
        QTest::mouseClick(&shown, Qt::LeftButton, c.modifiers, QPoint(100, 60));
        EXPECT_NE(model->entryID(), id) << "the open is posted, not run inside the click";
        EXPECT_TRUE(waitUntil([&] { return model->entryID() == id; })) << c.id;
    }
    storeVideo(QStringLiteral("hhhhhhhhhh5"), QStringLiteral("Stored"));
    choose(result(QStringLiteral("hhhhhhhhhh5")), QStringLiteral("Play"));
    EXPECT_TRUE(waitUntil([&] { return model->entryID() == QStringLiteral("hhhhhhhhhh5"); }));
}

TEST_F(SearchCardTest, ClickOnAResultOutsideTheLibraryLeavesTheStoringToTheOpen) {
    // The lookup is set to fail, so anything found in the library could only have been stored by
    // the click or by an open that did not succeed.
    answer("resolve", json::Value{{"error", "no such video"}});
    SearchCard& shown = card(result(QStringLiteral("iiiiiiiiiii")));
    shown.click();
    EXPECT_FALSE(library->entry(QStringLiteral("iiiiiiiiiii")));
    // Waiting for the request shows that the click did lead to an open, so the empty library is
    // not just the result of nothing happening.
    EXPECT_TRUE(waitUntil([&] { return !sent("resolve").empty(); }));
    EXPECT_FALSE(library->entry(QStringLiteral("iiiiiiiiiii"))) << "a failed open stores nothing";
}

TEST_F(SearchCardTest, HoverShowsThePlaySymbolAndTheDragCarriesTheIdAlone) {
    SearchCard& shown = card(result(QStringLiteral("jjjjjjjjjjj")));
    host(shown, {300, 260});
    auto* play = shown.findChild<QWidget*>(QStringLiteral("playSymbol"));
    ASSERT_NE(play, nullptr);
    QEvent away(QEvent::Leave); // wherever the offscreen pointer happens to be
    QApplication::sendEvent(&shown, &away);
    EXPECT_FALSE(shown.isHovered());
    EXPECT_TRUE(play->isHidden());
    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    // sendEvent() delivers at once, so the hover state can be read on the next line without
    // settling.
    QApplication::sendEvent(&shown, &enter);
    EXPECT_TRUE(shown.isHovered());
    EXPECT_FALSE(play->isHidden());
    // The symbol covers the whole thumbnail, in the thumbnail's own coordinates.
    EXPECT_EQ(play->geometry(), shown.thumbnail().rect());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&shown, &leave);
    EXPECT_TRUE(play->isHidden());

    const std::unique_ptr<QMimeData> data = shown.dragData();
    // Comparing the full list of formats rules out a link or any other form of the video
    // travelling along with the id.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), QStringLiteral("jjjjjjjjjjj"));
    EXPECT_FALSE(shown.acceptDrops());
}

} // namespace
