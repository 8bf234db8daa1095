// The window follows the desktop's colour scheme: the Settings portal on a
// bus of the test's own (a stand-in answering ReadOne and sending
// SettingChanged as the desktop's portal does), else the desktop's own
// settings.
#include "ChildProcess.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "Shell/Appearance.h"
#include "Shell/Contrast.h"
#include "Shell/MainWindow.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/SettingsWindowHost.h"
#include "ShellFixture.h"
#include "TaskOutcome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <utility>

using namespace orvane;

namespace {

class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int asked = 0;

    // Sends SettingChanged from the portal's object, as the desktop's does.
    void announce(uint value) {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        QDBusConnection(QStringLiteral("portal")).send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        ++asked;
        if (group == QLatin1String("org.freedesktop.appearance") &&
            key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(scheme));
        return QDBusVariant(QVariant::fromValue(QString()));
    }
};

class Appearances : public orvane::testing::ShellFixture {
protected:
    void TearDown() override {
        orvane::testing::ShellFixture::TearDown();
        Appearance::apply(Appearance::Kind::none);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }
    // A bus daemon of the test's own with the stand-in portal on it; the
    // application's connection to it.
    QDBusConnection busWithPortal() {
        bus = std::make_unique<fixtures::ChildProcess>(std::vector<std::string>{
            "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
        const std::optional<std::string> address = bus->readLine(std::chrono::seconds(10));
        EXPECT_TRUE(address) << "the bus daemon gave no address";
        QDBusConnection serving =
            QDBusConnection::connectToBus(QString::fromStdString(address.value_or("")),
                                          QStringLiteral("portal"));
        EXPECT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                           &portal,
                                           QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        return QDBusConnection::connectToBus(QString::fromStdString(address.value_or("")),
                                             QStringLiteral("app"));
    }
    MainWindow* openWindow() {
        makeApp().showMainWindow();
        MainWindow* window = app->mainWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    // The colour the window's content is painted in, from a picture of it.
    static QColor painted(MainWindow& window) {
        const QImage image = window.grab().toImage();
        return image.pixelColor(image.width() - 4, image.height() - 4);
    }
    // The desktop turns dark. The application subscribes to the portal's
    // signal as it starts, and the bus may deliver a signal sent in the same
    // instant before the subscription: it is sent again until it is heard.
    void switchToDark() {
        portal.announce(1);
        orvane::testing::waitUntil([this] {
            if (app->appearance().wanted() == Appearance::Kind::dark)
                return true;
            portal.announce(1);
            settle(100);
            return false;
        }, 5000);
    }
    static bool showsWindowColourOf(MainWindow& window, const QPalette& palette) {
        return window.palette().color(QPalette::Window) == palette.color(QPalette::Window);
    }

    StandInPortal portal;
    std::unique_ptr<fixtures::ChildProcess> bus;
};

} // namespace

TEST_F(Appearances, ThePortalsSchemeAtStartAndLive) {
    portal.scheme = 2; // light
    desktopBus = busWithPortal();
    ASSERT_TRUE(desktopBus->isConnected());
    MainWindow* window = openWindow();
    const QPalette light = Appearance::lightPalette();
    const QPalette dark = Appearance::darkPalette();
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return portal.asked == 1; }, 5000))
        << "the portal was not asked";
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return showsWindowColourOf(*window, light); }))
        << "the portal's light at start";
    EXPECT_EQ(portal.asked, 1);
    EXPECT_GT(painted(*window).lightness(), 160);

    switchToDark(); // the user switched the desktop to dark
    EXPECT_TRUE(orvane::testing::waitUntil(
        [&] { return app->appearance().wanted() == Appearance::Kind::dark; }, 5000))
        << "the portal's signal did not arrive";
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return showsWindowColourOf(*window, dark); }))
        << "the portal's change to dark";
    settle();
    EXPECT_LT(painted(*window).lightness(), 80) << "the window is painted dark";

    // "No preference" from the portal leaves it to the desktop's own settings.
    desktop.setColorScheme(ColorScheme::dark);
    portal.announce(0);
    settle(200);
    EXPECT_TRUE(showsWindowColourOf(*window, dark));
    desktop.setColorScheme(ColorScheme::light);
    settle();
    EXPECT_TRUE(showsWindowColourOf(*window, light));
}

TEST_F(Appearances, WithoutAPortalTheDesktopsOwnSettingsSay) {
    MainWindow* window = openWindow();
    // A desktop that states no preference (GNOME's default) gets the
    // designed light appearance, the one the screenshot tour shows, not the
    // toolkit's stock palette with its pure-blue links.
    EXPECT_EQ(app->appearance().current(), Appearance::Kind::light);
    EXPECT_EQ(QApplication::palette(), Appearance::lightPalette());
    EXPECT_EQ(window->palette().color(QPalette::Link), QColor(0x00, 0x68, 0xda));
    desktop.setColorScheme(ColorScheme::dark);
    settle();
    EXPECT_TRUE(showsWindowColourOf(*window, Appearance::darkPalette()));
    desktop.setColorScheme(ColorScheme::noPreference);
    settle();
    EXPECT_TRUE(showsWindowColourOf(*window, Appearance::lightPalette()));
    EXPECT_EQ(QApplication::palette(), Appearance::lightPalette());
}

// A control that cannot be used still reads: its text 3:1 or more on the
// window, the base and a button's face, in both appearances.
TEST(AppearancePalettes, DisabledTextStaysLegible) {
    for (const auto& [name, palette] : {std::pair{"light", Appearance::lightPalette()},
                                        std::pair{"dark", Appearance::darkPalette()}}) {
        for (const QPalette::ColorRole text :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            const QColor disabled = palette.color(QPalette::Disabled, text);
            for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base,
                                                     QPalette::Button, QPalette::AlternateBase})
                EXPECT_GE(contrastRatio(disabled, palette.color(QPalette::Active, ground)), 3.0)
                    << name << " " << disabled.name().toStdString() << " on "
                    << palette.color(QPalette::Active, ground).name().toStdString();
            EXPECT_NE(disabled, palette.color(QPalette::Active, text)) << name << ": still dimmer";
        }
    }
}

namespace {

// One screen of the application, shown in the window the fixture made.
struct Screen {
    const char* name;
    std::function<QWidget*()> show;
};

int differingPixels(const QImage& one, const QImage& other, QRect& where) {
    int count = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (one.pixel(x, y) != other.pixel(x, y)) {
                ++count;
                where |= QRect(x, y, 1, 1);
            }
    return count;
}

QImage pictureOf(QWidget& shown) {
    return shown.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether a change is still drawn as a picture over the live views; on a
// loaded machine its frames may not even have started.
bool transitionInFlight(const QWidget& shown) {
    const QWidget& top = *shown.window();
    return !top.findChildren<SnapshotTransition*>().isEmpty() ||
           !top.findChildren<PresenceTransition*>().isEmpty();
}

// A screen's picture once no transition is in flight and two grabs a moment
// apart agree: thumbnails, worker reads and deferred layouts have landed,
// however loaded the machine is.
QImage settledPictureOf(QWidget& shown) {
    QImage last;
    orvane::testing::waitUntil([&] {
        QTest::qWait(150);
        if (transitionInFlight(shown))
            return false;
        QImage now = pictureOf(shown);
        const bool same = now == last;
        last = std::move(now);
        return same;
    }, 15000);
    return last;
}

} // namespace

// After a live switch of the desktop to dark, each screen looks exactly as
// it does in a window that started dark: no colour taken from the light
// palette stays behind.
TEST_F(Appearances, ALiveSwitchToDarkLooksLikeADarkStart) {
    desktopBus = busWithPortal();
    ASSERT_TRUE(desktopBus->isConnected());
    const auto playing = [this] {
        playStored(QStringLiteral("mmmmmmmmmmm"), 600);
        model->setMode(AppMode::player);
    };
    const Screen screens[] = {
        {"player with the info panel",
         [this, &playing]() -> QWidget* {
             playing();
             model->setPanel(PlayerPanel::info);
             return app->mainWindow();
         }},
        {"player after full screen",
         [this, &playing]() -> QWidget* {
             playing();
             MainWindow* window = app->mainWindow();
             window->showFullScreen();
             settle(300);
             window->showNormal();
             return window;
         }},
        {"library home",
         [this, &playing]() -> QWidget* {
             playing();
             model->setMode(AppMode::library);
             model->setPage(LibraryPage::home());
             return app->mainWindow();
         }},
        {"devices page",
         [this]() -> QWidget* {
             model->setMode(AppMode::library);
             model->setPage(LibraryPage::of(LibraryPage::Kind::devices));
             return app->mainWindow();
         }},
        {"acknowledgements",
         [this]() -> QWidget* {
             app->settings().open();
             QWidget* settings = app->settings().window();
             if (auto* tabs = settings->findChild<QTabWidget*>(QStringLiteral("settingsTabs")))
                 tabs->setCurrentIndex(tabs->count() - 1);
             settings->resize(700, 560);
             return settings;
         }},
    };
    const QPalette dark = Appearance::darkPalette();
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // The dark start is pictured first; the switched window is then
        // awaited until it draws the same picture, so a slow worker read on a
        // loaded machine is waited for rather than raced.
        const auto shot = [&](bool startDark, const QImage& awaited) {
            // A dark start is dark before the first view is made, as the
            // desktop's own settings are read at once; the portal's answer
            // comes later, so the switch goes through it.
            desktop.setColorScheme(startDark ? ColorScheme::dark : ColorScheme::noPreference);
            portal.scheme = startDark ? 0 : 2;
            portal.asked = 0;
            MainWindow* window = openWindow();
            window->resize(1280, 800);
            QWidget* shown = screen.show();
            QImage image;
            if (startDark) {
                image = settledPictureOf(*shown);
            } else {
                EXPECT_TRUE(orvane::testing::waitUntil([&] { return portal.asked > 0; }, 5000));
                switchToDark();
                EXPECT_TRUE(orvane::testing::waitUntil(
                    [&] { return showsWindowColourOf(*window, dark); }, 5000))
                    << "the portal's change to dark";
                orvane::testing::waitUntil([&] {
                    image = pictureOf(*shown);
                    return image == awaited;
                }, 15000);
            }
            app.reset();
            settle(50);
            return image;
        };
        const QImage started = shot(true, {});
        const QImage switched = shot(false, started);
        ASSERT_EQ(switched.size(), started.size());
        QRect where;
        const int count = differingPixels(switched, started, where);
        EXPECT_EQ(count, 0) << "pixels unlike a dark start, within (" << where.x() << ", "
                            << where.y() << ") " << where.width() << " x " << where.height();
        const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (count > 0 && !folder.isEmpty()) {
            const QString stem = folder + QStringLiteral("/live-dark-") +
                                 QString::fromLatin1(screen.name).replace(u' ', u'-');
            switched.save(stem + QStringLiteral("-switched.png"));
            started.save(stem + QStringLiteral("-started.png"));
        }
    }
}

// The real window in the desktop's light and dark, for a person to look at:
// runs only when ORVANE_SCREENSHOT_DIR names a folder (under xvfb-run).
TEST_F(Appearances, ScreenshotsOfTheLightAndTheDarkWindow) {
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set";
    MainWindow* window = openWindow();
    playStored(QStringLiteral("mmmmmmmmmmm"), 600);
    model->setMode(AppMode::library);
    window->activateWindow();
    for (const auto& [scheme, name] : {std::pair{ColorScheme::light, "light"},
                                       std::pair{ColorScheme::dark, "dark"}}) {
        desktop.setColorScheme(scheme);
        settle(600);
        EXPECT_TRUE(window->screen()->grabWindow(0).save(folder + "/window-" + name + ".png"));
        model->setMode(AppMode::player);
        settle(600);
        EXPECT_TRUE(
            window->screen()->grabWindow(0).save(folder + "/window-" + name + "-player.png"));
        model->setMode(AppMode::library);
    }
}


namespace {

// The window as the display shows it, composed with the video's OpenGL
// picture: the X server's own root window, taken by ImageMagick's import
// (a grab() renders the widgets afresh and never shows what the display
// holds).
QImage rootWindow(const QString& import, const QString& file) {
    fixtures::ChildProcess shot(
        {import.toStdString(), "-window", "root", file.toStdString()});
    shot.wait();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QRect onScreen(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

} // namespace

class AppearancesOnDisplay : public Appearances {};

// With a video playing through mpv, the title bar behind the title is the
// bar's own colour, in the light and the dark appearance.
TEST_F(AppearancesOnDisplay, TheTitleBarIsOneColourBehindTheTitle) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display server (run under xvfb-run)";
    const QString import = qEnvironmentVariable("ORVANE_IMPORT");
    ASSERT_FALSE(import.isEmpty()) << "ORVANE_IMPORT names ImageMagick's import";
    fixtures::FixtureServer web{fixtures::MediaFixtures::get().dir()};
    realPlayer = true;
    MainWindow* window = openWindow();
    window->setGeometry(20, 20, 1200, 720);

    VideoMeta meta;
    meta.id = QStringLiteral("vimeo.4401");
    meta.title = QStringLiteral("A short clip from the loopback site");
    meta.channel = QStringLiteral("Loopback");
    meta.duration = 4;
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, clock.now());
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    StreamRef stream;
    stream.url = QString::fromStdString(web.url("/progressive.mp4"));
    stream.expires = clock.now().addingSeconds(3600);
    entry.stream = stream;
    library->upsert(entry);
    auto opening = model->open(meta.id);
    orvane::testing::waitForTask(std::move(opening), std::chrono::seconds(30));
    model->setMode(AppMode::player);
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return model->currentTime() > 0.5; }, 20000))
        << "mpv did not start the loopback video";
    window->activateWindow();
    settle(1500);

    const QWidget* title = window->findChild<QWidget*>(QStringLiteral("title"));
    const QWidget* strip = window->findChild<QWidget*>(QStringLiteral("tavrel.strip"));
    ASSERT_TRUE(title && strip);
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    for (const auto& [scheme, name] : {std::pair{ColorScheme::light, "light"},
                                       std::pair{ColorScheme::dark, "dark"}}) {
        SCOPED_TRACE(name);
        desktop.setColorScheme(scheme);
        settle(1000);
        const QString file = (folder.isEmpty() ? root.path() : folder) +
                             QStringLiteral("/display-") + QLatin1String(name) +
                             QStringLiteral("-video.png");
        const QImage shot = rootWindow(import, file);
        ASSERT_FALSE(shot.isNull()) << file.toStdString();
        const QRect titleRect = onScreen(*title);
        const QRect stripRect = onScreen(*strip);
        ASSERT_TRUE(shot.rect().contains(stripRect)) << "the window is on the screen";
        // A row of the strip above the title's letters, from the gap before
        // the title to the gap after it.
        const int y = stripRect.top() + 3;
        const QRgb bar = shot.pixel(titleRect.left() - 4, y);
        int unlike = 0;
        for (int x = titleRect.left() - 4; x <= titleRect.right() + 4; ++x)
            if (shot.pixel(x, y) != bar)
                ++unlike;
        EXPECT_EQ(unlike, 0) << "the bar is " << QColor(bar).name().toStdString()
                             << "; behind the title "
                             << QColor(shot.pixel(titleRect.center().x(), y)).name().toStdString()
                             << " (" << file.toStdString() << ")";
        const QColor expected = strip->palette().color(QPalette::Window).darker(106);
        EXPECT_LE(std::abs(QColor(bar).lightness() - expected.lightness()), 3)
            << QColor(bar).name().toStdString();
    }
}

// A desktop palette that draws inactive windows as active ones (many themes
// do) leaves it to the title bar to draw itself again when the window is
// activated: the title, drawn later in a bar that was not, would sit in a
// box of the other shade.
TEST_F(AppearancesOnDisplay, TheTitleBarFollowsActivationWhateverThePalette) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display server (run under xvfb-run)";
    const QString import = qEnvironmentVariable("ORVANE_IMPORT");
    ASSERT_FALSE(import.isEmpty()) << "ORVANE_IMPORT names ImageMagick's import";
    MainWindow* window = openWindow();
    window->setGeometry(20, 20, 1200, 720);
    playStored(QStringLiteral("aaaaaaaaaaa"), 600);
    model->setMode(AppMode::player);
    QPalette same = Appearance::lightPalette();
    same.setColor(QPalette::Inactive, QPalette::Highlight,
                  same.color(QPalette::Active, QPalette::Highlight));
    ASSERT_TRUE(same.isEqual(QPalette::Active, QPalette::Inactive));
    QApplication::setPalette(same);
    settle(300);

    QWidget other;
    other.setGeometry(1300, 800, 200, 120);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return !window->isActiveWindow(); }, 5000));
    settle(300);
    window->activateWindow();
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return window->isActiveWindow(); }, 5000));
    settle(300);
    // Another video: the title changes, and only it is drawn anew.
    playStored(QStringLiteral("bbbbbbbbbbb"), 600);
    settle(600);

    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    const QString file =
        (folder.isEmpty() ? root.path() : folder) + QStringLiteral("/display-activated.png");
    const QImage shot = rootWindow(import, file);
    ASSERT_FALSE(shot.isNull()) << file.toStdString();
    const QRect titleRect = onScreen(*window->findChild<QWidget*>(QStringLiteral("title")));
    const QRect stripRect = onScreen(*window->findChild<QWidget*>(QStringLiteral("tavrel.strip")));
    const int y = stripRect.top() + 3;
    const QRgb bar = shot.pixel(stripRect.left() + 4, y);
    int unlike = 0;
    for (int x = stripRect.left() + 4; x < stripRect.right() - 4; ++x)
        if (shot.pixel(x, y) != bar)
            ++unlike;
    EXPECT_EQ(unlike, 0) << "the bar is " << QColor(bar).name().toStdString() << "; behind the title "
                         << QColor(shot.pixel(titleRect.center().x(), y)).name().toStdString()
                         << " (" << file.toStdString() << ")";
    const QColor active = same.color(QPalette::Active, QPalette::Window).darker(106);
    EXPECT_LE(std::abs(QColor(bar).lightness() - active.lightness()), 2)
        << "an active window's bar: " << QColor(bar).name().toStdString();
}

#include "AppearanceTests.moc"
