/*
 * Runs AddVideosModel against scripted engine replies, from typed text to videos stored in the
 * library. Text is parsed into rows, rows are looked up by resolve or list requests, unconfirmed
 * links in listings are then confirmed by peek requests, and add writes the chosen videos out. The
 * suites share one fixture, which owns the sheet, the library and the app model. A test sets the
 * catalogue before the text that needs it, and waits for quiet before it reads final results.
 * Counts of sent requests matter as much as the rows, since they show what was not asked twice.
 */
#include "CollectFixture.h"
#include "EngineReplies.h"
#include "Models/Formatters.h"
#include "Resolver/LinkKind.h"
#include "Resolver/ResolverError.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

QString otherLink(int n) {
    return QStringLiteral("https://vimeo.example/") + QString::number(n);
}

// Numbers run from first, not from zero: otherLinks(8, 9) gives links 9 to 16, and otherLinks(4,
// 17) gives 17 to 20. The batch tests rely on this to name the expected slices.
QStringList otherLinks(int count, int first = 1) {
    QStringList links;
    for (int n = first; n < first + count; ++n)
        links.append(otherLink(n));
    return links;
}

QStringList lines(const std::vector<AddItem>& items) {
    QStringList all;
    for (const AddItem& row : items)
        all.append(row.line);
    return all;
}

using ParseTest = CollectFixture;

TEST_F(ParseTest, TrimsDropsBlanksAndRepeatsAndWaitsForAPauseInTyping) {
    catalogue({{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 60)}}},
               {videoB.toStdString(), {{"result", hlsVideoReply(videoB, "B", 60)}}}});
    AddVideosModel& m = makeSheet();
    // Six lines go in and three rows come out: two are blank, one repeats the first id once
    // trimmed, and the carriage return after the second id is trimmed like any other space.
    m.setText(QStringLiteral("  aaaaaaaaaaa  \n\n\naaaaaaaaaaa\n\tbbbbbbbbbbb\t\r\nplain words"));
    advance(400ms);
    EXPECT_TRUE(m.items().empty()) << "parsed before the pause was over";
    // The added line break yields no new row but still counts as an edit. 800 ms after the first
    // text nothing is parsed yet; 450 ms after this edit the rows are there.
    m.setText(m.text() + QStringLiteral("\n"));
    advance(400ms);
    EXPECT_TRUE(m.items().empty()) << "an edit must restart the pause";
    advance(50ms);
    EXPECT_EQ(lines(m.items()), (QStringList{videoA, videoB, QStringLiteral("plain words")}));
    ASSERT_TRUE(waitForQuiet());
    ASSERT_TRUE(m.items()[2].failed());
    EXPECT_EQ(m.items()[2].failed()->message,
              QStringLiteral("Not a link to a video or a web page"));
    // Only the two ids reach the engine. The plain words fail while being classified, so they cost
    // no request.
    EXPECT_EQ(sent("resolve").size(), 2u);
    EXPECT_EQ(m.items()[0].found()->metas.at(0).title, QStringLiteral("A"));
    EXPECT_TRUE(m.items()[0].resolved.contains(videoA));
}

TEST_F(ParseTest, EditsKeepUnchangedRowsAndLookUpOnlyNewLines) {
    catalogue({{playlist("PLone").toStdString(),
                {{"result", listReply("Mix", {videoA, videoB, videoC})}}},
               {videoC.toStdString(), {{"result", hlsVideoReply(videoC, "C", 60)}}}});
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLone") + QStringLiteral("\nnot a link"));
    ASSERT_TRUE(waitForQuiet());
    const QString list = playlist("PLone");
    // A list arrives with everything picked and closed, so one pick and an open row can only
    // survive the edit if the row itself is kept and not built anew.
    m.setPicked(list, {videoB});
    m.setExpanded(list, true);
    typeAndSettle(list + QStringLiteral("\n") + videoC);
    EXPECT_EQ(lines(m.items()), (QStringList{list, videoC}));
    EXPECT_EQ(m.item(list)->picked, std::set<QString>{videoB});
    EXPECT_TRUE(m.item(list)->expanded);
    // The list was asked for once, before the edit, and the single resolve belongs to the new
    // line. A second list request would mean that the unchanged row had been looked up again.
    EXPECT_EQ(sent("list").size(), 1u);
    EXPECT_EQ(sent("resolve").size(), 1u);
}

using LookUpTest = CollectFixture;

TEST_F(LookUpTest, ALibraryVideoWithATitleIsFoundWithoutAskingTheEngine) {
    storeVideo(videoA, QStringLiteral("Stored A"));
    // An entry without a title has nothing to show in a row, so being in the library is not enough
    // to skip the engine.
    VideoMeta untitled;
    untitled.id = videoB;
    library->upsert(LibraryEntry::create(videoB, untitled, clock.now()));
    catalogue({{videoB.toStdString(), {{"result", hlsVideoReply(videoB, "Fresh B", 60)}}}});
    AddVideosModel& m = makeSheet();
    m.appear(videoA + QStringLiteral("\n") + videoB);
    ASSERT_TRUE(waitForQuiet());
    ASSERT_TRUE(m.items()[0].found());
    EXPECT_TRUE(m.items()[0].found()->known);
    EXPECT_EQ(m.items()[0].found()->metas.at(0).title, QStringLiteral("Stored A"));
    ASSERT_TRUE(m.items()[1].found());
    EXPECT_FALSE(m.items()[1].found()->known) << "an untitled entry is resolved afresh";
    EXPECT_EQ(m.items()[1].found()->metas.at(0).title, QStringLiteral("Fresh B"));
    ASSERT_EQ(sent("resolve").size(), 1u);
    EXPECT_EQ(sent("resolve")[0]["url"], videoB.toStdString());
}

TEST_F(LookUpTest, ResolverFailuresShowTheirFriendlyText) {
    catalogue({{videoA.toStdString(), {{"error", "ERROR: [youtube] aaaaaaaaaaa: Private video"}}},
               {playlist("PLgone").toStdString(), {{"result", listReply("Empty", {})}}}});
    AddVideosModel& m = makeSheet();
    m.appear(videoA + QStringLiteral("\n") + playlist("PLgone"));
    ASSERT_TRUE(waitForQuiet());
    ASSERT_TRUE(m.items()[0].failed());
    // The expected text is computed by the same function the model should use, so a new wording
    // does not break the test, while showing the raw engine error would.
    EXPECT_EQ(m.items()[0].failed()->message,
              Resolver::friendly(ResolverError::failed(
                  QStringLiteral("ERROR: [youtube] aaaaaaaaaaa: Private video"))));
    // A list that answers without videos is a failure of the row, not an empty listing, and it
    // leaves nothing to peek at.
    ASSERT_TRUE(m.items()[1].failed());
    EXPECT_EQ(m.items()[1].failed()->message, QStringLiteral("No videos found at that link."));
    EXPECT_TRUE(sent("peek").empty());
}

TEST_F(LookUpTest, ListsArriveAllPickedClosedAndGroupedAndAVideoInAListCanStandAlone) {
    // The address names both a video and a list. The whole list is looked up, and the video's id
    // is kept in single so that the user can narrow the row to it later without another request.
    const QString inList =
        QStringLiteral("https://www.youtube.com/watch?v=") + videoB + QStringLiteral("&list=PLtwo");
    ASSERT_EQ(Resolver::classify(inList),
              Resolver::LinkKind::videoInList(videoB, playlist("PLtwo")));
    catalogue({{playlist("PLone").toStdString(), {{"result", listReply("One", {videoA, videoB})}}},
               {playlist("PLtwo").toStdString(),
                {{"result", listReply("Two", {videoA, videoB, videoC})}}}});
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLone") + QStringLiteral("\n") + inList);
    ASSERT_TRUE(waitForQuiet());
    const AddItem& one = m.items()[0];
    EXPECT_EQ(one.picked, (std::set<QString>{videoA, videoB}));
    EXPECT_FALSE(one.expanded);
    EXPECT_TRUE(one.group);
    EXPECT_FALSE(one.single);
    const AddItem& two = m.items()[1];
    EXPECT_EQ(two.single, videoB);
    EXPECT_FALSE(two.justOne);
    // Having a single video does not narrow the row by itself: all three stay chosen until justOne
    // is set. After that the row gives only videoB, which the first row already has, so the ids of
    // both rows together are just A and B.
    EXPECT_EQ(two.chosen().size(), 3u);
    EXPECT_EQ(sent("list")[1]["limit"], AddVideosModel::listLimit);
    m.setJustOne(inList, true);
    ASSERT_EQ(m.item(inList)->chosen().size(), 1u);
    EXPECT_EQ(m.item(inList)->chosen()[0].id, videoB);
    EXPECT_EQ(m.ids(), (QStringList{videoA, videoB})) << "each id once, in row order";
}

TEST_F(LookUpTest, OutcomesOfRemovedLinesAreDroppedAndRepastedLinesGetEveryOutcome) {
    catalogue(
        {{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 60)}, {"delay", 0.4}}}});
    AddVideosModel& m = makeSheet();
    m.appear(videoA);
    // The request has to be out before its line is removed; otherwise the test would only show
    // that a lookup not yet started can be cancelled.
    ASSERT_TRUE(waitUntil([&] { return sent("resolve").size() == 1; }));
    m.setText(QString());
    m.parse();
    EXPECT_TRUE(m.items().empty());
    ASSERT_TRUE(waitUntil([&] { return m.item(videoA) == nullptr; }));
    // Leaves time for the delayed answer to come in. It must not bring back a row whose line is
    // gone.
    settle(600);
    EXPECT_TRUE(m.items().empty()) << "the outcome of a removed line was written";

    m.setText(videoA);
    m.parse();
    ASSERT_TRUE(waitUntil([&] { return sent("resolve").size() == 2; }));
    // The line goes and comes back while its second request is still out. The new row sends a
    // third one of its own and must end up found, whatever becomes of the older answer.
    m.setText(QString());
    m.parse();
    m.setText(videoA);
    m.parse();
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(sent("resolve").size(), 3u);
    ASSERT_TRUE(m.item(videoA)->found());
}

TEST_F(LookUpTest, ManyLinksAreLookedUpEightAtATime) {
    json::Value links = json::Value::object();
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        // Padding the number to six digits after "video" gives eleven characters, such as
        // video000007, the length of a YouTube video id, so each line is taken for a video.
        const QString id = QStringLiteral("video%1").arg(i, 6, 10, QLatin1Char('0'));
        ids.append(id);
        links[id.toStdString()] = {{"result", hlsVideoReply(id, "V", 60)}, {"delay", 0.3}};
    }
    catalogue(links);
    AddVideosModel& m = makeSheet();
    m.appear(ids.join(QLatin1Char('\n')));
    // Every row shows that it is being looked up; only eight are asked.
    EXPECT_TRUE(std::all_of(m.items().begin(), m.items().end(),
                            [](const AddItem& row) { return row.isLooking(); }));
    ASSERT_TRUE(waitUntil([&] { return sent("resolve").size() >= 8; }));
    // Reaching eight does not prove the limit, so a ninth request gets time to appear while the
    // first eight are still held back by their delay.
    settle(100);
    EXPECT_EQ(sent("resolve").size(), 8u);
    EXPECT_EQ(m.lookUpsInFlight(), 8);
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(sent("resolve").size(), 30u);
    EXPECT_EQ(m.ids().size(), 30);
}

using PeekerTest = CollectFixture;

// Ids count up from 100 in the order of the links, so link 1 becomes vimeo.100 and link 20 becomes
// vimeo.119. The webpage_url repeats the link that was asked for.
json::Value confirmedLinks(const QStringList& links) {
    json::Value all = json::Value::object();
    int n = 100;
    for (const QString& link : links)
        all[link.toStdString()] = {{"result",
                                    {{"extractor_key", "Vimeo"},
                                     {"id", std::to_string(n++)},
                                     {"title", ("Seen " + link).toStdString()},
                                     {"duration", 90},
                                     {"webpage_url", link.toStdString()}}}};
    return all;
}

TEST_F(PeekerTest, BatchesOfEightOneRequestAtATimeAndPicksFollowTheirNewIds) {
    json::Value links = confirmedLinks(otherLinks(20));
    links[playlist("PLweb").toStdString()] = {{"result", listReply("Web", {}, otherLinks(20))}};
    catalogue(links);
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLweb"));
    ASSERT_TRUE(waitForQuiet());
    // Twenty links make batches of 8, 8 and 4. All of them are picked when the list arrives, so
    // none has priority and the batches follow the order of the list.
    const std::vector<QStringList> requests = peekRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], otherLinks(8));
    EXPECT_EQ(requests[1], otherLinks(8, 9));
    EXPECT_EQ(requests[2], otherLinks(4, 17));
    const AddItem& row = *m.item(playlist("PLweb"));
    EXPECT_TRUE(row.unconfirmed(true).isEmpty());
    EXPECT_TRUE(row.unconfirmed(false).isEmpty());
    EXPECT_EQ(row.picked.size(), 20u) << "every pick follows its confirmed id";
    EXPECT_TRUE(row.picked.contains(QStringLiteral("vimeo.100")));
    EXPECT_EQ(m.metas().size(), 20u);
}

TEST_F(PeekerTest, PickedVideosGoFirstAndLinksAreCollectedAfreshBeforeEveryBatch) {
    json::Value links = {
        {playlist("PLa").toStdString(), {{"result", listReply("A", {}, otherLinks(20))}}}};
    json::Value replies = json::Value::array();
    for (int n = 1; n <= 8; ++n)
        replies.push_back(peekRow(otherLink(n), QString::number(n), QStringLiteral("Seen")));
    // Slow answers, so that the picks change while the first batch is out.
    catalogue(links, {{"peek", {{"delay", 1.0}, {"result", {{"videos", replies}}}}}});
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLa"));
    ASSERT_TRUE(waitUntil([&] { return peekRequests().size() == 1; }));
    // Links 1 to 8 are already out when the picks change. The next batch therefore starts with 12
    // and 17, the picks still waiting, and is filled up with 9, 10, 11, 13, 14 and 15; link 5 is
    // not sent again. Had the batches been fixed at the start, the second would have been 9 to 16.
    m.setPicked(playlist("PLa"), {otherLink(5), otherLink(12), otherLink(17)});
    EXPECT_EQ(peekRequests().size(), 1u);
    ASSERT_TRUE(waitForQuiet());
    const std::vector<QStringList> requests = peekRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], otherLinks(8));
    EXPECT_EQ(requests[1],
              (QStringList{otherLink(12), otherLink(17), otherLink(9), otherLink(10), otherLink(11),
                           otherLink(13), otherLink(14), otherLink(15)}));
    EXPECT_EQ(requests[2],
              (QStringList{otherLink(16), otherLink(18), otherLink(19), otherLink(20)}));
    // The scripted reply covers links 1 to 8 only, whichever batch asks. Links 12 and 17 get no
    // answer and lose their picks with their places in the list, so the confirmed link 5 is the
    // only pick left.
    EXPECT_EQ(m.item(playlist("PLa"))->picked, std::set<QString>{QStringLiteral("vimeo.5")});
}

TEST_F(PeekerTest, ALinkSharedByRowsIsSentOnceAndConfirmedInEach) {
    json::Value links = {
        {playlist("PLa").toStdString(), {{"result", listReply("A", {}, otherLinks(2))}}},
        {playlist("PLb").toStdString(), {{"result", listReply("B", {}, otherLinks(2))}}}};
    // Slow enough that both listings are in before the first reply.
    json::Value replies = json::Value::array({peekRow(otherLink(1), "1", QStringLiteral("One")),
                                              peekRow(otherLink(2), "2", QStringLiteral("Two"))});
    catalogue(links, {{"peek", {{"delay", 2.0}, {"result", {{"videos", replies}}}}}});
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLa") + QStringLiteral("\n") + playlist("PLb"));
    ASSERT_TRUE(waitForQuiet());
    // Both rows wait for the same two links, yet one request has to serve them: a link is not sent
    // again for the second row, and its reply is applied in each row that lists it.
    EXPECT_EQ(peekRequests(), std::vector<QStringList>{otherLinks(2)});
    for (const AddItem& row : m.items()) {
        ASSERT_EQ(row.listing()->videos.size(), 2u);
        EXPECT_FALSE(row.listing()->videos[0].unconfirmed);
        EXPECT_FALSE(row.listing()->videos[1].unconfirmed);
    }
}

TEST_F(PeekerTest, FailedAndLeftOutLinksLeaveTheListingAndThePicks) {
    json::Value links = {
        {playlist("PLx").toStdString(), {{"result", listReply("X", {videoA}, otherLinks(10))}}}};
    json::Value ops = {
        {"peek",
         {{"result", {{"videos", json::Value::array({peekRow(otherLink(1), "501", "One")})}}}}}};
    catalogue(links, ops);
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLx"));
    ASSERT_TRUE(waitForQuiet());
    const std::vector<QStringList> requests = peekRequests();
    // Ten links need batches of 8 and 2. The reply names only link 1, so the other seven of the
    // first batch and both of the second are dropped. If they stayed unconfirmed, they would be
    // collected again for every following batch.
    ASSERT_EQ(requests.size(), 2u) << "left-out links must not be asked for without end";
    const AddItem& row = *m.item(playlist("PLx"));
    ASSERT_EQ(row.listing()->videos.size(), 2u);
    EXPECT_EQ(row.listing()->videos[1].id, QStringLiteral("vimeo.501"));
    EXPECT_EQ(row.picked, (std::set<QString>{videoA, QStringLiteral("vimeo.501")}));
    // Unconfirmed picks block adding, so dropping the unanswered links has to drop their picks
    // too, or the sheet could never be finished.
    EXPECT_TRUE(m.canAdd()) << "no pick is left waiting";

    // Now the request itself fails, so there is no row to match with a link. All ten links go, and
    // only the video that was confirmed from the start remains.
    catalogue(links, {{"peek", {{"error", "engine broke"}}}});
    AddVideosModel& again = makeSheet();
    again.appear(playlist("PLx"));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(again.item(playlist("PLx"))->listing()->videos.size(), 1u)
        << "every link of a failed batch is removed and the peeker goes on";
}

TEST_F(PeekerTest, NothingIsSentAfterTheSheetCloses) {
    json::Value links = confirmedLinks(otherLinks(12));
    // Twelve links leave four for a second batch. The sheet closes while the first is out, so a
    // loop that did not check for closing would send those four once the answer came.
    links[playlist("PLz").toStdString()] = {{"result", listReply("Z", {}, otherLinks(12))}};
    catalogue(links, {{"peek", {{"delay", 0.3}, {"result", {{"videos", json::Value::array()}}}}}});
    AddVideosModel& m = makeSheet();
    m.appear(playlist("PLz"));
    ASSERT_TRUE(waitUntil([&] { return peekRequests().size() == 1; }));
    m.disappear();
    ASSERT_TRUE(waitUntil([&] { return !m.peeking(); }));
    settle(400);
    EXPECT_EQ(peekRequests().size(), 1u);
}

using OptionsTest = CollectFixture;

TEST_F(OptionsTest, SummaryButtonAndEnabling) {
    AddVideosModel& m = makeSheet();
    m.appear(QStringLiteral("  \n\t\n"));
    EXPECT_TRUE(m.items().empty());
    EXPECT_EQ(m.summary(), QString());
    EXPECT_EQ(m.addTitle(), QStringLiteral("Add Videos"));
    EXPECT_FALSE(m.canAdd());

    catalogue(
        {{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 0)}}},
         {videoB.toStdString(), {{"result", hlsVideoReply(videoB, "B", 3600)}, {"delay", 0.3}}},
         {playlist("PLs").toStdString(), {{"result", listReply("S", {}, otherLinks(2))}}}});
    m.setText(videoA);
    m.parse();
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(m.summary(), QStringLiteral("1 video")) << "a zero duration leaves its part out";
    EXPECT_EQ(m.addTitle(), QStringLiteral("Add 1 Video"));
    EXPECT_TRUE(m.canAdd());

    // B and the list's picks answer late enough to be seen looking up once
    // A and the list are in, however busy the machine.
    catalogue(
        {{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 0)}}},
         {videoB.toStdString(), {{"result", hlsVideoReply(videoB, "B", 3600)}, {"delay", 3.0}}},
         {playlist("PLs").toStdString(), {{"result", listReply("S", {}, otherLinks(2))}}}},
        {{"peek",
          {{"delay", 3.0},
           {"result",
            {{"videos", json::Value::array({peekRow(otherLink(1), "1", "One"),
                                            peekRow(otherLink(2), "2", "Two")})}}}}}});
    m.setText(videoA + QStringLiteral("\n") + videoB + QStringLiteral("\n") + playlist("PLs"));
    m.parse();
    ASSERT_TRUE(waitUntil([&] {
        const AddItem* a = m.item(videoA);
        // Waits for the moment when A is found and the list has arrived with its two picks
        // unconfirmed, while B is still delayed. The wait tests all of this, as the replies may
        // come in any order.
        return m.pendingPicks() == 2 && a && a->found();
    }));
    // The three are B's row, still looking, and the two unconfirmed picks of the list. A is the
    // one video that can be counted already.
    EXPECT_EQ(m.summary(), QStringLiteral("1 video · looking up 3…"));
    EXPECT_FALSE(m.canAdd()) << "picked videos are still unconfirmed";
    ASSERT_TRUE(waitForQuiet());
    // A adds no time and B exactly one hour, so the remaining four minutes come from the two
    // peeked videos.
    EXPECT_EQ(m.summary(), QStringLiteral("4 videos · 1h 4m"));
    EXPECT_EQ(m.addTitle(), QStringLiteral("Add 4 Videos"));
    EXPECT_TRUE(m.canAdd());
}

TEST_F(OptionsTest, NothingChosenWhileLookingUpReadsLookingUp) {
    catalogue(
        {{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 60)}, {"delay", 0.3}}}});
    AddVideosModel& m = makeSheet();
    m.appear(videoA);
    ASSERT_TRUE(m.items()[0].isLooking());
    // With nothing chosen yet there is no count of videos to lead with, so the text stands alone
    // and leaves out how many are being looked up.
    EXPECT_EQ(m.summary(), QStringLiteral("Looking up…"));
    ASSERT_TRUE(waitForQuiet());
}

TEST_F(OptionsTest, SizeNoteCountsOnlyVideosNotYetDownloadedAgainstTheLimit) {
    storeVideo(videoA, QStringLiteral("A")); // 600 s
    storeVideo(videoB, QStringLiteral("B"));
    // Gives B a recorded download of 19.8 GB, just under the limit. The size counted against the
    // limit is the one in the entry; the path leads to no real file.
    library->update(videoB, true, [](LibraryEntry& entry) {
        entry.download = DownloadInfo{QStringLiteral("/nowhere/b.mp4"), DownloadQuality::compatible,
                                      19'800'000'000, Date::fromUnixSeconds(1)};
    });
    AddVideosModel& m = makeSheet();
    m.appear(videoB);
    ASSERT_TRUE(waitForQuiet());
    EXPECT_FALSE(m.sizeNote()) << "download is off";
    m.setDownload(true);
    EXPECT_FALSE(m.sizeNote()) << "everything chosen is downloaded";
    m.setText(videoA + QStringLiteral("\n") + videoB);
    m.parse();
    ASSERT_TRUE(waitForQuiet());
    // Only A, 600 s long, is estimated. 166,666,666 bytes is a sixth of 1 GB, so the rate is 1 GB
    // an hour, and 19.8 GB plus 0.17 GB still fits within 20 GB.
    EXPECT_EQ(m.sizeNote(),
              (AddVideosModel::SizeNote{QStringLiteral("About ") + fmtBytes(166'666'666), false}));
    // The best quality is estimated at 4 GB an hour, so the same 600 s need about 0.67 GB. The
    // total of about 20.47 GB is over the limit, which sets the flag as well as the text.
    m.setQuality(DownloadQuality::best);
    EXPECT_EQ(m.sizeNote(),
              (AddVideosModel::SizeNote{QStringLiteral("About ") + fmtBytes(666'666'666) +
                                            QStringLiteral(", over your 20 GB limit"),
                                        true}))
        << "19.8 GB downloaded plus the estimate exceed the 20 GB limit";
}

TEST_F(OptionsTest, CollectionField) {
    const QUuid music = library->createCollection(QStringLiteral("Music"));
    AddVideosModel& m = makeSheet();
    m.appear(QString());
    m.setCollectionInput(QStringLiteral("   "));
    m.addToken();
    EXPECT_TRUE(m.collections().empty());
    // The input is trimmed and compared without regard to case, so it picks the existing Music and
    // creates no second one. The field is emptied afterwards, ready for the next name.
    m.setCollectionInput(QStringLiteral(" mUSIC\t"));
    m.addToken();
    EXPECT_EQ(m.collections(), std::vector<QUuid>{music});
    EXPECT_EQ(m.collectionInput(), QString());
    EXPECT_EQ(library->userCollections().size(), 1u);
    m.setCollectionInput(QStringLiteral("Talks"));
    m.addToken();
    ASSERT_EQ(library->userCollections().size(), 2u) << "created at once";
    const QUuid talks = library->userCollections()[1].id;
    EXPECT_EQ(m.collections(), (std::vector<QUuid>{music, talks}));
    // Only collections not yet chosen are offered, with Watch Later first. Removing Music from the
    // choice brings it back to the offer but does not delete it.
    EXPECT_EQ(m.collectionsToOffer(), std::vector<QUuid>{Library::watchLaterID()});
    m.removeCollection(music);
    EXPECT_EQ(m.collectionsToOffer(), (std::vector<QUuid>{Library::watchLaterID(), music}));
    // Destroys the sheet, so m must not be used from here on; the library outlives it.
    sheet.reset();
    EXPECT_EQ(library->userCollections().size(), 2u) << "closing keeps what the field made";
}

TEST_F(OptionsTest, OpeningOnACollectionPageChoosesIt) {
    const QUuid music = library->createCollection(QStringLiteral("Music"));
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::collection(music));
    makeSheet().appear(QString());
    EXPECT_EQ(sheet->collections(), std::vector<QUuid>{music});
    model->setPage(LibraryPage::of(LibraryPage::Kind::watchLater));
    makeSheet().appear(QString());
    EXPECT_EQ(sheet->collections(), std::vector<QUuid>{Library::watchLaterID()});
    // The page is still Watch Later, but in player mode it is not what the user sees, so it must
    // not choose a collection.
    model->setMode(AppMode::player);
    makeSheet().appear(QString());
    EXPECT_TRUE(sheet->collections().empty());
}

using AddTest = CollectFixture;

TEST_F(AddTest, AddsIntoTheLibraryCollectionsUpNextAndTheDownloadQueue) {
    const QUuid existing = library->createCollection(QStringLiteral("mix one"));
    catalogue({{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 60)}}},
               {playlist("PL1").toStdString(), {{"result", listReply("Mix One", {videoB})}}},
               {playlist("PL2").toStdString(), {{"result", listReply("  ", {videoC})}}},
               {playlist("PL3").toStdString(), {{"result", listReply("Solo", {videoB, videoC})}}}});
    const QString inList =
        QStringLiteral("https://www.youtube.com/watch?v=") + videoC + QStringLiteral("&list=PL3");
    model->setMode(AppMode::library);
    model->setPage(LibraryPage::home());
    AddVideosModel& m = makeSheet();
    m.appear(videoA + QStringLiteral("\n") + playlist("PL1") + QStringLiteral("\n") +
             playlist("PL2") + QStringLiteral("\n") + inList);
    ASSERT_TRUE(waitForQuiet());
    m.setJustOne(inList, true);
    m.setUpNext(2);
    m.setDownload(true);
    // The name is left in the field without addToken. add has to take it up itself, or text typed
    // just before pressing the button would be lost.
    m.setCollectionInput(QStringLiteral("Typed"));
    bool closed = false;
    // The flag is read right after add returns, so finished has to be emitted during the call and
    // not from a later event.
    QObject::connect(&m, &AddVideosModel::finished, [&] { closed = true; });
    m.add();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(library->contains(videoA));
    EXPECT_TRUE(library->entry(videoA)->stream) << "the resolution travels with the video";
    // C is chosen in two rows, through PL2 and through the linked video, but it is queued once.
    // The order is that of the rows.
    EXPECT_EQ(library->org().upNext, (QStringList{videoA, videoB, videoC}));
    EXPECT_EQ(library->org().requested, (QStringList{videoA, videoB, videoC}));
    const std::vector<VideoCollection> all = library->userCollections();
    // The title "Mix One" matches the existing "mix one" apart from case, so B joins that
    // collection. The blank title of PL2 makes none, and neither does "Solo", because justOne
    // turns its row into a single video. Typed is the only new one and receives every video added.
    ASSERT_EQ(all.size(), 2u) << "no collection for a blank title or a single linked video";
    EXPECT_EQ(all[0].id, existing);
    EXPECT_EQ(all[0].videos, QStringList{videoB});
    EXPECT_EQ(all[1].name, QStringLiteral("Typed"));
    EXPECT_EQ(all[1].videos, (QStringList{videoA, videoB, videoC}));
    EXPECT_EQ(model->page(), LibraryPage::collection(all[1].id)) << "the typed one comes first";
}

TEST_F(AddTest, ThePageAfterwards) {
    catalogue({{videoA.toStdString(), {{"result", hlsVideoReply(videoA, "A", 60)}}},
               {playlist("PL1").toStdString(), {{"result", listReply("Grouped", {videoB})}}}});
    struct Case {
        LibraryPage before;
        bool grouped;
        std::optional<QUuid> chosen;
        LibraryPage::Kind after;
    };
    model->setMode(AppMode::library);
    // Home and search give way to a page where the new videos can be seen: a chosen collection
    // first, then the list's own, else all videos. The finished page is kept even though a list
    // was added. The library is shared by the cases, so later ones find the videos and the
    // collection of earlier ones already there.
    const Case cases[] = {
        {LibraryPage::home(), false, std::nullopt, LibraryPage::Kind::all},
        {LibraryPage::of(LibraryPage::Kind::search), true, std::nullopt,
         LibraryPage::Kind::collection},
        {LibraryPage::home(), true, Library::watchLaterID(), LibraryPage::Kind::watchLater},
        {LibraryPage::of(LibraryPage::Kind::finished), true, std::nullopt,
         LibraryPage::Kind::finished},
    };
    for (const Case& c : cases) {
        model->setPage(c.before);
        // Each case gets a fresh sheet, made after the page is set, so no choice of collection
        // carries over from the case before.
        AddVideosModel& m = makeSheet();
        m.appear(c.grouped ? playlist("PL1") : videoA);
        ASSERT_TRUE(waitForQuiet());
        if (c.chosen)
            m.chooseCollection(*c.chosen);
        m.add();
        EXPECT_EQ(model->page().kind(), c.after);
    }
}

} // namespace
} // namespace orvane::testing
