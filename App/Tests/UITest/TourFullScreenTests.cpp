/*
 * Runs the tour's full-screen station on the real main window and compares the lines it prints,
 * the pictures it saves and the state it leaves in window and model. A test first makes the
 * application, since the station works on that application's model, then drives the station to its
 * end and reads its lines. An event filter plays a window system that turns the request down. Two
 * tests leave the station out and call UITour's describing helpers directly.
 */
#include "Shell/MainWindow.h"
#include "TourFixture.h"
#include "UITest/UITourFullScreen.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <QWindowStateChangeEvent>

using namespace orvane;

namespace {

class TourFullScreen : public orvane::testing::TourFixture {
protected:
    // The station is handed only the model, so the last assertion makes sure the model holds the
    // same window the tests look at.
    void show() {
        makeApp().showMainWindow();
        window = app->mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        playStored(QStringLiteral("fffffffffff"), 600);
        model->setMode(AppMode::player);
        settle();
        ASSERT_EQ(model->window(), window);
    }
    bool station() { return drive(UITour::fullScreen(context(), *model)); }
    // Under a display server the shots can be kept to be looked at.
    QString shotFolder() {
        const QString keep = qEnvironmentVariable("ORVANE_TOUR_SHOTS");
        if (!keep.isEmpty())
            environment[QStringLiteral("ORVANE_TOUR_DIR")] = keep;
        return environment[QStringLiteral("ORVANE_TOUR_DIR")];
    }
    MainWindow* window = nullptr;
};

// Turns the first request for full screen down, as a window manager may.
class RefusesFirstFullScreen : public QObject {
public:
    // The event comes after the state has changed, so isFullScreen() is already true and the old
    // state has to be put back. refused_ is set first because setWindowState() can send another
    // change through this filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange && !refused_ && widget->isFullScreen()) {
            refused_ = true;
            widget->setWindowState(static_cast<QWindowStateChangeEvent*>(event)->oldState());
        }
        return false;
    }

private:
    bool refused_ = false;
};

} // namespace

TEST_F(TourFullScreen, EntersLetsTheBarsHideAndLeavesAgain) {
    show();
    // togglePlay() would start a video that is already paused, hence the test before it.
    if (model->isPlaying())
        model->togglePlay();
    settle();
    ASSERT_FALSE(model->isPlaying()) << "the station starts a paused video";
    const QString shots = shotFolder();
    ASSERT_TRUE(station());

    const QStringList out = lines();
    // Three steps print a result and then a shot: entering, the bars hiding, leaving. A different
    // count stops the test before an index below runs past the end.
    ASSERT_EQ(out.size(), 6) << out.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(out[0].startsWith(QStringLiteral(
        "tour: full screen entered=true toolbarVisible=false chrome=true windows: MainWindow ")))
        << out[0].toStdString();
    // The number after @ is the gap between the window's bottom edge and the screen's, so 0 means
    // the window reaches the bottom.
    EXPECT_TRUE(out[0].endsWith(QStringLiteral("@0 \u03B11.0"))) << out[0].toStdString();
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("tour: 09-fullscreen-bars ")))
        << out[1].toStdString();
    EXPECT_EQ(out[2], QStringLiteral("tour: bars hid by themselves=true playing=true"));
    EXPECT_TRUE(out[3].startsWith(QStringLiteral("tour: 09-fullscreen-video ")));
    EXPECT_EQ(out[4], QStringLiteral("tour: full screen left=true toolbarVisible=true"));
    EXPECT_TRUE(out[5].startsWith(QStringLiteral("tour: 09-after-fullscreen ")));
    for (const char* shot : {"09-fullscreen-bars", "09-fullscreen-video", "09-after-fullscreen"})
        EXPECT_TRUE(QFile::exists(folderPath(QLatin1String(shot) + QStringLiteral(".png"))))
            << shot;
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(model->isFullScreen());
    EXPECT_FALSE(model->showCaptions()) << "captions as they were";
}

// The way out must not send a window that never entered into full screen.
TEST_F(TourFullScreen, AWindowThatRefusedTheFirstRequestEndsOutOfFullScreen) {
    show();
    RefusesFirstFullScreen refuse;
    window->installEventFilter(&refuse);
    ASSERT_TRUE(station());
    window->removeEventFilter(&refuse);

    const QStringList out = lines();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("tour: full screen entered=false ")))
        << out[0].toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("tour: full screen left=true toolbarVisible=true")))
        << out.join(QLatin1Char('\n')).toStdString();
    settle();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(model->isFullScreen());
}

TEST_F(TourFullScreen, WithoutAWindowNothingHappens) {
    // Only makeApp() is called, so the model has no window yet and the station has to end after
    // one line.
    makeApp();
    ASSERT_EQ(model->window(), nullptr);
    ASSERT_TRUE(station());
    EXPECT_EQ(lines(), QStringList{QStringLiteral("tour: no window for full screen")});
    EXPECT_FALSE(model->showCaptions());
}

TEST(TourWindowDescription, ShortestDecimalsKeepAFraction) {
    // The sum 0.1 + 0.2 needs 17 digits to be told from 0.3, while whole numbers still get their
    // ".0".
    const std::pair<double, const char*> cases[] = {{1.0, "1.0"},
                                                    {0.5, "0.5"},
                                                    {0.1, "0.1"},
                                                    {0.0, "0.0"},
                                                    {0.30000000000000004, "0.30000000000000004"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UITour::shortestDecimal(value), QLatin1String(text)) << text;
}

TEST_F(TourFullScreen, DescribesEachVisibleWindow) {
    show();
    window->setGeometry(10, 20, 1000, 700);
    QWidget second;
    second.setGeometry(40, 50, 300, 200);
    second.setWindowOpacity(0.5);
    second.show();
    settle();
    const QRect screen = window->screen()->geometry();
    // A window at y 20 and 700 high ends at 720, so on a screen 800 high it reads @80.
    // QRect::bottom() is one less than top plus height, hence the + 1.
    const QString expected = QStringLiteral("MainWindow 1000×700@") +
                             QString::number(screen.bottom() + 1 - 720) +
                             QStringLiteral(" \u03B11.0; QWidget 300×200@") +
                             QString::number(screen.bottom() + 1 - 250) + QStringLiteral(" \u03B1");
    EXPECT_TRUE(UITour::describeWindows().startsWith(expected))
        << UITour::describeWindows().toStdString();
}
