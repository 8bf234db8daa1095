// The title-bar field, the clipboard and the save popover: which texts open
// a video, fill the Add Videos sheet, report a site link of no known shape
// or search; the clipboard's limits; videos added from the sheet and
// dropped search results.
#include "Library/Log.h"
#include "ModelFixture.h"
#include "Platform/Testing/QtPrinters.h"

namespace orvane::testing {
namespace {

const QString shortLink = QStringLiteral("https://youtu.be/") + videoA;
const QString watchLink = QStringLiteral("https://www.youtube.com/watch?v=") + videoB;
const QString unknownShape =
    QStringLiteral("That YouTube link isn't a video, a playlist or a channel.");

// Search requests are answered with a single row for videoC, which is what the tests then find in
// the results.
class InputTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        answerResult("search", json::Value{{"entries", json::Value::array({row(videoC)})}});
    }
    // The title tells where an entry's data came from: "Found" is a search row, "Given" comes from
    // meta() below, and "Stored" is an entry the library already had.
    static json::Value row(const QString& id) {
        return json::Value{{"id", id.toStdString()},
                           {"title", "Found " + id.toStdString()},
                           {"channel", "Chan"},
                           {"duration", 61}};
    }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
    // The queries stand in the order they were sent, so back() is the latest one.
    std::vector<QString> searchedQueries() const {
        std::vector<QString> queries;
        for (const json::Value& request : sent("search"))
            queries.push_back(QString::fromStdString(request["query"].get<std::string>()));
        return queries;
    }
    static VideoMeta meta(const QString& id) {
        VideoMeta m;
        m.id = id;
        m.title = QStringLiteral("Given ") + id;
        m.duration = 100;
        return m;
    }
};

// One model serves all the cases, so each round first resets what an earlier one may have left
// behind, and loads and searches are compared as differences.
TEST_F(InputTest, SubmitActsByTheFirstRowThatApplies) {
    enum class Outcome { opens, sheet, unknownLink, searches, nothing };
    struct Case {
        QString text;
        Outcome outcome;
        // Left empty for the other outcomes, where it is compared as well: a text that opens,
        // searches or is reported must not end up in the sheet.
        QString sheetText; // for the sheet
    };
    const QString twoVideos = shortLink + QStringLiteral("\n") + watchLink;
    const QString playlist = QStringLiteral("https://www.youtube.com/playlist?list=PLx1");
    const QString videoInList = watchLink + QStringLiteral("&list=PLx1");
    const QString page = QStringLiteral("https://example.com/films/launch");
    // White space around the text is dropped, while the lines between two links stay as typed: the
    // third case loses its outer newlines, the fourth keeps its blank middle line.
    const std::vector<Case> cases{
        {QStringLiteral("  ") + shortLink + QStringLiteral(" \n"), Outcome::opens, {}},
        {videoA, Outcome::opens, {}},
        {QStringLiteral("\n") + twoVideos + QStringLiteral("\n\n"), Outcome::sheet, twoVideos},
        {shortLink + QStringLiteral("\n \t\n") + watchLink, Outcome::sheet,
         shortLink + QStringLiteral("\n \t\n") + watchLink},
        {playlist, Outcome::sheet, playlist},
        {videoInList, Outcome::sheet, videoInList},
        {page, Outcome::sheet, page},
        {QStringLiteral("https://www.youtube.com/about"), Outcome::unknownLink, {}},
        {QStringLiteral("M.YouTube.COM"), Outcome::unknownLink, {}},
        {QStringLiteral("cats"), Outcome::searches, {}},
        // The domain must end the text or be followed by a slash.
        {QStringLiteral("youtube.community"), Outcome::searches, {}},
        {QStringLiteral(" \n\t "), Outcome::nothing, {}},
    };
    PlayerModel& m = makeModel();
    // Both cases that open a video name videoA, so this is the one that has to be stored.
    storedEntry(videoA, 600, 0, 3600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The old error separates the outcomes: blank text leaves it, an unknown link replaces it,
        // and the others clear it.
        m.setError(QStringLiteral("earlier failure"));
        m.setShowAdd(false);
        m.setAddText({});
        // Starting in the player on the home page makes a search's switch to the library and its
        // search page visible, and shows that blank text moves nothing.
        m.setMode(AppMode::player);
        m.setPage(LibraryPage::home());
        const std::size_t loads = fake->loads.size();
        const std::size_t searches = sent("search").size();

        m.submit(c.text);
        // submit() returns before the open begins, so the loads can be counted only after this.
        settle();

        EXPECT_EQ(fake->loads.size(), loads + (c.outcome == Outcome::opens ? 1 : 0));
        EXPECT_EQ(m.showAdd(), c.outcome == Outcome::sheet);
        EXPECT_EQ(m.addText(), c.sheetText);
        // Waited for in each case, so that a search started by mistake is over and counted too.
        EXPECT_TRUE(waitUntil([&] { return !m.searching(); }));
        EXPECT_EQ(sent("search").size(), searches + (c.outcome == Outcome::searches ? 1 : 0));
        switch (c.outcome) {
        case Outcome::nothing:
            EXPECT_EQ(m.error(), QStringLiteral("earlier failure"));
            EXPECT_EQ(m.mode(), AppMode::player);
            break;
        case Outcome::unknownLink:
            EXPECT_EQ(m.error(), unknownShape);
            break;
        case Outcome::searches:
            EXPECT_EQ(m.mode(), AppMode::library);
            EXPECT_EQ(m.page(), LibraryPage::of(LibraryPage::Kind::search));
            EXPECT_EQ(m.lastQuery(), c.text);
            EXPECT_EQ(searchedQueries().back(), c.text);
            EXPECT_FALSE(m.error());
            break;
        case Outcome::opens:
            EXPECT_EQ(m.entryID(), videoA);
            EXPECT_FALSE(m.error());
            break;
        case Outcome::sheet:
            EXPECT_FALSE(m.error());
            break;
        }
        // An opened video is left out because this test makes no claim about its page.
        if (c.outcome != Outcome::searches && c.outcome != Outcome::opens) {
            EXPECT_EQ(m.page(), LibraryPage::home());
        }
    }
}

// Right after both calls there is neither a load nor a running search, so the work has to come
// from the event loop. The second text does not cancel the first: the video loads and the results
// arrive as well.
TEST_F(InputTest, SubmitReturnsBeforeTheOpenOrSearchStarts) {
    PlayerModel& m = makeModel();
    storedEntry(videoA, 600, 0, 3600);
    m.submit(videoA);
    m.submit(QStringLiteral("dogs"));
    EXPECT_TRUE(fake->loads.empty());
    EXPECT_FALSE(m.searching());
    settle();
    EXPECT_EQ(fake->loads.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return !m.searchResults().empty(); }));
}

TEST_F(InputTest, TheAddVideosSheetTakesTheClipboardsLinksOneALine) {
    struct Case {
        QString clipboard;
        QString addText;
    };
    const QString noise = QStringLiteral("see ") + shortLink + QStringLiteral(" and\u00a0") +
                          watchLink + QStringLiteral("  or ") + shortLink;
    // A grapheme of three code points (e + two combining marks), so that the
    // limit counts what the user sees rather than UTF-16 units.
    const QString cluster = QStringLiteral("e\u0301\u0323");
    // The link and the space count one each and every cluster counts one, which gives 19999
    // graphemes, though the text has almost 60000 UTF-16 units. A limit that counted units would
    // turn it down.
    const QString padded19999 =
        shortLink + QStringLiteral(" ") + cluster.repeated(19999 - shortLink.size() - 1);
    // One more letter reaches 20000, the first length refused; the expected field is then empty,
    // not cut to the part that fits.
    const QString padded20000 = padded19999 + QStringLiteral("x");
    const std::vector<Case> cases{
        {{}, {}},
        {QStringLiteral("nothing to add here"), {}},
        {shortLink + QStringLiteral(" ") + watchLink, shortLink + QStringLiteral("\n") + watchLink},
        // Duplicates stay; non-breaking spaces separate too; words drop out.
        {noise, shortLink + QStringLiteral("\n") + watchLink + QStringLiteral("\n") + shortLink},
        {QStringLiteral("\t") + videoA + QStringLiteral("\r\n\r\n") + shortLink +
             QStringLiteral(" ") + shortLink,
         videoA + QStringLiteral("\n") + shortLink + QStringLiteral("\n") + shortLink},
        {padded19999, shortLink},
        {padded20000, {}},
    };
    PlayerModel& m = makeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard.left(80).toStdString());
        m.setShowAdd(false);
        // A leftover text shows that the field is replaced even when the clipboard offers no link.
        m.setAddText(QStringLiteral("stale"));
        clipboard = c.clipboard;
        m.showAddVideos();
        // The sheet opens in every case, also with nothing to fill in.
        EXPECT_TRUE(m.showAdd());
        EXPECT_EQ(m.addText(), c.addText);
    }
}

TEST_F(InputTest, OpeningFromTheClipboardNeedsOneShortLink) {
    PlayerModel& m = makeModel();
    storedEntry(videoA, 600, 0, 3600);
    const QString cluster = QStringLiteral("a\u0308");
    // An other-site address: the query makes it as long as the case needs.
    auto pageOf = [&](int graphemes) {
        const QString head = QStringLiteral("https://example.com/?q=");
        // The head is 23 plain characters, so pageOf(499) adds 476 clusters: 499 graphemes in 975
        // UTF-16 units.
        return head + cluster.repeated(graphemes - head.size());
    };
    struct Case {
        QString clipboard;
        bool submitted;
    };
    // The limit applies to the trimmed text: 499 graphemes pass although the white space around
    // them brings the clipboard to 502, and 500 are refused.
    const std::vector<Case> cases{
        {{}, false},
        {QStringLiteral("   "), false},
        {QStringLiteral("cats"), false},
        {QStringLiteral(" \n") + pageOf(499) + QStringLiteral("\n"), true},
        {pageOf(500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard.left(60).toStdString());
        // Cleared so that a toast seen below belongs to this case.
        m.clearToast();
        m.setShowAdd(false);
        clipboard = c.clipboard;
        m.openFromClipboard();
        // An address of another site goes to the sheet, so the open sheet stands for a submitted
        // text. It is there when the call returns, with no settle() needed.
        EXPECT_EQ(m.showAdd(), c.submitted);
        EXPECT_EQ(toastText(),
                  c.submitted ? QString() : QStringLiteral("No video link on the clipboard"));
        if (c.submitted) {
            EXPECT_EQ(m.addText(), c.clipboard.trimmed());
        } else {
            // Stops the test before the next line reads a toast that is not there.
            ASSERT_TRUE(m.toast());
            EXPECT_FALSE(m.toast()->undo);
        }
    }

    // One video link opens it; two of them open the sheet.
    clipboard = QStringLiteral("  ") + shortLink + QStringLiteral("\n");
    m.setShowAdd(false);
    m.openFromClipboard();
    settle();
    EXPECT_EQ(m.entryID(), videoA);
    EXPECT_FALSE(m.showAdd());
    clipboard = shortLink + QStringLiteral("\n") + watchLink;
    m.openFromClipboard();
    EXPECT_TRUE(m.showAdd());
    // This clipboard has no white space at its ends, so the sheet holds it unchanged.
    EXPECT_EQ(m.addText(), clipboard);
}

TEST_F(InputTest, TheSaveButtonOpensThePopoverInThePlayerAndClosesIt) {
    PlayerModel& m = makeModel();
    m.setMode(AppMode::player);
    m.toggleSave();
    // With no video open, the button gives one alert and leads to the library instead of showing a
    // popover or an error.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(m.mode(), AppMode::library);
    EXPECT_FALSE(m.showSave());
    EXPECT_FALSE(m.error());

    playStored(videoA, 600);
    m.setMode(AppMode::library);
    // From the library, the first press returns to the player and opens the popover together; the
    // later presses only close and open it there.
    m.toggleSave();
    EXPECT_EQ(m.mode(), AppMode::player);
    EXPECT_TRUE(m.showSave());
    m.toggleSave();
    EXPECT_EQ(m.mode(), AppMode::player);
    EXPECT_FALSE(m.showSave());
    m.toggleSave();
    EXPECT_TRUE(m.showSave());
    // Still the one alert from the start, so none was added while a video was open.
    EXPECT_EQ(alerts, 1);
}

TEST_F(InputTest, AddedVideosGoToTheLibraryCollectionsUpNextAndTheQueue) {
    PlayerModel& m = makeModel();
    const QUuid films = library->createCollection(QStringLiteral("Films"));
    storedEntry(videoC, 50, 0, std::nullopt);
    // Up Next must not start empty, or adding at the end and adding at the front would give the
    // same list.
    library->addToEnd({videoC});

    Resolver::Resolved resolved;
    resolved.meta = meta(videoB);
    // Differs from the "Given" title that addVideos() also receives for videoB, so the check below
    // shows which of the two is kept.
    resolved.meta.title = QStringLiteral("Resolved title");
    resolved.stream.url = QStringLiteral("https://media.example/b.m3u8");
    resolved.stream.expires = clock.now().addingSeconds(3600);
    resolved.captions = {CaptionTrack{}};
    resolved.captions[0].lang = QStringLiteral("en");
    resolved.captions[0].name = QStringLiteral("English");
    resolved.translatable = {QStringLiteral("de"), QStringLiteral("fr")};
    Storyboard board;
    board.columns = 5;
    resolved.storyboard = board;

    // Only videoB comes with a resolved result. The 2 puts the videos at the end of Up Next; the
    // calls below use 1 for the front and 0 for leaving it alone.
    m.addVideos({meta(videoA), meta(videoB)}, {{videoB, resolved}},
                {films, VideoCollection::watchLaterID()}, 2, DownloadQuality::best);

    const std::optional<LibraryEntry> a = library->entry(videoA);
    const std::optional<LibraryEntry> b = library->entry(videoB);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->meta.title, QStringLiteral("Given ") + videoA);
    // videoA had no resolved result, so it is stored with its given details and no stream.
    EXPECT_FALSE(a->stream);
    EXPECT_EQ(b->meta.title, QStringLiteral("Resolved title"));
    EXPECT_EQ(b->stream, resolved.stream);
    EXPECT_EQ(b->captions, resolved.captions);
    EXPECT_EQ(b->storyboard, resolved.storyboard);
    EXPECT_EQ(b->translatable, resolved.translatable);
    EXPECT_EQ(library->collection(films)->videos, (QStringList{videoA, videoB}));
    EXPECT_EQ(library->watchLater().videos, (QStringList{videoA, videoB}));
    EXPECT_EQ(library->org().upNext, (QStringList{videoC, videoA, videoB}));
    // The quality passed above is what puts both videos in the queue; the next call passes none
    // and the list stays the same.
    EXPECT_EQ(library->org().requested, (QStringList{videoA, videoB}));
    EXPECT_EQ(logCount(QStringLiteral("added 2 videos")), 1);

    // Play next puts them first; without a download nothing is asked for.
    const QString videoD = QStringLiteral("Dq2Hn0Ra7EE");
    m.addVideos({meta(videoD)}, {}, {}, 1, std::nullopt);
    EXPECT_EQ(library->org().upNext, (QStringList{videoD, videoC, videoA, videoB}));
    EXPECT_EQ(library->org().requested, (QStringList{videoA, videoB}));
    // Counted before the next call, which adds a single video too.
    EXPECT_EQ(logCount(QStringLiteral("added 1 videos")), 1);

    // Up Next left alone, only the collection filled.
    const QString videoE = QStringLiteral("Eq2Hn0Ra7EE");
    m.addVideos({meta(videoE)}, {}, {films}, 0, std::nullopt);
    EXPECT_TRUE(library->contains(videoE));
    EXPECT_EQ(library->org().upNext.size(), 4);
    // A later addition goes in front of the collection, while videos added together keep their
    // given order.
    EXPECT_EQ(library->collection(films)->videos, (QStringList{videoE, videoA, videoB}));
}

TEST_F(InputTest, AdoptTakesSearchResultsIntoTheLibrary) {
    PlayerModel& m = makeModel();
    storedEntry(videoA, 600, 0, std::nullopt);
    // adopt() takes the details from the results on show, so a search has to finish first.
    m.submit(QStringLiteral("found"));
    ASSERT_TRUE(waitUntil([&] { return !m.searchResults().empty(); }));

    const QString unknown = QStringLiteral("Zq2Hn0Ra7EE");
    // The unknown id is neither a result nor stored, so it is left out of the answer; videoA is no
    // result but is returned because the library has it. The order of the request is kept.
    EXPECT_EQ(m.adopt({unknown, videoC, videoA}), (QStringList{videoC, videoA}));
    const std::optional<LibraryEntry> c = library->entry(videoC);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->meta.title, QStringLiteral("Found ") + videoC);
    // A search row carries details but no stream, so the adopted entry has none yet.
    EXPECT_FALSE(c->stream);
    EXPECT_FALSE(library->contains(unknown));
    EXPECT_EQ(library->entry(videoA)->meta.title, QStringLiteral("Stored ") + videoA)
        << "a video already stored is left as it is";
}

} // namespace
} // namespace orvane::testing
