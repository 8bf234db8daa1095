// The application's icon from a bundle's hicolor folders: each size drawn
// from the file made for it, read when it is first drawn (not when the icon
// is made), and the window system offered the small sizes only.
#include "ContentFixture.h"
#include "Shell/AppIcon.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace orvane;
using namespace orvane::testing;

namespace {

class AppIconTest : public ContentFixture {
protected:
    // A square PNG of one colour in the hicolor folder named for its side.
    void writeIcon(int side, const QColor& colour, const QString& folder = {}) {
        const QString name = folder.isEmpty() ? QStringLiteral("%1x%1").arg(side) : folder;
        const QString apps = bundle.path() + QStringLiteral("/share/icons/hicolor/") + name +
                             QStringLiteral("/apps");
        ASSERT_TRUE(QDir().mkpath(apps));
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(apps + QLatin1Char('/') + QLatin1String(AppIcon::name) +
                               QStringLiteral(".png")));
    }

    static QColor centreOf(const QPixmap& pixmap) {
        const QImage image = pixmap.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    QTemporaryDir bundle;
};

} // namespace

TEST_F(AppIconTest, EachSizeIsDrawnFromTheFileThatCoversIt) {
    writeIcon(16, Qt::red);
    writeIcon(64, Qt::green);
    writeIcon(512, Qt::blue);
    // Not a size: a folder of another theme layout is left alone.
    writeIcon(20, Qt::yellow, QStringLiteral("symbolic"));
    const QIcon icon = AppIcon::fromBundle(bundle.path());
    ASSERT_FALSE(icon.isNull());

    struct Case {
        int asked;
        int drawn;
        QColor colour;
    };
    const Case cases[] = {
        {16, 16, Qt::red},     {12, 12, Qt::red},     {17, 17, Qt::green}, {64, 64, Qt::green},
        {100, 100, Qt::blue},  {512, 512, Qt::blue},  {900, 512, Qt::blue},
    };
    for (const Case& c : cases) {
        const QPixmap pixmap = icon.pixmap(QSize(c.asked, c.asked));
        EXPECT_EQ(pixmap.size(), QSize(c.drawn, c.drawn)) << c.asked;
        EXPECT_EQ(centreOf(pixmap), c.colour) << c.asked;
        EXPECT_EQ(icon.actualSize(QSize(c.asked, c.asked)), QSize(c.drawn, c.drawn)) << c.asked;
    }
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {64, 64}}));
}

TEST_F(AppIconTest, AFileIsReadWhenItsSizeIsFirstDrawn) {
    writeIcon(32, Qt::red);
    writeIcon(128, Qt::red);
    const QIcon icon = AppIcon::fromBundle(bundle.path());
    EXPECT_EQ(centreOf(icon.pixmap(QSize(32, 32))), Qt::red);
    // Replaced after the icon was made: only a file not yet read shows it.
    writeIcon(32, Qt::green);
    writeIcon(128, Qt::green);
    EXPECT_EQ(centreOf(icon.pixmap(QSize(32, 32))), Qt::red) << "read once";
    EXPECT_EQ(centreOf(icon.pixmap(QSize(128, 128))), Qt::green) << "read when first drawn";
}

TEST_F(AppIconTest, ABundleWithoutIconsGivesANullIcon) {
    EXPECT_TRUE(AppIcon::fromBundle(bundle.path()).isNull());
    EXPECT_TRUE(AppIcon::fromBundle(QString()).isNull());
}
