// The Transcript page: its state views, the search filter and count, the
// spoken paragraph found 0.3 s ahead in the full transcript, Follow and
// search holding the scroll, the caption-source line, and a long
// transcript whose tick touches two rows only.
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TranscriptListModel.h"
#include "PlayerScreen/TranscriptPanel.h"
#include "ScreenFixture.h"
#include "Shell/ViewEnvironment.h"
#include "TaskOutcome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace orvane::testing {
namespace {

// Line i starts at i × step seconds, so with the default step paragraph 100 is spoken from 1000 s.
// The number in the text lets a search match every line.
std::vector<TranscriptLine> evenLines(int count, double step = 10) {
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({i, i * step, QStringLiteral("Paragraph number ") + QString::number(i)});
    return lines;
}

// Hosts the panel on the scripted player and reads the list through its view, so rows here are
// rows as shown, after filtering.
class TranscriptPanelTest : public ScreenFixture {
protected:
    TranscriptPanel& makePanel(QSize size = {340, 400}) {
        panel = new TranscriptPanel(*env);
        host(*panel, size);
        return *panel;
    }
    // Opens a video whose transcript is already in the library's cache.
    void openWith(const std::vector<TranscriptLine>& lines, double duration = 200000) {
        const QString id = QStringLiteral("tran0000001");
        QDir().mkpath(library->folder() + QStringLiteral("/transcripts"));
        QFile file(library->folder() + QStringLiteral("/transcripts/") + id +
                   QStringLiteral(".json"));
        // A failed ASSERT in this helper returns from the helper alone, not from the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is written with the library's own encoder and closed, which flushes it, before
        // the video opens; opening then finds a complete transcript.
        file.write(json::serializeBytes(json::encode(lines)));
        file.close();
        // The default length lies far beyond the last paragraph of the transcripts used here, so
        // the positions played stay inside the video.
        open(video(id, duration));
        ASSERT_EQ(model->transcriptState(), TranscriptState::ready);
    }
    void playAt(double seconds) {
        fake->tick(seconds);
        settle();
    }
    QListView& list() const { return *find<QListView>(*panel, QStringLiteral("transcriptList")); }
    QLineEdit& search() const {
        return *find<QLineEdit>(*panel, QStringLiteral("transcriptSearch"));
    }
    QStringList shownTexts() const {
        QStringList texts;
        for (int row = 0; row < list().model()->rowCount(); ++row)
            texts << list().model()->index(row, 0).data().toString();
        return texts;
    }
    // Collects all highlighted rows instead of stopping at the first, so a highlight left behind
    // on an old row would be noticed.
    std::vector<int> currentRows() const {
        std::vector<int> rows;
        for (int row = 0; row < list().model()->rowCount(); ++row)
            if (list().model()->index(row, 0).data(TranscriptListModel::currentRole).toBool())
                rows.push_back(row);
        return rows;
    }
    int offCentre(int row) const { return offCentreIn(list(), row); }
    int scroll() const { return list().verticalScrollBar()->value(); }
    void waitForScroll() { waitForScrollOf(list()); }

    TranscriptPanel* panel = nullptr;
};

TEST(TranscriptNeedle, TrimsBlanksAndTabsOnlyAndLowerCases) {
    struct Case {
        const char* query;
        const char* needle;
    };
    // Blanks go from the two ends only; the one inside "foo bar" stays. A query of nothing but
    // blanks becomes empty, which the panel treats as no search.
    const std::vector<Case> cases{
        {"  Foo\t", "foo"},
        {"\u00A0FOO BAR ", "foo bar"},       // a no-break space is a blank too
        {"\nfoo\n", "\nfoo\n"},              // line breaks stay
        {"\u0130stanbul", "i\u0307stanbul"}, // no Turkish casing rules
        {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptListModel::needle(QString::fromUtf8(c.query)),
                  QString::fromUtf8(c.needle))
            << c.query;
}

TEST(TranscriptCurrentLine, LooksAheadThreeTenthsOfASecond) {
    const std::vector<TranscriptLine> lines{{0, 10, {}}, {1, 20, {}}, {2, 20.25, {}}, {3, 30, {}}};
    struct Case {
        double position;
        std::optional<std::int64_t> current;
    };
    // A line counts once its start is at or before the position plus 0.3: 9.65 reaches 9.95 and
    // misses 10, 9.75 reaches 10.05, and 19.95 reaches 20.25, the third start itself. Past the
    // last start the last line stays current.
    const std::vector<Case> cases{
        {9.65, std::nullopt}, // the first starts 0.35 s later: not yet
        {9.75, 0},            // 0.25 s later: already
        {19.95, 2},           // two within the look-ahead: the last of them
        {1000, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptListModel::currentLine(lines, c.position), c.current) << c.position;
    // An empty transcript has no current line, whatever the position.
    EXPECT_EQ(TranscriptListModel::currentLine({}, 5), std::nullopt);
}

TEST_F(TranscriptPanelTest, StateViews) {
    // The same panel is kept through all the states, so this also checks that it changes pages as
    // the model's state changes.
    makePanel();
    // No video: the state is none, shown as loading.
    EXPECT_TRUE(find<QWidget>(*panel, QStringLiteral("transcriptLoading"))->isVisible());
    // A video with no caption tracks at all has no transcript.
    open(video(QStringLiteral("tran0000002")), {}, {});
    EXPECT_EQ(model->transcriptState(), TranscriptState::unavailable);
    EXPECT_TRUE(find<QWidget>(*panel, QStringLiteral("transcriptUnavailable"))->isVisible());
    openWith(evenLines(3));
    EXPECT_TRUE(find<QWidget>(*panel, QStringLiteral("transcriptPage"))->isVisible());
    // No track selected: no caption-source line.
    EXPECT_FALSE(find<QWidget>(*panel, QStringLiteral("captionSourceLine"))->isVisible());
}

TEST_F(TranscriptPanelTest, SearchFiltersCountsAndKeepsTheSpokenHighlight) {
    openWith({{0, 0, QStringLiteral("Hello FOO world")},
              {1, 10, QStringLiteral("nothing here")},
              {2, 20, QStringLiteral("food for thought")},
              {3, 30, QStringLiteral("last foo")}});
    // The panel is made after the transcript is ready, so it has to take up the existing state and
    // not wait for a change.
    makePanel();
    auto* count = find<QLabel>(*panel, QStringLiteral("transcriptCount"));
    EXPECT_FALSE(count->isVisible());
    struct Case {
        const char* query;
        QStringList shown;
        const char* count;
    };
    const std::vector<Case> cases{
        {" foo\t",
         {QStringLiteral("Hello FOO world"), QStringLiteral("food for thought"),
          QStringLiteral("last foo")},
         "3 matches"},
        {"THOUGHT", {QStringLiteral("food for thought")}, "1 match"},
        {"zebra", {}, "0 matches"},
    };
    for (const Case& c : cases) {
        search().setText(QString::fromUtf8(c.query));
        // Read straight after setText, with no settling: the filter is applied at once.
        EXPECT_EQ(shownTexts(), c.shown) << c.query;
        EXPECT_TRUE(count->isVisible());
        EXPECT_EQ(count->text(), QString::fromUtf8(c.count));
    }

    search().setText(QStringLiteral("foo"));
    // 21 s falls in paragraph 2, which is row 1 of the three rows that match "foo", so the
    // highlight has to be mapped from paragraph to shown row.
    playAt(21); // "food for thought" is spoken: the second shown row
    EXPECT_EQ(currentRows(), std::vector<int>{1});
    playAt(11); // "nothing here" is spoken but filtered out: no highlight
    EXPECT_TRUE(currentRows().empty());

    // Two blanks trim to nothing and end the search. Paragraph 1, still the spoken one, gets its
    // highlight back without a new tick.
    search().setText(QStringLiteral("  "));
    EXPECT_EQ(shownTexts().size(), 4);
    EXPECT_FALSE(count->isVisible());
    EXPECT_EQ(currentRows(), std::vector<int>{1});
}

TEST_F(TranscriptPanelTest, FollowAndSearchHoldTheScroll) {
    openWith(evenLines(200));
    makePanel({340, 300});
    auto* follow = find<QCheckBox>(*panel, QStringLiteral("transcriptFollow"));
    EXPECT_TRUE(follow->isChecked());

    playAt(1000); // paragraph 100
    waitForScroll();
    // Two pixels of play allow for rounding when a row is centred.
    EXPECT_LE(offCentre(100), 2);

    follow->setChecked(false);
    list().verticalScrollBar()->setValue(0);
    playAt(1500);
    waitForScroll();
    EXPECT_EQ(scroll(), 0);
    // Follow holds the scroll but not the highlight, which moves on to paragraph 1500 / 10 = 150.
    EXPECT_EQ(currentRows(), std::vector<int>{150});
    // Back on: nothing moves until the next paragraph.
    follow->setChecked(true);
    waitForScroll();
    EXPECT_EQ(scroll(), 0);
    // 1510 s is paragraph 151, the first change since Follow was turned on again.
    playAt(1510);
    waitForScroll();
    EXPECT_LE(offCentre(151), 2);

    // While searching, the list never moves by itself.
    search().setText(QStringLiteral("paragraph"));
    // Every paragraph contains the searched word, so all 200 rows remain and the list could still
    // scroll; staying at 0 is due to the search.
    list().verticalScrollBar()->setValue(0);
    playAt(1800);
    waitForScroll();
    EXPECT_EQ(scroll(), 0);
}

TEST_F(TranscriptPanelTest, ClickSeeksToTheParagraph) {
    openWith(evenLines(20));
    makePanel();
    // Row 3 counts from zero and starts at 3 × 10 = 30 s.
    const QRect third = list().visualRect(list().model()->index(3, 0));
    // The click lands in the row's far corner, past the short text, so the whole row must react.
    // It goes to the viewport because visualRect uses the viewport's coordinates.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                      QPoint(third.right() - 2, third.bottom() - 1));
    ASSERT_FALSE(fake->seeks.empty());
    EXPECT_DOUBLE_EQ(fake->seeks.back().seconds, 30);
}

TEST_F(TranscriptPanelTest, CaptionSourceLineNamesTheTrackAndItsOrigin) {
    struct Case {
        const char* name;
        bool isAuto;
        const char* text;
        const char* symbol;
    };
    const std::vector<Case> cases{
        {"English", false, "English \u00B7 written by the creator", "person.fill"},
        {"English", true, "English \u00B7 auto-generated", "waveform"},
        // The name the site's automatic track is given says it already.
        {"English (auto-generated)", true, "English \u00B7 auto-generated", "waveform"},
        {"German (auto-translated)", true, "German (auto-translated) \u00B7 auto-generated",
         "waveform"},
    };
    makePanel();
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets an id of its own, from 5 to 8 at the end, so no case finds the video or
        // the cues of the one before.
        const QString id = QStringLiteral("tran000000") + QString::number(5 + n++);
        const CaptionTrack track{QStringLiteral("en"), QString::fromUtf8(c.name), c.isAuto,
                                 QStringLiteral("https://captions.invalid/en"), std::nullopt};
        // The cues are stored before the track is selected, so the transcript is built from them
        // and the track's address need not answer.
        library->storeCues(id, track.id(), {{0, 5, QStringLiteral("Hello there")}});
        open(video(id), {track});
        model->selectCaptionTrack(track);
        ASSERT_TRUE(waitUntil([&] { return model->transcriptState() == TranscriptState::ready; }));
        settle();
        ASSERT_TRUE(find<QWidget>(*panel, QStringLiteral("captionSourceLine"))->isVisible());
        EXPECT_EQ(find<QLabel>(*panel, QStringLiteral("captionSource"))->text(),
                  QString::fromUtf8(c.text));
        EXPECT_EQ(find<QLabel>(*panel, QStringLiteral("captionSourceSymbol"))
                      ->property("symbol")
                      .toString(),
                  QString::fromLatin1(c.symbol));
    }
}

TEST_F(TranscriptPanelTest, ALongTranscriptsTickTouchesTwoRows) {
    openWith(evenLines(10000, 2));
    makePanel();
    playAt(5000);
    // The spies start after the jump to 5000 s, so the rows that jump touched are not counted.
    QSignalSpy changed(list().model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list().model(), &QAbstractItemModel::modelReset);
    playAt(5000.5); // same paragraph: nothing
    // 5000 / 2 is paragraph 2500, and 5000.5 plus the look-ahead of 0.3 is still short of 5002, so
    // this tick alone moves the highlight.
    playAt(5002);   // the next one: the old and the new row
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2500);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2501);
    // A reset would make the view lay out all 10000 rows again on a tick.
    EXPECT_EQ(reset.size(), 0);
}

} // namespace
} // namespace orvane::testing
