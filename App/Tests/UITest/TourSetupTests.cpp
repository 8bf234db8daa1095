/*
 * Checks the screenshot tour from its request to its last line. One table-driven test feeds
 * argument lists and environments to UITour::requestedDir; the others build an application through
 * the fixture and work on its model, library and windows. A tour test adjusts the environment and
 * the context's exit callback, drives UITour::run to its end, then compares the reported lines,
 * the files in the folder and the state left behind. Each fixture test calls makeApp() before it
 * touches the model, the library or the main window.
 */
#include "Library/Library.h"
#include "Shell/MainWindow.h"
#include "Shell/TextStyles.h"
#include "TourFixture.h"
#include "UITest/UITour.h"
#include "UITest/UITourAppearance.h"
#include "UITest/UITourCollection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QTest>

using namespace orvane;

namespace {

// The lookup owns a copy of the map, so it stays valid after the caller's map is gone. A missing
// name gives nullopt, but a name stored with an empty string gives an optional that holds an empty
// string; the cases below depend on that difference.
EnvironmentLookup environmentOf(std::map<QString, QString> values) {
    return [values](const QString& name) -> std::optional<QString> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

class TourSetup : public orvane::testing::TourFixture {};

} // namespace

TEST(TourRequest, FolderOnlyWithTheFlagAndTheVariable) {
    const QString exe = QStringLiteral("/bundle/bin/orvane");
    const QString tour = QStringLiteral("--uitour");
    const QString link = QStringLiteral("jNQXAC9IVRw");
    // An expected folder of nullopt means that no tour was asked for. An optional holding an empty
    // string means that one was, and the two do not compare equal.
    struct Case {
        QStringList arguments;
        std::map<QString, QString> environment;
        std::optional<QString> folder;
    };
    const std::map<QString, QString> shots{
        {QStringLiteral("ORVANE_TOUR_DIR"), QStringLiteral("/tmp/s")}};
    const std::map<QString, QString> empty{{QStringLiteral("ORVANE_TOUR_DIR"), QString()}};
    // The first two rows show that the flag counts on either side of the link. Leaving out the
    // variable or the flag gives no folder, and "--uitour=1" does not count as the flag because
    // the argument has to match whole.
    const Case cases[] = {
        {{exe, tour, link}, shots, QStringLiteral("/tmp/s")},
        {{exe, link, tour}, shots, QStringLiteral("/tmp/s")},
        {{exe, tour, link}, empty, QString()}, // set but empty: the current folder
        {{exe, tour, link}, {}, std::nullopt},
        {{exe, link}, shots, std::nullopt},
        {{tour, link}, shots, std::nullopt}, // the executable's own path is not an argument
        {{exe, QStringLiteral("--uitour=1"), link}, shots, std::nullopt},
    };
    // Three rows have the same argument list and differ in their environment only, so a failure
    // among them is told apart by the expected folder, not by the printed arguments.
    for (const Case& c : cases)
        EXPECT_EQ(UITour::requestedDir(c.arguments, environmentOf(c.environment)), c.folder)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

// Without the variable the run still mutes the model and says its first line, then finishes
// without a shot, without a closing line and without asking the application to exit.
TEST_F(TourSetup, WithoutAFolderItMutesAnnouncesAndReturns) {
    makeApp();
    environment.clear();
    bool exited = false;
    TourContext tour = context();
    // The callback records the request, so a tour that did ask for an exit would show up as a
    // failed check and not end the test process.
    tour.exit = [&exited](int) {
        exited = true;
    };
    ASSERT_TRUE(
        drive(UITour::run(*model, QStringLiteral("jNQXAC9IVRw"), tour), std::chrono::seconds(1)));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("tour start")});
    EXPECT_TRUE(model->isMuted());
    EXPECT_FALSE(exited);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// Three widgets get their colours in the light appearance in different ways, and the switch to
// dark then has to treat each one differently: dimmed text, a fill copied from a palette role, and
// a colour that belongs to the view.
TEST_F(TourSetup, AppearancesAreApplicationPalettesAndNoneGivesTheOldOneBack) {
    makeApp().showMainWindow();
    QWidget* window = app->mainWindow();
    // Taken before the first set(), since this is the palette that Kind::none has to bring back at
    // the end.
    const QPalette before = QApplication::palette();
    UITourAppearance appearance;
    appearance.set(UITourAppearance::Kind::light);
    QLabel dimmed(QStringLiteral("1 video"), window);
    applyTextColor(dimmed, secondaryColor(dimmed.palette()));
    const int alpha = dimmed.palette().color(QPalette::WindowText).alpha();
    // With an opaque colour the later comparison of alpha values would prove nothing about
    // dimming, so the test stops here if the text is not translucent.
    ASSERT_LT(alpha, 255);
    QWidget panel(window);
    QPalette filled = panel.palette();
    // The panel's Window role now holds the light Base colour as an explicit value. After the
    // switch it is expected to hold the dark Base colour, so the change must reach palettes set on
    // single widgets too.
    filled.setColor(QPalette::Window, filled.color(QPalette::Base));
    panel.setPalette(filled);
    QWidget marked(window);
    QPalette red = marked.palette();
    red.setColor(QPalette::Window, QColor(0xd0, 0x20, 0x20));
    marked.setPalette(red);
    appearance.set(UITourAppearance::Kind::dark);
    settle();
    // Lightness runs from 0 to 255, so under 60 is clearly dark and over 200 clearly light,
    // whatever the exact shades are.
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 60);
    EXPECT_GT(window->palette().color(QPalette::WindowText).lightness(), 200);
    EXPECT_EQ(panel.palette().color(QPalette::Window),
              UITourAppearance::darkPalette().color(QPalette::Base))
        << "a fill taken from the palette follows it";
    EXPECT_EQ(marked.palette().color(QPalette::Window), QColor(0xd0, 0x20, 0x20))
        << "a colour of the view's own stays";
    const QColor dark = dimmed.palette().color(QPalette::WindowText);
    EXPECT_GT(dark.lightness(), 200) << "dimmed text turns light on dark";
    EXPECT_EQ(dark.alpha(), alpha) << "and stays as dim";
    appearance.set(UITourAppearance::Kind::light);
    settle();
    EXPECT_GT(window->palette().color(QPalette::Window).lightness(), 200);
    appearance.set(UITourAppearance::Kind::none);
    EXPECT_EQ(QApplication::palette(), before);
}

// The clean-up puts back only what the tour changed: a "tour" collection the
// user had keeps its own videos, an Up Next entry the user had stays.
TEST_F(TourSetup, TheTourCollectionIsPutBackAsItWas) {
    makeApp();
    // Two stored videos are needed: one that the tour uses, and one that shows whether a
    // collection's other contents survive.
    playStored(QStringLiteral("aaaaaaaaaaa"), 300);
    playStored(QStringLiteral("bbbbbbbbbbb"), 300);
    const QString toured = QStringLiteral("bbbbbbbbbbb");
    const QString other = QStringLiteral("aaaaaaaaaaa");

    {
        // With no matching collection in the library, make() creates "Tour" and queues the video.
        // As both are the tour's own doing, putBack() has to remove both.
        const UITourCollection made = UITourCollection::make(*library, toured);
        EXPECT_TRUE(made.created);
        ASSERT_TRUE(library->collection(made.id));
        EXPECT_EQ(library->collection(made.id)->name, QStringLiteral("Tour"));
        EXPECT_TRUE(library->org().upNext.contains(toured));
        made.putBack(*library, toured);
        EXPECT_FALSE(library->collection(made.id));
        EXPECT_FALSE(library->org().upNext.contains(toured));
    }
    {
        // The lower-case name is taken as a match for the tour's collection: the same id comes
        // back and created is false. Only the toured video is new in it, so putBack() leaves the
        // list as just the other video.
        const QUuid users = library->createCollection(QStringLiteral("tour"));
        library->addToCollection({other}, users);
        const UITourCollection made = UITourCollection::make(*library, toured);
        EXPECT_EQ(made.id, users);
        EXPECT_FALSE(made.created);
        made.putBack(*library, toured);
        ASSERT_TRUE(library->collection(users)) << "the user's collection stays";
        EXPECT_EQ(library->collection(users)->videos, QStringList{other});
        EXPECT_EQ(library->collection(users)->name, QStringLiteral("tour"));
        // Removed so that the next block starts with its own collection as the only match.
        library->deleteCollection(users);
    }
    {
        // Here the video is already in both the collection and Up Next before make() runs.
        // putBack() can tell this from the block above only by what make() noted, so make() has to
        // come after these additions.
        const QUuid users = library->createCollection(QStringLiteral("Tour"));
        library->addToCollection({toured}, users);
        library->addToEnd({toured});
        const UITourCollection made = UITourCollection::make(*library, toured);
        made.putBack(*library, toured);
        EXPECT_EQ(library->collection(users)->videos, QStringList{toured}) << "it was there before";
        EXPECT_TRUE(library->org().upNext.contains(toured));
    }
}

// The whole tour in the test process, in virtual time: every shot of the
// list in its order, each file a PNG of the size its line states, the
// dark pass repeating the library-to-settings shots, the narrow window,
// the last line and the exit status.
TEST_F(TourSetup, TakesEveryShotInOrderAndEnds) {
    makeApp().showMainWindow();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The start size and corner matter later: 1280 is narrower than the 1440 expected of the
    // player shots, and (40, 30) must still be the top-left corner at the end.
    window->setGeometry(40, 30, 1280, 800);
    // Under a display server the shots can be kept to be looked at.
    const QString keep = qEnvironmentVariable("ORVANE_TOUR_SHOTS");
    if (!keep.isEmpty())
        environment[QStringLiteral("ORVANE_TOUR_DIR")] = keep;
    // Read after the possible override, so that the checks look in the folder the tour really
    // writes to.
    const QString shots = environment[QStringLiteral("ORVANE_TOUR_DIR")];
    // Only "1" asks for the full-screen shots.
    environment[QStringLiteral("ORVANE_TOUR_FULLSCREEN")] = QStringLiteral("true");
    playStored(QStringLiteral("jNQXAC9IVRw"), 600);
    // Stays empty until exit is called, which keeps "never exited" distinct from exit status 0.
    std::optional<int> status;
    TourContext tour = context();
    // Kept shots are taken in real time, so that animations and posted
    // work of the views finish as in the application.
    if (!keep.isEmpty())
        tour.clock = &Clock::system();
    tour.exit = [&status](int code) {
        status = code;
    };
    ASSERT_TRUE(drive(UITour::run(*model, QStringLiteral("jNQXAC9IVRw"), tour),
                      std::chrono::seconds(900), !keep.isEmpty()));
    ASSERT_EQ(status, 0);

    // This is the order in which the shots are taken, and the number in a name does not follow it:
    // the 10- shots come before the 04- ones. The whole list is 14 names here, 17 repeated ones,
    // the same 17 in dark and 2 narrow ones, 50 in all.
    QStringList expected{QStringLiteral("01-empty"),
                         QStringLiteral("02-add-videos"),
                         QStringLiteral("02-add-page"),
                         QStringLiteral("03-search"),
                         QStringLiteral("03-loading"),
                         QStringLiteral("03-tip-prev"),
                         QStringLiteral("03-tip-book"),
                         QStringLiteral("03-tip-full"),
                         QStringLiteral("08-captions"),
                         QStringLiteral("08-bookmark-here"),
                         QStringLiteral("08-bookmark-removed"),
                         QStringLiteral("08-timeline-preview"),
                         QStringLiteral("10-save-popover"),
                         QStringLiteral("10-save-popover-window")};
    const QStringList repeated{
        QStringLiteral("10-library-home"),    QStringLiteral("10-library-upnext"),
        QStringLiteral("10-library-all"),     QStringLiteral("10-library-collection"),
        QStringLiteral("10-library-offline"), QStringLiteral("10-library-devices"),
        QStringLiteral("10-library-search"),  QStringLiteral("10-library-list"),
        QStringLiteral("04-player-chapters"), QStringLiteral("04-player-transcript"),
        QStringLiteral("04-player-notes"),    QStringLiteral("04-player-up next"),
        QStringLiteral("04-player-comments"), QStringLiteral("04-player-info"),
        QStringLiteral("05-shortcuts"),       QStringLiteral("06-settings-general"),
        QStringLiteral("06-settings-ack")};
    expected << repeated;
    for (const QString& name : repeated)
        expected << name + QStringLiteral("-dark");
    expected << QStringLiteral("07-narrow") << QStringLiteral("07-narrow-no-panel");

    const QStringList out = lines();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.first(), QStringLiteral("tour start"));
    EXPECT_EQ(out.last(), QStringLiteral("tour done: ") + shots);
    QStringList shot;
    // Leaves out the first and last lines, which were checked above, so each line in between must
    // report a shot. A "couldn't write" or "no window" line also starts with "tour: " but fails on
    // its size or its name.
    for (const QString& line : out.mid(1, out.size() - 2)) {
        ASSERT_TRUE(line.startsWith(QLatin1String("tour: "))) << line.toStdString();
        const QString rest = line.mid(6);
        // The last blank is the one before the size, because a name may hold a blank itself:
        // "04-player-up next 1440×800" splits into "04-player-up next" and "1440×800".
        const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '));
        const QString name = rest.left(blank);
        const QStringList size = rest.mid(blank + 1).split(QChar(0x00D7));
        ASSERT_EQ(size.size(), 2) << line.toStdString();
        shot << name;
        QImageReader png(QDir(shots).filePath(name + QStringLiteral(".png")), "png");
        // The line states logical pixels and the file holds device pixels, so at a ratio of 2 a
        // line saying 600×400 goes with a PNG of 1200×800. A missing file has an invalid size and
        // fails here too.
        EXPECT_EQ(png.size(), QSize(size[0].toInt(), size[1].toInt()) * window->devicePixelRatioF())
            << name.toStdString();
    }
    EXPECT_EQ(shot, expected);
    // Gives the shot's line without its "tour: " prefix, or an empty string if there is none. The
    // blank after the name keeps "07-narrow" from finding "07-narrow-no-panel", and a light shot
    // from finding its dark one.
    const auto lineOf = [&out](const QString& name) {
        for (const QString& line : out)
            if (line.startsWith(QStringLiteral("tour: ") + name + QLatin1Char(' ')))
                return line.mid(6);
        return QString();
    };
    EXPECT_EQ(lineOf(QStringLiteral("08-captions")), QStringLiteral("08-captions 1440×800"));
    EXPECT_EQ(lineOf(QStringLiteral("04-player-info")), QStringLiteral("04-player-info 1440×800"))
        << "a narrower window is widened for the panels";
    EXPECT_EQ(lineOf(QStringLiteral("07-narrow")), QStringLiteral("07-narrow 600×400"));
    // The panel is hidden where it would have room, so that shot shows the
    // hiding and not the narrow window again.
    EXPECT_EQ(lineOf(QStringLiteral("07-narrow-no-panel")),
              QStringLiteral("07-narrow-no-panel 1024×400"));
    EXPECT_TRUE(model->panelFits());
    EXPECT_EQ(window->geometry().topLeft(), QPoint(40, 30)) << "frames keep the top-left corner";
    // The layout has to read "grid" although a list shot was taken, while the settings tab stays
    // at the one shown last.
    EXPECT_EQ(defaults->get<QString>(QStringLiteral("libraryLayout"), {}), QStringLiteral("grid"));
    EXPECT_EQ(defaults->get<QString>(QStringLiteral("settingsTab"), {}), QStringLiteral("ack"));
    // Compared in lower case, as the tour's own collection must be gone under either spelling.
    for (const VideoCollection& collection : library->userCollections())
        EXPECT_NE(collection.name.toLower(), QStringLiteral("tour"));
    EXPECT_FALSE(model->showPanel());
}
