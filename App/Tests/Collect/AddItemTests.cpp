/*
 * Checks how one AddItem row holds the videos found for a line of text and which of them count as
 * picked, visible or chosen. A row is made from the line, show fills it with a listing, and apply
 * then works in one reply at a time, which replaces a video, removes it or changes nothing. Picks
 * are kept as ids, so when apply gives a video a new id its pick has to move along with it. The
 * rows are built from plain values here, and no engine is involved.
 */
#include "Collect/AddItem.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The link serves as id, title and page alike, because no site id is known before a reply. This
// lets the tests write picks and expected ids simply as links.
SearchResult harvested(const QString& link, bool maybe = false) {
    SearchResult video;
    video.id = link;
    video.title = link;
    video.page = link;
    video.thumbnail = link + QStringLiteral("/thumb.jpg");
    video.unconfirmed = true;
    video.maybe = maybe;
    return video;
}

SearchResult confirmed(const QString& id, const QString& title) {
    SearchResult video;
    video.id = id;
    video.title = title;
    video.duration = 60;
    return video;
}

// The row finds the video by url, then builds its new id from extractor and id: "Vimeo" and "11"
// become "vimeo.11". Without a thumbnail in the reply, the one from the listing has to survive.
Resolver::Peek reply(const QString& url, std::optional<QString> id,
                     std::optional<QString> thumbnail = std::nullopt) {
    Resolver::Peek peek;
    peek.url = url;
    peek.extractor = QStringLiteral("Vimeo");
    peek.id = std::move(id);
    peek.title = QStringLiteral("Confirmed");
    peek.thumbnail = std::move(thumbnail);
    return peek;
}

const QString linkA = QStringLiteral("https://vimeo.example/1");
const QString linkB = QStringLiteral("https://vimeo.example/2");
const QString linkMaybe = QStringLiteral("https://other.example/list");

// Goes through make and show rather than setting the state directly, so the row starts with the
// picks and the expansion that show decides on for a page.
AddItem pageRow(std::vector<SearchResult> videos) {
    AddItem row = AddItem::make(QStringLiteral("https://blog.example/post"));
    Resolver::Listing listing;
    listing.title = QStringLiteral("Post");
    listing.videos = std::move(videos);
    listing.isPage = true;
    row.show(listing);
    return row;
}

TEST(AddItem, ShowOpensAPageUnpickedUnlessItHoldsOneVideo) {
    const AddItem two = pageRow({harvested(linkA), harvested(linkB)});
    EXPECT_TRUE(two.picked.empty());
    EXPECT_TRUE(two.expanded);
    EXPECT_FALSE(two.group);
    const AddItem one = pageRow({harvested(linkA)});
    EXPECT_EQ(one.picked, std::set<QString>{linkA});
}

TEST(AddItem, ARepliedLinkIsReplacedKeepingItsPickAndThumbnail) {
    AddItem row = pageRow({harvested(linkA), harvested(linkB)});
    row.picked = {linkA};
    EXPECT_EQ(row.unconfirmed(true), QStringList{linkA});
    EXPECT_EQ(row.unconfirmed(false), QStringList{linkB});
    EXPECT_TRUE(row.chosen().empty()) << "an unconfirmed pick is not chosen";
    row.apply(reply(linkA, QStringLiteral("11")));
    // This reference points into the row's own list, so it is read only until the next apply,
    // which may change that list.
    const SearchResult& first = row.listing()->videos[0];
    EXPECT_EQ(first.id, QStringLiteral("vimeo.11"));
    EXPECT_FALSE(first.unconfirmed);
    EXPECT_EQ(first.thumbnail, linkA + QStringLiteral("/thumb.jpg"));
    EXPECT_EQ(row.picked, std::set<QString>{QStringLiteral("vimeo.11")});
    ASSERT_EQ(row.chosen().size(), 1u);
    EXPECT_EQ(row.chosen()[0].title, QStringLiteral("Confirmed"));
    EXPECT_EQ(row.listing()->title, QStringLiteral("Post"));
    EXPECT_TRUE(row.listing()->isPage);

    row.apply(reply(linkB, QStringLiteral("12"), QStringLiteral("https://i.example/12.jpg")));
    EXPECT_EQ(row.listing()->videos[1].thumbnail, QStringLiteral("https://i.example/12.jpg"));
    EXPECT_FALSE(row.picked.contains(QStringLiteral("vimeo.12")));
}

TEST(AddItem, ErrorsAndConfirmedDuplicatesRemoveTheVideo) {
    AddItem row = pageRow({confirmed(QStringLiteral("vimeo.11"), QStringLiteral("Known")),
                           harvested(linkA), harvested(linkB)});
    row.picked = {linkA, linkB};
    // The reply turns linkA into vimeo.11, which the list already holds, so three videos become
    // two. The pick is not handed on to the known entry: once linkB has failed as well, no pick is
    // left.
    row.apply(reply(linkA, QStringLiteral("11")));
    ASSERT_EQ(row.listing()->videos.size(), 2u) << "the duplicate stays out";
    EXPECT_FALSE(row.picked.contains(linkA));
    Resolver::Peek failed;
    failed.url = linkB;
    failed.error = QStringLiteral("lookup failed");
    row.apply(failed);
    EXPECT_EQ(row.listing()->videos.size(), 1u);
    EXPECT_TRUE(row.picked.empty());
    row.apply(reply(QStringLiteral("https://elsewhere.example/"), QStringLiteral("9")));
    EXPECT_EQ(row.listing()->videos.size(), 1u) << "a reply for no listed link changes nothing";
}

TEST(AddItem, MaybesAreHiddenUntilConfirmedButStillPeeked) {
    AddItem row = pageRow({harvested(linkA), harvested(linkMaybe, true)});
    ASSERT_EQ(row.visible().size(), 1u);
    // A maybe is held back from visible but not from unconfirmed. If it were missing here it would
    // never be looked up, and so could never be shown.
    EXPECT_EQ(row.unconfirmed(false), (QStringList{linkA, linkMaybe}));
    row.apply(reply(linkMaybe, QStringLiteral("33")));
    EXPECT_EQ(row.visible().size(), 2u);
}

TEST(AddItem, JustOneChoosesTheLinkedVideoEvenUnconfirmedOrNothing) {
    AddItem row =
        AddItem::make(QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa&list=PL"));
    Resolver::Listing listing;
    listing.title = QStringLiteral("List");
    listing.videos = {confirmed(QStringLiteral("aaaaaaaaaaa"), QStringLiteral("A")),
                      harvested(linkA)};
    row.show(listing);
    row.single = linkA;
    EXPECT_EQ(row.chosen().size(), 1u) << "the whole list, without the unconfirmed one";
    // With justOne set, chosen ignores the picks and returns the video whose id equals single,
    // even an unconfirmed one. An id that is not in the listing gives an empty result, not the
    // whole list.
    row.justOne = true;
    ASSERT_EQ(row.chosen().size(), 1u);
    EXPECT_EQ(row.chosen()[0].id, linkA);
    row.single = QStringLiteral("zzzzzzzzzzz");
    EXPECT_TRUE(row.chosen().empty());
}

TEST(AddItem, OnlyListRowsHaveListedVideos) {
    AddItem found = AddItem::make(QStringLiteral("aaaaaaaaaaa"));
    VideoMeta meta;
    meta.id = QStringLiteral("aaaaaaaaaaa");
    // The two values are the metas and the known flag. A found row has no listing, so visible and
    // unconfirmed come back empty and apply must leave the state alone.
    found.state = AddItem::Found{{meta}, false};
    EXPECT_EQ(found.chosen(), std::vector<VideoMeta>{meta});
    EXPECT_TRUE(found.visible().empty());
    EXPECT_TRUE(found.unconfirmed(true).isEmpty());
    found.apply(reply(linkA, QStringLiteral("1")));
    EXPECT_TRUE(found.found());
    EXPECT_EQ(found.stateCode(), 2);
    // Pins the codes of three states: 0 for a row just made, 2 for a found one and 11 for a page
    // whose two videos are unpicked.
    EXPECT_EQ(pageRow({harvested(linkA), harvested(linkB)}).stateCode(), 11);
    EXPECT_EQ(AddItem::make(QStringLiteral("x")).stateCode(), 0);
    EXPECT_FALSE(AddItem::make(QStringLiteral("plain words")).kind);
}

TEST(AddItem, LookUpLinkIsThePageElseTheWatchAddress) {
    // This video has no page, so the address is built from its id. A harvested one has a page,
    // which takes precedence.
    SearchResult site = confirmed(QStringLiteral("aaaaaaaaaaa"), QStringLiteral("A"));
    site.unconfirmed = true;
    EXPECT_EQ(AddItem::lookUpLink(site),
              QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa"));
    EXPECT_EQ(AddItem::lookUpLink(harvested(linkA)), linkA);
}

} // namespace
} // namespace orvane
