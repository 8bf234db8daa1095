#include "Platform/Desktop/DesktopSettings.h"
#include "Tavrel/TitlebarButton.h"
#include "Tavrel/TitlebarStrip.h"
#include "Tavrel/TitlebarTitle.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

// A window with the strip at its top, as the application lays it out.
struct StripWindow {
    explicit StripWindow(TitlebarSize size = TitlebarSize::large) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new TitlebarStrip(size, TitlebarBackground::titlebar(), true, settings, &window);
        layout->addWidget(strip);
        layout->addStretch();
        window.resize(900, 600);
    }
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    FixedDesktopSettings settings;
    QWidget window;
    TitlebarStrip* strip = nullptr;
};

TitlebarButton* button(const StripWindow& w, const char* name) {
    return w.strip->findChild<TitlebarButton*>(QString::fromLatin1(name));
}

} // namespace

TEST(TitlebarStrip, WindowButtonsLeadAndTheBarStartsSixteenRightOfZoom) {
    StripWindow w;
    w.show();
    EXPECT_EQ(w.strip->height(), 52);
    auto* close = button(w, "tavrel.close");
    auto* minimize = button(w, "tavrel.minimize");
    auto* zoom = button(w, "tavrel.zoom");
    ASSERT_TRUE(close && minimize && zoom);
    EXPECT_LT(close->x(), minimize->x());
    EXPECT_LT(minimize->x(), zoom->x());
    EXPECT_GE(zoom->width(), 36);
    EXPECT_GE(zoom->height(), 28);

    auto* title = new TitlebarTitle(QStringLiteral("Orvane"));
    w.strip->setBar(title);
    QTest::qWait(0);
    const int zoomRight = zoom->geometry().right() + 1;
    EXPECT_EQ(w.strip->metrics(), (TitlebarMetrics{52, double(zoomRight + 16), 16}));
    EXPECT_EQ(title->mapTo(w.strip, QPoint(0, 0)).x(), zoomRight + 16);
    EXPECT_EQ(TitlebarTitle::fontFor(TitlebarSize::large, title->font()).pixelSize(), 15);
    EXPECT_EQ(TitlebarTitle::fontFor(TitlebarSize::small, title->font()).weight(), QFont::DemiBold);
    EXPECT_TRUE(title->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(TitlebarStrip, ABarWiderThanTheStripIsCutOffBeforeTheTrailingPadding) {
    StripWindow w;
    auto* wide = new QLabel(QString(400, QLatin1Char('W')));
    wide->setMinimumWidth(3000);
    w.strip->setBar(wide);
    w.show();
    QWidget* host = w.strip->barHost();
    // The host ends at the strip's edge and clips its children there.
    EXPECT_EQ(host->geometry().right() + 1, w.strip->width());
    EXPECT_EQ(host->layout()->contentsMargins().right(), TitlebarStrip::trailingPadding);
    EXPECT_GE(wide->x(), 16);
}

TEST(TitlebarStrip, SmallStripShrinksAndReportsTheNewHeight) {
    StripWindow w;
    w.show();
    QSignalSpy changes(w.strip, &TitlebarStrip::metricsChanged);
    w.strip->setSize(TitlebarSize::small);
    QTest::qWait(0);
    EXPECT_EQ(w.strip->height(), 38);
    EXPECT_EQ(w.strip->metrics().height, 38);
    ASSERT_GE(changes.count(), 1);
    auto* zoom = button(w, "tavrel.zoom");
    EXPECT_EQ(zoom->height(), 22);
    EXPECT_EQ(zoom->width(), 30);
    EXPECT_EQ(TitlebarStrip::sizeFor(zoom), TitlebarSize::small);
    EXPECT_EQ(TitlebarStrip::sizeFor(&w.window), TitlebarSize::large); // outside any strip
}

TEST(TitlebarStrip, FullScreenHidesTheWindowButtonsAndKeepsTheHeight) {
    StripWindow w;
    w.show();
    w.window.showFullScreen();
    QTest::qWait(20);
    EXPECT_FALSE(button(w, "tavrel.zoom")->isVisible());
    EXPECT_EQ(w.strip->metrics(), (TitlebarMetrics{52, 16, 16}));
    w.window.showNormal();
    QTest::qWait(20);
    EXPECT_TRUE(button(w, "tavrel.zoom")->isVisible());
    EXPECT_GT(w.strip->metrics().leadingInset, 16);
}

// A double-click on an empty part of the strip does what the desktop's
// setting says, read at the moment of the click.
TEST(TitlebarStrip, DoubleClickFollowsTheDesktopSetting) {
    const struct {
        std::optional<QString> setting;
        Qt::WindowStates expected;
    } cases[] = {
        {QStringLiteral("none"), Qt::WindowNoState},
        {QStringLiteral("minimize"), Qt::WindowMinimized},
        {QStringLiteral("toggle-maximize"), Qt::WindowMaximized},
        {std::nullopt, Qt::WindowMaximized},
    };
    for (const auto& c : cases) {
        StripWindow w;
        w.show();
        w.settings.doubleClick = c.setting;
        const QPoint empty(w.strip->width() - 40, w.strip->height() / 2);
        QTest::mouseDClick(w.strip, Qt::LeftButton, {}, empty);
        QTest::qWait(20);
        EXPECT_EQ(w.window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), c.expected)
            << c.setting.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(TitlebarStrip, DoubleClickOnAControlGoesToTheControl) {
    StripWindow w;
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    auto* control = new TitlebarButton;
    control->setObjectName(QStringLiteral("barButton"));
    layout->addWidget(control);
    layout->addStretch();
    w.strip->setBar(bar);
    w.show();
    QSignalSpy clicks(control, &QToolButton::clicked);
    QTest::mouseDClick(control, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(w.window.windowState() & Qt::WindowMaximized, Qt::WindowNoState);
}

TEST(TitlebarStrip, ButtonsCloseMinimiseAndZoomTheWindow) {
    StripWindow w;
    w.show();
    QTest::mouseClick(button(w, "tavrel.zoom"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(w.window.isMaximized());
    EXPECT_EQ(button(w, "tavrel.zoom")->property("symbol").toString(),
              QStringLiteral("window-restore"));
    QTest::mouseClick(button(w, "tavrel.zoom"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(w.window.isMaximized());
    QTest::mouseClick(button(w, "tavrel.close"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(w.window.isVisible());
}

// The window buttons' glyphs are drawn in the text colour: a dark palette
// gives light glyphs, and a light one dark glyphs again.
TEST(TitlebarStrip, WindowGlyphsFollowThePalette) {
    StripWindow w;
    w.show();
    const auto glyphLightness = [&w](const char* name) {
        const QImage image = button(w, name)->icon().pixmap(QSize(32, 32)).toImage();
        int lightest = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255)
                    lightest = std::max(lightest, image.pixelColor(x, y).lightness());
        return lightest;
    };
    const QPalette original = QApplication::palette();
    QPalette dark(QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf7));
    QApplication::setPalette(dark);
    QTest::qWait(0);
    for (const char* name : {"tavrel.close", "tavrel.minimize", "tavrel.zoom"})
        EXPECT_GT(glyphLightness(name), 200) << name;
    QPalette light(QColor(0xec, 0xec, 0xec));
    light.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    QApplication::setPalette(light);
    QTest::qWait(0);
    for (const char* name : {"tavrel.close", "tavrel.minimize", "tavrel.zoom"})
        EXPECT_LT(glyphLightness(name), 60) << name;
    EXPECT_EQ(button(w, "tavrel.zoom")->property("symbol").toString(),
              QStringLiteral("window-maximize"));
    QApplication::setPalette(original);
}
