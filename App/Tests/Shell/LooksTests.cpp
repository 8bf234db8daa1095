// Dimmed text and check boxes stay legible when the application palette
// changes: a dimmed label takes its level of the new text colour, and a
// check box keeps an outline that stands out from a dark window.
#include "ContentFixture.h"
#include "Shell/ElidedLabel.h"
#include "Shell/OrvaneStyle.h"
#include "Shell/TextStyles.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

QPalette paletteWith(const QColor& window, const QColor& text) {
    QPalette palette(window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, window.lighter(115));
    return palette;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The lightest pixel the widget draws: dimmed light text on a dark window
// is much lighter than the window, dark text is not.
int lightestDrawn(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    return lightest;
}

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
    struct Level {
        QWidget* widget;
        TextLevel level;
        double alpha;
    };
    const Level levels[] = {{count, TextLevel::secondary, 0.55},
                            {caption, TextLevel::tertiary, 0.35}};
    for (const Level& l : levels)
        applyTextLevel(*l.widget, l.level);
    host(page, {400, 120});

    for (const QPalette* palette : {&dark, &light, &dark}) {
        QApplication::setPalette(*palette);
        settle();
        const QColor text = palette->color(QPalette::WindowText);
        for (const Level& l : levels) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
                    EXPECT_EQ(l.widget->palette().color(group, role), withAlpha(text, l.alpha))
                        << l.widget->metaObject()->className() << " group " << group << " role "
                        << role;
        }
    }
    // Drawn, too: light ink on the dark window.
    EXPECT_GT(lightestDrawn(*count), 110);
    EXPECT_GT(lightestDrawn(*caption), 80);
}

TEST_F(LooksTest, DimmedTextFollowsItsParentsOwnTextColour) {
    QApplication::setPalette(dark);
    QWidget overVideo;
    auto* remaining = new QLabel(QStringLiteral("-4:12"), &overVideo);
    applyTextLevel(*remaining, TextLevel::secondary);
    overVideo.setPalette(paletteWith(Qt::black, Qt::white));
    EXPECT_EQ(remaining->palette().color(QPalette::WindowText), withAlpha(Qt::white, 0.55));

    // A new parent lends its colour as well.
    QWidget lightPanel;
    lightPanel.setPalette(light);
    remaining->setParent(&lightPanel);
    EXPECT_EQ(remaining->palette().color(QPalette::WindowText),
              withAlpha(QColor(0x1d, 0x1d, 0x1f), 0.55));
}

TEST_F(LooksTest, AFixedColourReplacesTheLevelForGood) {
    QApplication::setPalette(light);
    QWidget row;
    auto* detail = new QLabel(QStringLiteral("Over the limit"), &row);
    applyTextLevel(*detail, TextLevel::quaternary);
    const QColor orange(0xff, 0x95, 0x00);
    applyTextColor(*detail, orange);
    QApplication::setPalette(dark);
    settle();
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), orange);
    applyTextLevel(*detail, TextLevel::secondary);
    EXPECT_EQ(detail->palette().color(QPalette::WindowText),
              withAlpha(QColor(0xf2, 0xf2, 0xf7), 0.55));
}

// The outline's colour where the style draws it: the indicator's top edge,
// half way along.
QColor indicatorEdge(QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator =
        box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QImage image = box.grab().toImage();
    return image.pixelColor(indicator.center().x(), indicator.top());
}

TEST_F(LooksTest, AnUncheckedBoxIsOutlinedOnADarkWindow) {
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
        EXPECT_GE(std::abs(edge.lightness() - window.lightness()), 45)
            << "edge " << edge.name().toStdString() << " on " << window.name().toStdString();
    }
}

} // namespace
