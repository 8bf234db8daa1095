// Symbolic icons follow the palette: drawn in its text colour when they are
// drawn, in a button as in a label, and again after the palette changed.
#include "ContentFixture.h"
#include "Shell/SymbolIconEngine.h"
#include "Shell/Symbols.h"

#include <QLabel>
#include <QToolButton>
#include <cstdlib>

using namespace orvane;
using namespace orvane::testing;

namespace {

QPalette paletteWithText(const QColor& window, const QColor& text, const QColor& disabled) {
    QPalette palette(window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    return palette;
}

// The colour of the pixmap's drawn pixels, none when it has none.
std::optional<QColor> inkOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 200)
                continue;
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return QColor(static_cast<int>(red / count), static_cast<int>(green / count),
                  static_cast<int>(blue / count));
}

// Equal but for the rounding of edge pixels.
bool near(const std::optional<QColor>& ink, const QColor& expected) {
    return ink && std::abs(ink->red() - expected.red()) <= 2 &&
           std::abs(ink->green() - expected.green()) <= 2 &&
           std::abs(ink->blue() - expected.blue()) <= 2;
}

class SymbolTest : public ContentFixture {
protected:
    void TearDown() override { QApplication::setPalette(original); }
    const QPalette original = QApplication::palette();
    const QPalette light = paletteWithText(QColor(0xec, 0xec, 0xec), QColor(0x1d, 0x1d, 0x1f),
                                           QColor(0xa8, 0xa8, 0xad));
    const QPalette dark = paletteWithText(QColor(0x1e, 0x1e, 0x1e), QColor(0xf2, 0xf2, 0xf7),
                                          QColor(0x63, 0x63, 0x66));
};

TEST_F(SymbolTest, SymbolicIconsTakeThePalettesTextColourPerMode) {
    const QIcon plus = symbolIcon(QStringLiteral("plus"));
    ASSERT_FALSE(plus.isNull());
    struct Case {
        const QPalette* palette;
        QIcon::Mode mode;
        QColor ink;
    };
    const Case cases[] = {
        {&light, QIcon::Normal, QColor(0x1d, 0x1d, 0x1f)},
        {&dark, QIcon::Normal, QColor(0xf2, 0xf2, 0xf7)},
        {&dark, QIcon::Active, QColor(0xf2, 0xf2, 0xf7)},
        {&dark, QIcon::Disabled, QColor(0x63, 0x63, 0x66)},
        {&light, QIcon::Disabled, QColor(0xa8, 0xa8, 0xad)},
    };
    for (const Case& c : cases) {
        QApplication::setPalette(*c.palette);
        const std::optional<QColor> ink = inkOf(plus.pixmap(QSize(32, 32), c.mode));
        ASSERT_TRUE(ink) << c.mode;
        EXPECT_TRUE(near(ink, c.ink)) << c.mode << " " << ink->name().toStdString();
    }
}

TEST_F(SymbolTest, ButtonsAndLabelsShowTheirSymbolInTheCurrentPalette) {
    QApplication::setPalette(light);
    QWidget parent;
    auto* button = new QToolButton(&parent);
    button->setIconSize(QSize(18, 18));
    setSymbol(*button, QStringLiteral("sidebar.right"));
    auto* label = new QLabel(&parent);
    setSymbol(*label, QStringLiteral("magnifyingglass"), 14);
    EXPECT_EQ(label->property(symbolProperty).toString(), QStringLiteral("magnifyingglass"));
    // A label not yet shown holds room for its symbol, which is drawn
    // before the label first shows.
    EXPECT_EQ(label->pixmap().deviceIndependentSize(), QSizeF(14, 14));
    const QSize unshownHint = label->sizeHint();
    parent.show();
    EXPECT_EQ(label->sizeHint(), unshownHint);
    EXPECT_LT(inkOf(label->pixmap()).value().lightness(), 60);

    QApplication::setPalette(dark);
    settle();
    EXPECT_GT(inkOf(button->icon().pixmap(QSize(18, 18))).value().lightness(), 200);
    ASSERT_TRUE(inkOf(label->pixmap()));
    EXPECT_GT(inkOf(label->pixmap()).value().lightness(), 200)
        << "the label's pixmap is drawn again";
    label->setEnabled(false);
    EXPECT_TRUE(near(inkOf(label->pixmap()), QColor(0x63, 0x63, 0x66)));
    setSymbol(*label, QStringLiteral("folder"), 14);
    EXPECT_EQ(label->property(symbolProperty).toString(), QStringLiteral("folder"));
    QApplication::setPalette(light);
    settle();
    EXPECT_TRUE(near(inkOf(label->pixmap()), QColor(0xa8, 0xa8, 0xad)))
        << "the new symbol, disabled, in the light palette";

    // On a page that is not shown, a symbol drawn meanwhile comes in the
    // palette of the moment the page shows.
    auto* page = new QWidget(&parent);
    auto* hidden = new QLabel(page);
    setSymbol(*hidden, QStringLiteral("magnifyingglass"), 14);
    QApplication::setPalette(dark);
    settle();
    page->show();
    EXPECT_GT(inkOf(hidden->pixmap()).value().lightness(), 200);
    // A grab of a label never shown draws it too.
    QLabel alone;
    setSymbol(alone, QStringLiteral("folder"), 14);
    EXPECT_TRUE(inkOf(alone.grab()));
}

} // namespace

namespace {

// A theme without the layout switch's icons (or none found at all) still
// leaves the grid and list buttons a symbol to show.
TEST_F(SymbolTest, LayoutSymbolsShowWithoutTheirThemeIcons) {
    (void)symbolIcon(QStringLiteral("plus")); // the usual theme chosen first
    const QString theme = QIcon::themeName();
    const QString fallbackTheme = QIcon::fallbackThemeName();
    for (const char* symbol : {"square.grid.2x2", "list.bullet"}) {
        const QIcon themed = symbolIcon(QString::fromLatin1(symbol));
        EXPECT_TRUE(inkOf(themed.pixmap(QSize(16, 16))))
            << symbol << " from " << theme.toStdString();
    }
    QIcon::setThemeName(QStringLiteral("orvane-no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("orvane-no-such-theme"));
    for (const char* symbol : {"square.grid.2x2", "list.bullet"}) {
        const QIcon bare = symbolIcon(QString::fromLatin1(symbol));
        EXPECT_FALSE(bare.isNull()) << symbol;
        EXPECT_TRUE(inkOf(bare.pixmap(QSize(16, 16)))) << symbol << " without a theme";
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallbackTheme);
}

} // namespace
