#include "Platform/Desktop/DesktopSettings.h"
#include "Tavrel/DoubleClickAction.h"
#include "Tavrel/Tavrel.h"
#include "Tavrel/TitlebarButtonStyle.h"
#include "Tavrel/TitlebarMetrics.h"
#include "Tavrel/TitlebarSize.h"
#include "Tavrel/WindowButtonLayout.h"
#include "Tavrel/WindowConfigurator.h"

#include <QPoint>
#include <QSize>
#include <gtest/gtest.h>

using namespace orvane;

TEST(TitlebarVocabulary, SizesVersionAndMetricsEquality) {
    EXPECT_STREQ(Tavrel::version, "0.1.5");
    EXPECT_EQ(titlebarSize::fromRawValue(QStringLiteral("small")), TitlebarSize::small);
    EXPECT_EQ(titlebarSize::fromRawValue(QStringLiteral("large")), TitlebarSize::large);
    EXPECT_EQ(titlebarSize::fromRawValue(QStringLiteral("medium")), std::nullopt);
    EXPECT_EQ(titlebarSize::rawValue(TitlebarSize::small), QStringLiteral("small"));
    EXPECT_EQ(titlebarSize::allCases[0], TitlebarSize::small);
    EXPECT_EQ(titlebarSize::stripHeight(TitlebarSize::large), 52);
    EXPECT_EQ(titlebarSize::stripHeight(TitlebarSize::small), 38);
    EXPECT_NE((TitlebarMetrics{52, 128, 16}), (TitlebarMetrics{52, 128, 0}));
    EXPECT_EQ(TitlebarMetrics{}, (TitlebarMetrics{0, 16, 0}));
}

TEST(TitlebarMetrics, MeasureTable) {
    struct Case {
        const char* name;
        TitlebarMetrics::Input input;
        double windowedHeightBefore;
        TitlebarMetrics expected;
        double windowedHeightAfter;
        double hostWidth;
    } cases[] = {
        {"windowed: 16 right of the leading buttons",
         {52, false, 112, 112, 1440, std::nullopt},
         0,
         {52, 128, 16},
         52,
         1328},
        {"no leading buttons",
         {52, false, std::nullopt, 0, 900, std::nullopt},
         0,
         {52, 16, 16},
         52,
         900},
        {"trailing buttons end the host",
         {52, false, std::nullopt, 0, 900, 860},
         0,
         {52, 16, 16},
         52,
         860},
        {"buttons on both sides", {52, false, 44, 44, 900, 824}, 0, {52, 60, 16}, 52, 780},
        {"full screen keeps the windowed height, ignores the buttons",
         {60, true, 112, 0, 1600, 1560},
         52,
         {52, 16, 16},
         52,
         1600},
        {"full screen before any windowed measurement",
         {60, true, 112, 0, 1600, std::nullopt},
         0,
         {60, 16, 16},
         0,
         1600},
        {"host beyond the inset: padding never negative",
         {38, false, 50, 80, 900, std::nullopt},
         52,
         {38, 66, 0},
         38,
         820},
        {"host in no window starts at the inset",
         {38, false, 50, std::nullopt, 900, std::nullopt},
         0,
         {38, 66, 0},
         38,
         834},
        {"host wider than the window",
         {52, false, 112, 1000, 900, std::nullopt},
         0,
         {52, 128, 0},
         52,
         0},
    };
    for (const auto& c : cases) {
        const auto measured = TitlebarMetrics::measure(c.input, c.windowedHeightBefore);
        EXPECT_EQ(measured.metrics, c.expected) << c.name;
        EXPECT_EQ(measured.windowedHeight, c.windowedHeightAfter) << c.name;
        EXPECT_EQ(measured.hostWidth, c.hostWidth) << c.name;
    }
}

TEST(DoubleClickAction, DefaultsTable) {
    const struct {
        std::optional<QString> value;
        bool legacyMinimize;
        DoubleClickAction expected;
    } cases[] = {
        {std::nullopt, false, DoubleClickAction::zoom},
        {std::nullopt, true, DoubleClickAction::minimize},
        {QStringLiteral("Minimize"), false, DoubleClickAction::minimize},
        {QStringLiteral("None"), true, DoubleClickAction::none},
        {QStringLiteral("Maximize"), true, DoubleClickAction::zoom},
        {QStringLiteral("Fill"), true, DoubleClickAction::zoom},
        {QStringLiteral("minimize"), false, DoubleClickAction::zoom}, // case matters
        {QStringLiteral("minimize"), true, DoubleClickAction::minimize},
        {QStringLiteral("toggle-shade"), false, DoubleClickAction::zoom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doubleClickAction::fromDefaults(c.value, c.legacyMinimize), c.expected)
            << c.value.value_or(QStringLiteral("<none>")).toStdString() << " " << c.legacyMinimize;
}

TEST(DoubleClickAction, FollowsTheDesktopsSetting) {
    const struct {
        std::optional<QString> gnome;
        DoubleClickAction expected;
    } cases[] = {
        {QStringLiteral("toggle-maximize"), DoubleClickAction::zoom},
        {QStringLiteral("minimize"), DoubleClickAction::minimize},
        {QStringLiteral("none"), DoubleClickAction::none},
        {QStringLiteral("menu"), DoubleClickAction::zoom},
        {std::nullopt, DoubleClickAction::zoom},
    };
    for (const auto& c : cases) {
        FixedDesktopSettings settings;
        settings.doubleClick = c.gnome;
        EXPECT_EQ(doubleClickAction::current(settings), c.expected)
            << c.gnome.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(TitlebarButtonStyle, SizesAndHighlights) {
    EXPECT_EQ(TitlebarButtonStyle::minimumOuterSize(TitlebarSize::large), QSize(36, 28));
    EXPECT_EQ(TitlebarButtonStyle::minimumOuterSize(TitlebarSize::small), QSize(30, 22));
    EXPECT_EQ(TitlebarButtonStyle::iconSize(TitlebarSize::large), 16);
    EXPECT_EQ(TitlebarButtonStyle::iconSize(TitlebarSize::small), 14);
    // enabled, pressed, hovering
    EXPECT_EQ(TitlebarButtonStyle::highlightOpacity(false, true, true), 0);
    EXPECT_EQ(TitlebarButtonStyle::highlightOpacity(true, true, false), 0.16);
    EXPECT_EQ(TitlebarButtonStyle::highlightOpacity(true, false, true), 0.08);
    EXPECT_EQ(TitlebarButtonStyle::highlightOpacity(true, false, false), 0);
    EXPECT_EQ(TitlebarButtonStyle::iconOpacity(false), 0.5);
}

TEST(WindowConfigurator, EdgesTable) {
    const QSize size(900, 600);
    const struct {
        QPoint point;
        Qt::Edges expected;
    } cases[] = {
        {{450, 300}, {}},
        {{0, 300}, Qt::LeftEdge},
        {{899, 300}, Qt::RightEdge},
        {{450, 2}, Qt::TopEdge},
        {{450, 595}, Qt::BottomEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{898, 598}, Qt::RightEdge | Qt::BottomEdge},
        {{6, 6}, {}},
        {{-1, 300}, {}},
        {{900, 300}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowConfigurator::edgesAt(size, c.point), c.expected)
            << c.point.x() << "," << c.point.y();
}

TEST(WindowButtonLayout, ReadsGnomesButtonLayoutText) {
    using B = WindowButton;
    const struct {
        std::optional<QString> text;
        WindowButtonLayout expected;
    } cases[] = {
        {QStringLiteral("close,minimize,maximize:"), {{B::close, B::minimize, B::maximize}, {}}},
        {QStringLiteral("appmenu:close"), {{}, {B::close}}},
        {QStringLiteral(":minimize,maximize,close"), {{}, {B::minimize, B::maximize, B::close}}},
        {QStringLiteral("icon:minimize,spacer,maximize,close"),
         {{}, {B::minimize, B::maximize, B::close}}},
        {QStringLiteral("close,maximize"), {{B::close, B::maximize}, {}}},     // no colon: all lead
        {QStringLiteral("close:close,minimize"), {{B::close}, {B::minimize}}}, // first place kept
        {QStringLiteral(" close , minimize :"), {{B::close, B::minimize}, {}}},
        {QStringLiteral("Close:"), {{}, {}}}, // names are exact
        {QString(), {{}, {}}},
        {std::nullopt, {{}, {B::close}}}, // not set: GNOME's own default
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowButtonLayout::fromText(c.text), c.expected)
            << c.text.value_or(QStringLiteral("<not set>")).toStdString();
}
