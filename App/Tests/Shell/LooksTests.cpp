// Dimmed text and check boxes stay legible when the application palette
// changes: a dimmed label takes its level of the new text colour, and a
// check box keeps an outline that stands out from a dark window.
#include "ContentFixture.h"
#include "Shell/BreakableLabel.h"
#include "Shell/Contrast.h"
#include "Shell/Counted.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Appearance.h"
#include "Shell/OrvaneStyle.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Builds a palette from one window colour, then sets the text roles in every colour group. The
// base is the window at 115 percent: 30 becomes about 34 in the dark palette, while 236 would pass
// 255 and ends up white in the light one.
QPalette paletteWith(const QColor& window, const QColor& text) {
    QPalette palette(window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, window.lighter(115));
    return palette;
}

// The lightest pixel the widget draws: dimmed light text on a dark window
// is much lighter than the window, dark text is not.
int lightestDrawn(QWidget& widget) {
    // Renders the widget off screen and takes the HSL lightness, 0 to 255, of its lightest pixel.
    // An empty image gives 0 and so fails a lower bound.
    const QImage image = widget.grab().toImage();
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    return lightest;
}

// Holds a light and a dark palette to switch between. The application palette is shared by the
// whole process, so the one in force is copied while the fixture is built and put back in
// TearDown, also after a failed ASSERT.
class LooksTest : public ContentFixture {
protected:
    void TearDown() override { QApplication::setPalette(original); }
    const QPalette original = QApplication::palette();
    const QPalette light = paletteWith(QColor(0xec, 0xec, 0xec), QColor(0x1d, 0x1d, 0x1f));
    const QPalette dark = paletteWith(QColor(0x1e, 0x1e, 0x1e), QColor(0xf2, 0xf2, 0xf7));
};

TEST_F(LooksTest, DimmedTextFollowsEachNewPalette) {
    QApplication::setPalette(light);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* count = new ElidedLabel(&page);
    count->setText(QStringLiteral("12 videos"));
    auto* caption = new QLabel(QStringLiteral("When this video ends, the next one starts."), &page);
    caption->setWordWrap(true);
    layout->addWidget(count);
    layout->addWidget(caption);
    // The alpha is a lower bound, not the exact value: a level may be drawn stronger than this
    // where contrast asks for it.
    struct Level {
        QWidget* widget;
        TextLevel level;
        double alpha;
    };
    const Level levels[] = {{count, TextLevel::secondary, 0.55},
                            {caption, TextLevel::tertiary, 0.35}};
    // The levels are applied once, under the light palette. The loop below does not apply them
    // again, so the labels have to follow each change by themselves.
    for (const Level& l : levels)
        applyTextLevel(*l.widget, l.level);
    host(page, {400, 120});

    // Goes from light to dark, back and to dark again, so both directions are covered and the dark
    // palette is left in force for the drawn check at the end.
    for (const QPalette* palette : {&dark, &light, &dark}) {
        QApplication::setPalette(*palette);
        settle();
        const QColor text = palette->color(QPalette::WindowText);
        for (const Level& l : levels) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
                    EXPECT_EQ(l.widget->palette().color(group, role),
                              textLevelColor(*palette, l.level))
                        << l.widget->metaObject()->className() << " group " << group << " role "
                        << role;
            const QColor dimmed = l.widget->palette().color(QPalette::WindowText);
            // rgb() leaves the alpha out, so this says that a level dims by transparency alone and
            // keeps the hue of the text. The 0.001 below allows for the rounding of the stored
            // alpha.
            EXPECT_EQ(dimmed.rgb(), text.rgb());
            EXPECT_GE(dimmed.alphaF(), l.alpha - 0.001) << "never fainter than its level";
        }
    }
    // Drawn, too: light ink on the dark window.
    EXPECT_GT(lightestDrawn(*count), 110);
    // At alpha 0.35 the light text, lightness about 244, over the window's 30 gives about 105. The
    // bound of 80 leaves room for smoothed glyph edges, while text kept from the light palette
    // would stay near 30.
    EXPECT_GT(lightestDrawn(*caption), 80);
}

TEST_F(LooksTest, DimmedTextFollowsItsParentsOwnTextColour) {
    QApplication::setPalette(dark);
    QWidget overVideo;
    auto* remaining = new QLabel(QStringLiteral("-4:12"), &overVideo);
    applyTextLevel(*remaining, TextLevel::secondary);
    // Set after the level was applied, so the label has to notice the change of its parent's
    // palette; reading it then would not be enough.
    overVideo.setPalette(paletteWith(Qt::black, Qt::white));
    EXPECT_EQ(remaining->palette().color(QPalette::WindowText),
              secondaryColor(overVideo.palette()));
    EXPECT_EQ(remaining->palette().color(QPalette::WindowText).rgb(), QColor(Qt::white).rgb());

    // A new parent lends its colour as well.
    QWidget lightPanel;
    // The panel has its palette before the label moves in, so the new colour can come from the
    // change of parent alone. Nothing settles in between: the label must be right as soon as
    // setParent() returns.
    lightPanel.setPalette(light);
    remaining->setParent(&lightPanel);
    EXPECT_EQ(remaining->palette().color(QPalette::WindowText), secondaryColor(light));
}

TEST_F(LooksTest, AFixedColourReplacesTheLevelForGood) {
    QApplication::setPalette(light);
    QWidget row;
    auto* detail = new QLabel(QStringLiteral("Over the limit"), &row);
    applyTextLevel(*detail, TextLevel::quaternary);
    const QColor orange(0xff, 0x95, 0x00);
    // A fixed colour ends the following of the palette, so the switch to dark must leave the
    // orange alone. A level applied later takes over again, as the last check shows.
    applyTextColor(*detail, orange);
    QApplication::setPalette(dark);
    settle();
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), orange);
    applyTextLevel(*detail, TextLevel::secondary);
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), secondaryColor(row.palette()));
}

// The ratio is that of the two luminances, each with 0.05 added: black on white is 1.05 / 0.05 =
// 21. A translucent foreground is laid over the background first, so black at alpha 128 on white
// becomes a grey of about 127 with luminance 0.21, and 1.05 / 0.26 gives 4.0.
TEST(Contrast, RatiosOfKnownPairs) {
    const struct {
        QColor foreground;
        QColor background;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0, 0, 0, 0), QColor(0x33, 0x66, 0x99), 1.0}, // clear: the background itself
        {QColor(0, 0, 0, 128), Qt::white, 4.0},              // laid over it: a mid grey
    };
    for (const auto& c : cases)
        EXPECT_NEAR(contrastRatio(c.foreground, c.background), c.ratio, 0.02)
            << c.foreground.name(QColor::HexArgb).toStdString() << " on "
            << c.background.name().toStdString();
}

// The dimmed levels of text read on every background text is drawn on, in
// both schemes; the faintest level, a fill, stays as faint as drawn.
TEST_F(LooksTest, DimmedTextReadsOnTheWindowAndTheRowsOfBothSchemes) {
    // The colours are computed straight from the palettes, without a widget. paletteWith() does
    // not set AlternateBase, so that ground is the one QPalette derives by itself.
    for (const QPalette* palette : {&light, &dark}) {
        for (TextLevel level : {TextLevel::secondary, TextLevel::tertiary}) {
            const QColor text = textLevelColor(*palette, level);
            for (QPalette::ColorRole under :
                 {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
                EXPECT_GE(contrastRatio(text, palette->color(under)), textContrast)
                    << "level " << static_cast<int>(level) << " on role " << under << " of "
                    << palette->color(QPalette::Window).name().toStdString();
        }
        EXPECT_NEAR(quaternaryColor(*palette).alphaF(), 0.1, 0.01);
    }
}

// The outline's colour where the style draws it: the indicator's top edge,
// half way along.
QColor indicatorEdge(QCheckBox& box) {
    // The option takes the box's state and size, so the style returns the indicator's place for
    // this very box. The rectangle is in the box's coordinates, which match the pixels of the
    // grabbed image at a device pixel ratio of 1.
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator =
        box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QImage image = box.grab().toImage();
    return image.pixelColor(indicator.center().x(), indicator.top());
}

TEST_F(LooksTest, AnUncheckedBoxIsOutlinedOnADarkWindow) {
    // setStyle() does not take ownership, so the style is declared ahead of the widgets and
    // outlives them.
    OrvaneStyle style;
    for (const QPalette* palette : {&dark, &light}) {
        QApplication::setPalette(*palette);
        QWidget form;
        form.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&form);
        auto* box = new QCheckBox(QStringLiteral("Use the fallback"), &form);
        box->setStyle(&style);
        layout->addWidget(box);
        form.resize(300, 60);
        form.show();
        settle();
        const QColor window = palette->color(QPalette::Window);
        const QColor edge = indicatorEdge(*box);
        // On the dark window, lightness 30, the edge must reach at least 75; on the light one,
        // 236, it must be 191 or darker. The absolute difference lets one check serve both.
        EXPECT_GE(std::abs(edge.lightness() - window.lightness()), 45)
            << "edge " << edge.name().toStdString() << " on " << window.name().toStdString();
    }
}

// The blank columns between a push button's symbol and its title: the
// first run of columns without ink after the first one with ink, ink being
// a pixel that stands 2:1 off the button's face beside it.
int gapAfterSymbol(QPushButton& button) {
    const QImage image = button.grab().toImage();
    const int inset = 3; // inside the button's frame
    // One flag per column, set as soon as any row has ink there. The columns within the inset stay
    // false, so the frame is not taken for the symbol.
    std::vector<bool> inked(static_cast<std::size_t>(image.width()), false);
    for (int y = inset; y < image.height() - inset; ++y) {
        // The face is sampled anew in each row, from the right end inside the frame, so a face
        // shaded from top to bottom does not count as ink. This needs a title that leaves that
        // column free.
        const QColor face = image.pixelColor(image.width() - inset - 1, y);
        for (int x = inset; x < image.width() - inset; ++x)
            if (contrastRatio(image.pixelColor(x, y), face) >= 2)
                inked[static_cast<std::size_t>(x)] = true;
    }
    // With ink in columns 10 to 21 and again from 28, first is 10, blank is 22 and the result is
    // 28 - 22 = 6. A symbol with an empty column inside it would be measured there instead. With
    // no ink at all the three searches stop at the end and give 0.
    const auto first = std::find(inked.begin(), inked.end(), true);
    const auto blank = std::find(first, inked.end(), false);
    return static_cast<int>(std::find(blank, inked.end(), true) - blank);
}

TEST_F(LooksTest, APushButtonsSymbolStandsClearOfItsTitle) {
    OrvaneStyle style;
    for (const QPalette* palette : {&light, &dark}) {
        QApplication::setPalette(*palette);
        for (const char* symbol : {"arrow.clockwise", "play.fill", "arrow.down.circle"}) {
            QWidget form;
            form.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&form);
            auto* button = new QPushButton(QStringLiteral("Check Now"), &form);
            button->setStyle(&style);
            setSymbol(*button, QLatin1String(symbol));
            // Aligned left, the button keeps the width it asks for instead of being stretched over
            // the form, so the gap and the width checked below are its own.
            layout->addWidget(button, 0, Qt::AlignLeft);
            form.show();
            settle();
            // One column less is accepted, since a smoothed edge of the symbol or the title may
            // reach into the gap.
            EXPECT_GE(gapAfterSymbol(*button), OrvaneStyle::iconTextGap - 1) << symbol;
            EXPECT_GE(button->width(), button->sizeHint().width()) << symbol;
        }
    }
}

} // namespace

// Scroll bars as the rest of the window draws them: no arrow buttons, the
// whole bar a track for the thumb, a thumb that can be found on the window
// and the base of both schemes, and no bar where the content fits.
TEST_F(LooksTest, ScrollBarsAreAThumbInATrackAndOnlyWhereThereIsMore) {
    OrvaneStyle style;
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    // The content is the range plus one page, 900 + 100 = 1000. The thumb is then 400 * 100 / 1000
    // = 40 px high and has 360 px to travel, so value 450 of 900 puts its top at 180.
    bar.setRange(0, 900);
    bar.setPageStep(100);
    bar.resize(OrvaneStyle::scrollBarExtent, 400);
    // The option is filled by hand because the bar's own initStyleOption() is protected. The
    // position of 450 exists in the option alone; the bar itself is not moved.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.sliderPosition = 450;
    option.sliderValue = 450;
    option.rect = bar.rect();
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
    EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar),
              bar.rect());
    const QRect thumb =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_EQ(thumb.height(), 40) << "a tenth of the bar for a tenth of the content";
    EXPECT_EQ(thumb.top(), 180) << "halfway";
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, thumb.center(), &bar),
              QStyle::SC_ScrollBarSlider);
    // The thumb covers y 180 to 219, so a point at 2 lies on the track before it and one at 398 on
    // the track after it. With no arrow buttons, even the ends of the bar must page.
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 2), &bar),
              QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 398), &bar),
              QStyle::SC_ScrollBarAddPage);
    for (const QPalette& palette : {Appearance::lightPalette(), Appearance::darkPalette()})
        for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base})
            EXPECT_GE(contrastRatio(OrvaneStyle::scrollThumb(palette, false), palette.color(ground)),
                      controlContrast);

    QScrollArea area;
    area.setStyle(&style);
    // A style set on a widget is not handed down to its children, so the scroll bar needs it as
    // well.
    area.verticalScrollBar()->setStyle(&style);
    auto* content = new QWidget;
    content->setMinimumHeight(200);
    area.setWidget(content);
    // The area stretches the content to its viewport, so the content's minimum height alone
    // decides about the bar: 200 fits into 400, while 1200 does not.
    area.setWidgetResizable(true);
    area.resize(300, 400);
    area.show();
    settle();
    EXPECT_FALSE(area.verticalScrollBar()->isVisible()) << "the content fits";
    content->setMinimumHeight(1200);
    settle();
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_EQ(area.verticalScrollBar()->width(), OrvaneStyle::scrollBarExtent);
}

// A run may be 16 characters long before it gets a break: 34 equals signs are split after 16 and
// after 32, and exactly 16 stay whole. The break comes in front of the next character, so none is
// added at the end of a full run.
TEST(BreakableText, LongRunsGetSoftBreaksAndCopiesLoseThem) {
    const QString soft{QChar(softBreak)};
    const QString sixteen(16, u'=');
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Plain words stay as they are"),
         QStringLiteral("Plain words stay as they are")},
        {sixteen, sixteen},
        {sixteen + sixteen + QStringLiteral("=="),
         sixteen + soft + sixteen + soft + QStringLiteral("==")},
        // A slash or a blank breaks by itself and starts a new run.
        {QStringLiteral("https://example.com/") + sixteen,
         QStringLiteral("https://example.com/") + sixteen},
        // A letter with its combining mark stays whole.
        {sixteen + QStringLiteral("e\u0301"), sixteen + soft + QStringLiteral("e\u0301")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(breakableText(c.text), c.shown) << c.text.toStdString();
        // Taking the breaks out must give the text back exactly, so that copied text holds no
        // invisible characters. This works for inputs that contain no soft break of their own, as
        // here.
        EXPECT_EQ(withoutSoftBreaks(breakableText(c.text)), c.text);
    }
}

// The singular goes with exactly 1. Zero takes the plural, and so does 21, which shows that the
// whole number counts and not its last digit.
TEST(Counted, TheNounFollowsTheCount) {
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{0, "0 chapters"}, {1, "1 chapter"}, {2, "2 chapters"}, {21, "21 chapters"}};
    for (const auto& c : cases)
        EXPECT_EQ(counted(c.count, QStringLiteral("chapter"), QStringLiteral("chapters")),
                  QString::fromUtf8(c.text));
}
