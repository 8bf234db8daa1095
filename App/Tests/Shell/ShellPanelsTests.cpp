// The Keyboard Shortcuts card, the empty state and the About panel.
#include "ContentFixture.h"
#include "Shell/AboutPanel.h"
#include "Shell/EmptyState.h"
#include "Shell/ShortcutsView.h"
#include "TaskOutcome.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;

namespace {

using ShellPanelsTest = ContentFixture;

// The expected rows are written out here instead of being taken from ShortcutsView::rows(), so a
// changed key, wording or order fails the test. The labels are found by object names that end in
// the row's index, from shortcutKeys0 to shortcutKeys15.
TEST_F(ShellPanelsTest, ShortcutsCardShowsTheSixteenRowsExactly) {
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("Space  K"), QStringLiteral("Play / pause")},
        {QStringLiteral("←  →   J  L"), QStringLiteral("Back / forward 10 seconds")},
        {QStringLiteral("⇧←  ⇧→"), QStringLiteral("Back / forward 1 minute")},
        {QStringLiteral("P  N"), QStringLiteral("Previous / next chapter")},
        {QStringLiteral("[  ]  \\"), QStringLiteral("Slower / faster / normal speed")},
        {QStringLiteral("M"), QStringLiteral("Mute")},
        {QStringLiteral("F  Esc"), QStringLiteral("Full screen: the video alone / leave it")},
        {QStringLiteral("C"), QStringLiteral("Captions on / off")},
        {QStringLiteral("B"), QStringLiteral("Bookmark this moment (again: remove it)")},
        {QStringLiteral("E"), QStringLiteral("Pause at the end of this chapter")},
        {QStringLiteral("S"), QStringLiteral("Skip sponsors on / off")},
        {QStringLiteral("Ctrl+L"), QStringLiteral("Paste a link or search")},
        {QStringLiteral("Ctrl+N"), QStringLiteral("Add videos: links, playlists, channels")},
        {QStringLiteral("Ctrl+D"),
         QStringLiteral("Save what\u2019s playing: collections, Up Next, offline")},
        {QStringLiteral("Ctrl+1  Ctrl+2"), QStringLiteral("Now Playing / Library")},
        {QStringLiteral("Ctrl+V"), QStringLiteral("Open the YouTube link on the clipboard")},
    };
    ShortcutsView sheet;
    sheet.show();
    settle();
    // The loop below runs over the expected rows and would not notice an extra one in the view, so
    // the counts are compared first.
    ASSERT_EQ(ShortcutsView::rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto* keys = sheet.findChild<QLabel*>(QStringLiteral("shortcutKeys%1").arg(i));
        auto* description =
            sheet.findChild<QLabel*>(QStringLiteral("shortcutDescription%1").arg(i));
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(keys->text(), expected[i].first) << "row " << i;
        EXPECT_EQ(description->text(), expected[i].second) << "row " << i;
        // The card's content is 440 wide: the bookmark's line, which a
        // card 440 wide with its insets wrapped, fits on one line.
        if (description->text().contains(QStringLiteral("again: remove it"))) {
            // heightForWidth gives the height the text needs at the label's present width. With a
            // line spacing of 17, one line needs about 17, below the limit of 34, while two
            // wrapped lines reach it.
            EXPECT_LT(description->heightForWidth(description->width()),
                      2 * description->fontMetrics().lineSpacing())
                << "row " << i << " wraps: " << description->text().toStdString();
        }
        if (i > 0) { // rows run top to bottom in the card's order
            EXPECT_GT(keys->y(),
                      sheet.findChild<QLabel*>(QStringLiteral("shortcutKeys%1").arg(i - 1))->y());
        }
    }
    // The insets are added outside the content's width and do not narrow the text.
    EXPECT_EQ(sheet.width(), ShortcutsView::contentWidth + 2 * ShortcutsView::inset);
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("shortcutsTitle"))->text(),
              QStringLiteral("Keyboard Shortcuts"));
    // The default button of a dialog is the one that Return presses.
    EXPECT_TRUE(sheet.findChild<QPushButton*>(QStringLiteral("shortcutsDone"))->isDefault());
}

// Follows the view through idle, loading and failed, and checks at each stage which of the button,
// the loading row and the error is on screen.
TEST_F(ShellPanelsTest, EmptyStateStates) {
    auto* empty = new EmptyState(*model);
    host(*empty);
    // isVisible is true only when the parents are shown as well, so the view has to be hosted
    // before this is asked.
    auto shown = [&](const char* name) {
        return empty->findChild<QWidget*>(QString::fromLatin1(name))->isVisible();
    };
    auto text = [&](const char* name) {
        return empty->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(text("emptyStateTitle"), QStringLiteral("Paste a YouTube link or search"));
    EXPECT_EQ(text("emptyStatePitch"),
              QStringLiteral("No ads. Resume where you left off. Chapters, transcript, "
                             "SponsorBlock, bookmarks."));
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyStateSymbol"))->property("symbol"),
              QStringLiteral("play.rectangle.on.rectangle"));
    EXPECT_TRUE(shown("openLibrary"));
    EXPECT_FALSE(shown("loadingRow"));
    EXPECT_FALSE(shown("emptyStateError"));

    // Opening a link that the engine cannot resolve: loading, then the error.
    answer("resolve", json::Value{{"error", "<a href='x'>nope</a>"}});
    // The task is kept but not awaited: the loading state exists only while the opening is under
    // way, and awaiting the end would miss it.
    auto opening = model->open(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    ASSERT_TRUE(waitUntil([&] { return model->loading().has_value(); }));
    EXPECT_FALSE(shown("openLibrary")) << "the loading row replaces the button";
    EXPECT_TRUE(shown("loadingRow"));
    EXPECT_EQ(text("loadingText"), *model->loading());
    // Both conditions are needed, since the error must be read after loading has ended. The settle
    // then gives the view time to follow the model.
    ASSERT_TRUE(waitUntil([&] { return !model->loading() && model->error(); }));
    settle();
    EXPECT_TRUE(shown("openLibrary"));
    EXPECT_FALSE(shown("loadingRow"));
    EXPECT_TRUE(shown("emptyStateError"));
    EXPECT_EQ(text("emptyStateError"), *model->error());
    // The engine's answer contains a link tag. A QLabel left to detect the format could render it
    // as rich text; plain text shows the tag as typed.
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyStateError"))->textFormat(),
              Qt::PlainText);

    // Set to player first, so that the library mode found afterwards can only come from the click.
    model->setMode(AppMode::player);
    QTest::mouseClick(empty->findChild<QWidget*>(QStringLiteral("openLibrary")), Qt::LeftButton);
    EXPECT_EQ(model->mode(), AppMode::library);
}

TEST_F(ShellPanelsTest, AboutShowsIdentityAndCreditsOncePanel) {
    // The size is in UTF-8 bytes, not characters: the text has 178 characters, and the small
    // triangle before Acknowledgements takes three bytes, which makes 180.
    EXPECT_EQ(AboutPanel::credits().toUtf8().size(), 180);
    EXPECT_EQ(AboutPanel::credits(),
              QStringLiteral("A player for long YouTube videos: no ads, resume, chapters, "
                             "transcripts.\nNot affiliated with YouTube or Google.\n\nOpen-source "
                             "components are listed in Settings \u25B8 Acknowledgements."));
    // Has to be set before the panel is shown, because the version line comes from this bundle's
    // Info.json.
    qputenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR);
    QDialog* about = AboutPanel::show();
    settle();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutCredits"))->text(),
              AboutPanel::credits());
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutName"))->text(),
              QStringLiteral("Orvane"));
    // Only the start is compared, so the test does not depend on the build's version number.
    EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("aboutVersion"))
                    ->text()
                    .startsWith(QStringLiteral("Version ")))
        << "from the bundle's Info.json";
    // Asked for while the first panel is still open, so the same pointer shows that no second one
    // was made.
    EXPECT_EQ(AboutPanel::show(), about) << "one panel";
    delete about;
}

} // namespace
