// The window follows the desktop's colour scheme: the Settings portal on a
// bus of the test's own (a stand-in answering ReadOne and sending
// SettingChanged as the desktop's portal does), else the desktop's own
// settings.
#include "ChildProcess.h"
#include "Shell/Appearance.h"
#include "Shell/MainWindow.h"
#include "ShellFixture.h"
#include "TaskOutcome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QScreen>
#include <QTest>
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
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return showsWindowColourOf(*window, light); }))
        << "the portal's light at start";
    EXPECT_EQ(portal.asked, 1);
    EXPECT_GT(painted(*window).lightness(), 160);

    portal.announce(1); // the user switched the desktop to dark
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
    const QColor before = window->palette().color(QPalette::Window);
    EXPECT_EQ(app->appearance().current(), Appearance::Kind::none) << "nothing said, nothing done";
    desktop.setColorScheme(ColorScheme::dark);
    settle();
    EXPECT_TRUE(showsWindowColourOf(*window, Appearance::darkPalette()));
    desktop.setColorScheme(ColorScheme::noPreference);
    settle();
    EXPECT_EQ(window->palette().color(QPalette::Window), before);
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

#include "AppearanceTests.moc"
