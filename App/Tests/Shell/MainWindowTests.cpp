/*
 * Exercises the main window both alone and inside a whole running app. The tests that build a
 * window directly hand it the fixture's defaults store, and two of them close one window and build
 * a second on the same store to see what was kept. The others start the app through makeApp(), act
 * on the library or the window, and read the result from the model and from the banner widget.
 * Library writes and window events finish later than the calls that cause them, so waits stand
 * between an action and its check, and their order matters.
 */
#include "Shell/MainWindow.h"
#include "ShellFixture.h"
#include "Tavrel/TitlebarStrip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QWindow>
#include <QUrl>
#include <QMenuBar>
#include <QTest>

using namespace orvane;

TEST(MainWindowGeometry, DefaultSizeWithinTheScreen) {
    // The wanted size is 1440 by 880, cut to the available area and centred in it. At 1600 by 1000
    // the margins are (1600 − 1440) / 2 = 80 and (1000 − 880) / 2 = 60. At 800 by 500 the 900 by
    // 600 minimum wins over the screen, so centring gives (800 − 900) / 2 = −50. The last case has
    // its origin at x 1920, which is added to the margin: 1920 + 240 = 2160.
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {{0, 0, 1600, 1000}, {80, 60, 1440, 880}},
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{0, 0, 800, 500}, {-50, -50, 900, 600}}, // never below the minimum
        {{1920, 0, 1920, 1080}, {2160, 100, 1440, 880}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::defaultGeometry(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

class MainWindowSeams : public orvane::testing::ShellFixture {};

TEST_F(MainWindowSeams, StripOnTopContentBelowItAndTheFrameKept) {
    FixedDesktopSettings settings;
    QRect frame;
    {
        // The first window lives in a block of its own, so it is closed and destroyed before the
        // second is built. The stored defaults are then what carries the frame from one to the
        // other.
        MainWindow window(*defaults, settings);
        EXPECT_EQ(window.objectName(), QStringLiteral("main"));
        auto* content = new QLabel(QStringLiteral("content"));
        window.setContent(content);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.content(), content);
        EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("main.placeholder")).isEmpty());
        EXPECT_EQ(window.titlebarStrip()->mapTo(&window, QPoint()).y(), 0);
        EXPECT_EQ(window.findChild<QMenuBar*>(), nullptr) << "the menus open from the strip";
        // mapTo() needs the window to be an ancestor of the widget, so this also relies on
        // setContent() having placed the label inside the window.
        EXPECT_GT(content->mapTo(&window, QPoint()).y(),
                  window.titlebarStrip()->mapTo(&window, QPoint()).y());
        // The same 900 by 600 floor that defaultGeometry() keeps on a small screen.
        EXPECT_GE(window.centralWidget()->minimumSize().width(), 900);
        EXPECT_GE(window.centralWidget()->minimumSize().height(), 600);
        EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
        window.setGeometry(30, 40, 1000, 700);
        QTest::qWait(20);
        // Read back after the wait rather than assumed to be 30, 40, 1000, 700, because a window
        // system may adjust the frame it is asked for.
        frame = window.geometry();
        window.close();
    }
    MainWindow again(*defaults, settings);
    EXPECT_EQ(again.geometry(), frame) << "the frame is kept across runs";
}

// A window that quit in full screen starts windowed, with its menus, at the
// frame it had before full screen.
TEST_F(MainWindowSeams, AFullScreenQuitStartsWindowedAtTheNormalFrame) {
    FixedDesktopSettings settings;
    QRect normal;
    {
        MainWindow window(*defaults, settings);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(30, 40, 1000, 700);
        QTest::qWait(20);
        // Taken before full screen, since geometry() afterwards gives the full-screen frame.
        normal = window.geometry();
        window.showFullScreen();
        QTest::qWait(20);
        // Without this the test could pass on a window that never left its normal state.
        ASSERT_TRUE(window.isFullScreen());
        window.close(); // stores the frame while in full screen
    }
    MainWindow again(*defaults, settings);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_FALSE(again.isFullScreen());
    EXPECT_FALSE(again.windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(again.geometry(), normal);
}

// A library file that could not be read is set aside, and the window says
// where it went rather than showing a library that looks emptied.
TEST_F(MainWindowSeams, ALibraryFileSetAsideIsSaidOnceInTheBanner) {
    const QString folder = root.filePath(QStringLiteral("Orvane"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The text is well-formed JSON with an entry that holds nothing but an id, so it is the
        // entry that cannot be read, not the syntax. The block closes the file, and so flushes it,
        // before the app starts and looks for it.
        QFile broken(folder + QStringLiteral("/library.json"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("[{\"id\": \"written by a newer version\"}]");
    }
    makeApp().showMainWindow();
    settle();
    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("library.json.bad-*")}, QDir::Files);
    // The end of the kept file's name is not known beforehand, so it is found by pattern. kept[0]
    // below needs exactly this one match.
    ASSERT_EQ(kept.size(), 1);
    const QString message = QStringLiteral("Your library file couldn't be read. It was kept as ") +
                            kept[0] + QStringLiteral(" in ") + QFileInfo(folder).absoluteFilePath() +
                            QStringLiteral(".");
    EXPECT_EQ(model->error(), message);
    QWidget* banner = app->mainWindow()->findChild<QWidget*>(QStringLiteral("errorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
}

// A write that fails is said in the banner once, with its reason, not at
// every change that fails after it.
TEST_F(MainWindowSeams, AFailedSaveIsSaidOnceInTheBanner) {
    makeApp().showMainWindow();
    settle();
    const QString folder = library->folder();
    library->upsert(LibraryEntry::create(QStringLiteral("dQw4w9WgXcQ"), {}, Date::now()));
    // The entry must exist for the later updates to change it, and its write must be finished
    // before the folder is taken away, or the two would race.
    library->waitForWrites();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // A plain file at the folder's path makes creating the folder fail whatever the user's
        // permissions are.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const auto moved = [this](double position) {
        library->update(QStringLiteral("dQw4w9WgXcQ"), true,
                        [position](LibraryEntry& e) { e.position = position; });
    };
    moved(10);
    // The write fails in the background, so the error is waited for, up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return model->error().has_value(); }, 10000));
    EXPECT_EQ(model->error(), Library::saveFailedMessage(
                                  QStringLiteral("its folder %1 can't be created").arg(folder)));
    QWidget* banner = app->mainWindow()->findChild<QWidget*>(QStringLiteral("errorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());

    model->setError(std::nullopt); // dismissed
    moved(20);
    // Finish the write first, then let its outcome reach the model; checking earlier would pass
    // without the second failure having happened.
    library->waitForWrites();
    settle();
    EXPECT_EQ(model->error(), std::nullopt) << "not again while it goes on failing";

    // With the blocking file gone the folder can be made again, and the next write that succeeds
    // must clear the stored failure.
    ASSERT_TRUE(QFile::remove(folder));
    moved(30);
    library->waitForWrites();
    settle();
    EXPECT_EQ(library->saveFailure(), std::nullopt);
    EXPECT_EQ(library->entry(QStringLiteral("dQw4w9WgXcQ"))->position, 30);
}

// A link dropped on the title strip or on a control in it is taken as one
// dropped on the window: the Add Videos sheet opens with it.
TEST_F(MainWindowSeams, LinksDroppedOnTheStripReachTheWindow) {
    makeApp().showMainWindow();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Plays a whole drag by hand and tells whether the drop was taken. It gives false when no
    // widget there takes drops or when the entry is refused.
    const auto dropAt = [window](QWidget* onto, const QString& link) {
        // Where Qt delivers a drag: the nearest widget under the point that
        // takes drops.
        const int x = onto->width() > 80 ? onto->width() - 40 : onto->width() / 2;
        const QPoint point = onto->mapTo(window, QPoint(x, onto->height() / 2));
        QWidget* target = window->childAt(point);
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        if (!target)
            target = window->acceptDrops() ? window : nullptr;
        if (!target)
            return false;
        // Both events keep just a pointer to this data. It can live on the stack because
        // sendEvent() returns after the event is handled.
        QMimeData data;
        data.setUrls({QUrl(link)});
        const QPoint local = target->mapFrom(window, point);
        QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Qt sends no drop to a widget that refused the drag on entry, so the helper stops here
        // too.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };
    const struct {
        QWidget* onto;
        QString link;
    } cases[] = {
        {window->titlebarStrip(), QStringLiteral("https://youtu.be/aaaaaaaaaaa")},
        {window->findChild<QWidget*>(QStringLiteral("primaryMenu")),
         QStringLiteral("https://youtu.be/bbbbbbbbbbb")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(dropAt(c.onto, c.link)) << c.onto->objectName().toStdString();
        settle();
        EXPECT_EQ(model->addText(), c.link);
        EXPECT_TRUE(model->showAdd());
        // Closed again so that the next case's showAdd() can come from its own drop alone.
        model->setShowAdd(false);
        settle();
    }
}

// On a display with OpenGL: the first OpenGL picture in the window (the
// video surface, when the first video plays) must not make the window
// system's window again (a flash, lost focus, a stall).
class MainWindowOnDisplay : public orvane::testing::ShellFixture {};

TEST_F(MainWindowOnDisplay, TheFirstOpenGLChildKeepsTheWindow) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display server (run under xvfb-run)";
    FixedDesktopSettings settings;
    MainWindow window(*defaults, settings);
    // Comes before show(), because the surface type has to be settled when the native window is
    // made.
    window.prepareForOpenGL();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->surfaceType(), QSurface::OpenGLSurface) << "made for OpenGL from the start";
    const WId before = window.winId();
    int recreated = 0;
    QObject::connect(handle, &QObject::destroyed, [&recreated] { ++recreated; });

    auto* picture = new QOpenGLWidget;
    picture->setMinimumSize(320, 180);
    window.setContent(picture);
    QTest::qWait(200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowHandle(), handle);
    // A QWindow can be given a new native window while it stays the same object, so the id is
    // compared as well as the pointer.
    EXPECT_EQ(window.winId(), before);
    EXPECT_EQ(recreated, 0);
}
