#include "Platform/Desktop/DesktopSettings.h"
#include "Tavrel/TitlebarButton.h"
#include "Tavrel/TitlebarStrip.h"
#include "Tavrel/TitlebarTitle.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

const QString allLeading = QStringLiteral("close,minimize,maximize:");

// A window with the strip at its top, as the application lays it out, with
// the window buttons where buttonLayout puts them.
struct StripWindow {
    explicit StripWindow(TitlebarSize size = TitlebarSize::large,
                         std::optional<QString> buttonLayout = allLeading) {
        settings.buttons = std::move(buttonLayout);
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

// The window buttons shown, from left to right, by their names without
// the "tavrel." prefix.
QStringList shownButtons(const StripWindow& w) {
    std::vector<TitlebarButton*> shown;
    for (const char* name : {"tavrel.close", "tavrel.minimize", "tavrel.zoom"})
        if (!button(w, name)->isHidden())
            shown.push_back(button(w, name));
    std::sort(shown.begin(), shown.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    QStringList names;
    for (const TitlebarButton* each : shown)
        names << each->objectName().mid(7);
    return names;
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

// The window buttons sit on the sides and in the order the desktop's
// layout names them; the bar begins 16 right of the leading ones (16 from
// the edge when none lead) and its host ends where the trailing ones begin.
TEST(TitlebarStrip, WindowButtonsWhereTheDesktopsLayoutPutsThem) {
    const struct {
        std::optional<QString> layout;
        QStringList leading;
        QStringList trailing;
    } cases[] = {
        {allLeading, {"close", "minimize", "zoom"}, {}},
        {QStringLiteral("appmenu:close"), {}, {"close"}},
        {QStringLiteral(":minimize,maximize,close"), {}, {"minimize", "zoom", "close"}},
        {QStringLiteral("close:maximize"), {"close"}, {"zoom"}},
        {QString(), {}, {}},
        {std::nullopt, {}, {"close"}}, // not set: GNOME's own "appmenu:close"
    };
    for (const auto& c : cases) {
        const std::string name = c.layout.value_or(QStringLiteral("<not set>")).toStdString();
        StripWindow w(TitlebarSize::large, c.layout);
        auto* title = new TitlebarTitle(QStringLiteral("Orvane"));
        w.strip->setBar(title);
        w.show();
        QTest::qWait(0);
        EXPECT_EQ(shownButtons(w), c.leading + c.trailing) << name;
        const QRect host = w.strip->barHost()->geometry();
        const auto named = [&w](const QString& shortName) {
            return button(w, ("tavrel." + shortName.toStdString()).c_str());
        };
        const double inset =
            c.leading.isEmpty() ? 16 : named(c.leading.back())->geometry().right() + 1 + 16;
        EXPECT_EQ(w.strip->metrics(), (TitlebarMetrics{52, inset, 16})) << name;
        EXPECT_EQ(title->mapTo(w.strip, QPoint(0, 0)).x(), inset) << name;
        const int hostEnd =
            c.trailing.isEmpty() ? w.strip->width() : named(c.trailing.front())->x();
        EXPECT_EQ(host.right() + 1, hostEnd) << name;
    }
}

// A change of the desktop's layout moves the buttons at once and is
// reported as new metrics.
TEST(TitlebarStrip, FollowsAChangeOfTheLayoutLive) {
    StripWindow w(TitlebarSize::large, QStringLiteral("appmenu:close"));
    w.show();
    ASSERT_EQ(shownButtons(w), QStringList{"close"});
    QSignalSpy changes(w.strip, &TitlebarStrip::metricsChanged);
    w.settings.setButtonLayout(allLeading);
    EXPECT_EQ(shownButtons(w), (QStringList{"close", "minimize", "zoom"}));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(w.strip->metrics().leadingInset, button(w, "tavrel.zoom")->geometry().right() + 17);
    EXPECT_EQ(w.strip->barHost()->geometry().right() + 1, w.strip->width());
    w.settings.setButtonLayout(QStringLiteral(":close"));
    EXPECT_EQ(shownButtons(w), QStringList{"close"});
    EXPECT_EQ(w.strip->metrics().leadingInset, 16);
    EXPECT_EQ(w.strip->barHost()->geometry().right() + 1, button(w, "tavrel.close")->x());
    w.settings.setButtonLayout(QStringLiteral(":close")); // the same again: nothing to tell
    EXPECT_EQ(changes.count(), 2);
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
    for (const QString& layout : {allLeading, QStringLiteral(":minimize,maximize,close")}) {
        StripWindow w(TitlebarSize::large, layout);
        w.show();
        w.window.showFullScreen();
        QTest::qWait(20);
        EXPECT_TRUE(shownButtons(w).isEmpty()) << layout.toStdString();
        EXPECT_EQ(w.strip->metrics(), (TitlebarMetrics{52, 16, 16})) << layout.toStdString();
        EXPECT_EQ(w.strip->barHost()->geometry().right() + 1, w.strip->width());
        w.window.showNormal();
        QTest::qWait(20);
        EXPECT_EQ(shownButtons(w).size(), 3) << layout.toStdString();
    }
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
    // Named as the desktop names them.
    EXPECT_EQ(button(w, "tavrel.close")->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(button(w, "tavrel.minimize")->toolTip(), QStringLiteral("Minimize"));
    EXPECT_EQ(button(w, "tavrel.zoom")->toolTip(), QStringLiteral("Maximize"));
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
