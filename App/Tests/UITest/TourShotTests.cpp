/*
 * Takes single shots with UITour::shoot and checks both the line it reports and the PNG it leaves.
 * The fixture shows a main window of 1200 × 760 before each test; a test then arranges windows,
 * pop-ups or the folder variable, shoots, and compares. The reported size is in logical pixels and
 * the picture's in device pixels, hence the ratio in the comparisons. In these tests shoot()
 * finishes even when no picture comes out, so success is judged by the lines and files.
 */
#include "Shell/MainWindow.h"
#include "TourFixture.h"
#include "UITest/UITourShot.h"
#include "UITest/ViewLookup.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

using namespace orvane;

namespace {

class TourShot : public orvane::testing::TourFixture {
protected:
    // The base set-up has to run first, as showMainWindow() belongs to the fixture it prepares.
    void SetUp() override {
        TourFixture::SetUp();
        showMainWindow(QSize(1200, 760));
    }
    // The result says only that the task ran to its end, not that a file was written. A null
    // window means the main window.
    bool shoot(const QString& name, QWidget* given = nullptr) {
        return drive(UITour::shoot(context(), name, given));
    }
    // Decodes the whole picture, so a file that is not a readable image gives an empty size and
    // fails the comparison.
    QSize pngSize(const QString& name) const {
        QImageReader reader(folderPath(name + QStringLiteral(".png")), "png");
        return reader.read().size();
    }
};

} // namespace

TEST_F(TourShot, TakesTheMainWindowWholeWhenNoWindowIsGiven) {
    ASSERT_TRUE(shoot(QStringLiteral("01-empty")));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("tour: 01-empty 1200×760")});
    const qreal ratio = window->devicePixelRatioF();
    EXPECT_EQ(pngSize(QStringLiteral("01-empty")), QSize(1200, 760) * ratio);
}

TEST_F(TourShot, TakesTheGivenWindowAtItsOwnSize) {
    QWidget other;
    other.setObjectName(QStringLiteral("other"));
    other.resize(320, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(shoot(QStringLiteral("10-save-popover"), &other));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("tour: 10-save-popover 320×200")});
    EXPECT_EQ(pngSize(QStringLiteral("10-save-popover")), QSize(320, 200));
}

// A pop-up of the window (the save popover) is a window of its own: the
// shot of the main window still shows it where it stands, over the window.
TEST_F(TourShot, TheMainWindowsShotShowsItsPopupWhereItStands) {
    QWidget popup(window, Qt::Popup | Qt::FramelessWindowHint);
    popup.setAutoFillBackground(true);
    QPalette red = popup.palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    popup.setPalette(red);
    // A pop-up is placed in screen coordinates, hence the mapping. In the window it covers x 300
    // to 420 and y 200 to 280, so (360, 240) is its centre and (280, 240) lies 20 pixels to its
    // left.
    popup.setGeometry(QRect(window->mapToGlobal(QPoint(300, 200)), QSize(120, 80)));
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    ASSERT_TRUE(shoot(QStringLiteral("10-save-popover-window")));
    const QImage shot(folderPath(QStringLiteral("10-save-popover-window.png")));
    const qreal ratio = window->devicePixelRatioF();
    EXPECT_EQ(shot.size(), QSize(1200, 760) * ratio);
    // The sampling points are logical and the picture is in device pixels: at a ratio of 2 the
    // centre is read at (720, 480).
    EXPECT_EQ(shot.pixelColor(QPoint(360, 240) * ratio), QColor(255, 0, 0)) << "inside the pop-up";
    EXPECT_NE(shot.pixelColor(QPoint(280, 240) * ratio), QColor(255, 0, 0)) << "beside it";
    // The same point is read again after hiding, which shows that the red came from the visible
    // pop-up and not from the window itself.
    popup.hide();
    ASSERT_TRUE(shoot(QStringLiteral("10-library-home")));
    EXPECT_NE(QImage(folderPath(QStringLiteral("10-library-home.png")))
                  .pixelColor(QPoint(360, 240) * ratio),
              QColor(255, 0, 0))
        << "a hidden pop-up is not drawn";
}

TEST_F(TourShot, AnAttachedSheetIsShotAtTheSheetsSize) {
    QDialog sheet(window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(420, 300);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // sheetOr() returns the sheet while it is shown and its argument otherwise, so a caller can
    // pass the result straight to shoot().
    ASSERT_EQ(UITest::sheetOr(window), &sheet);
    ASSERT_TRUE(shoot(QStringLiteral("05-shortcuts"), UITest::sheetOr(window)));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("tour: 05-shortcuts 420×300")});
    sheet.hide();
    EXPECT_EQ(UITest::sheetOr(window), window) << "no sheet: the main window";
}

TEST_F(TourShot, AMinimisedOrHiddenMainWindowIsNoWindow) {
    // Both states are tried with no window given, and each yields a "no window" line in place of a
    // shot.
    window->showMinimized();
    settle();
    ASSERT_TRUE(shoot(QStringLiteral("03-search")));
    window->hide();
    settle();
    ASSERT_TRUE(shoot(QStringLiteral("03-loading")));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("tour: no window for 03-search"),
                                    QStringLiteral("tour: no window for 03-loading")}));
    EXPECT_FALSE(QFile::exists(folderPath(QStringLiteral("03-search.png"))));
    EXPECT_EQ(UITest::mainWindow(), window) << "the tour's own lookup still finds it";
}

TEST_F(TourShot, ReplacesAnOlderFileOfTheSameName) {
    QFile old(folderPath(QStringLiteral("01-empty.png")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // If the old bytes stayed, or the new picture were refused because the name is taken, decoding
    // would not give the window's size.
    old.write("not a picture, and longer than nothing");
    old.close();
    ASSERT_TRUE(shoot(QStringLiteral("01-empty")));
    EXPECT_EQ(pngSize(QStringLiteral("01-empty")), QSize(1200, 760) * window->devicePixelRatioF());
}

// A shot that could not be written says so instead of claiming the shot;
// without a tour folder there is nothing to shoot into.
TEST_F(TourShot, SaysSoWhenTheFileCannotBeWrittenAndGoesOn) {
    // The folder does not exist and must not be created by the shot, which the last check
    // confirms.
    const QString missing = folderPath(QStringLiteral("gone/deeper"));
    environment[QStringLiteral("ORVANE_TOUR_DIR")] = missing;
    ASSERT_TRUE(shoot(QStringLiteral("01-empty")));

    const QString refused = folderPath(QStringLiteral("refused"));
    ASSERT_TRUE(QDir().mkpath(refused));
    ASSERT_TRUE(QFile::setPermissions(refused, QFile::ReadOwner | QFile::ExeOwner));
    environment[QStringLiteral("ORVANE_TOUR_DIR")] = refused;
    ASSERT_TRUE(shoot(QStringLiteral("02-add-page")));
    // Tries a write of its own while the restricted mode is still in force; after the permissions
    // are restored the answer would mean nothing.
    const bool refusesWrites =
        !QFile(refused + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    // Gives the write permission back so that anything inside the folder can be removed again.
    QFile::setPermissions(refused, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // With the variable gone the report is the same "no window" line that a missing window gives.
    environment.erase(QStringLiteral("ORVANE_TOUR_DIR"));
    ASSERT_TRUE(shoot(QStringLiteral("03-search")));

    QStringList expected{QStringLiteral("tour: couldn't write 01-empty"),
                         QStringLiteral("tour: couldn't write 02-add-page"),
                         QStringLiteral("tour: no window for 03-search")};
    if (!refusesWrites) // running as root: the mode does not stop the write
        expected[1] = QStringLiteral("tour: 02-add-page 1200×760");
    EXPECT_EQ(lines(), expected);
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral("/01-empty.png")));
}
