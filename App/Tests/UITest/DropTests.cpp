// Simulated drops: both payloads, the nested target, a refusal handed up to
// an accepting parent, nobody accepting, nothing under the point, and a
// control that is not there.
#include "TaskOutcome.h"
#include "UITest/SimulatedDrop.h"
#include "UITestSupport.h"

#include <QLabel>

namespace orvane::UITest::testing {
namespace {

// The layout the points below rely on: the page fills the right 400 points of the window, the
// nested target sits inside it at window (250..349, 50..149), and the row and the plain label
// share the left 200. The window is declared before the widgets since it is their parent and has
// to exist when they are made.
class DropTest : public UITestCase {
protected:
    void SetUp() override {
        UITestCase::SetUp();
        window.resize(600, 400);
        page->setGeometry(200, 0, 400, 400);
        row->setGeometry(0, 0, 200, 30);
        row->setObjectName(QStringLiteral("row-Watch Later"));
        nested->setGeometry(50, 50, 100, 100);
        plain->setGeometry(0, 100, 200, 30);
        plain->setObjectName(QStringLiteral("row-Plain"));
    }
    QWidget window;
    DropRecorder* page = new DropRecorder(&window);
    DropRecorder* row = new DropRecorder(&window);
    DropRecorder* nested = new DropRecorder(page);
    QLabel* plain = new QLabel(QStringLiteral("no drops"), &window);
};

TEST_F(DropTest, TextAndURLPayloadsArriveAsAUserDropsThem) {
    showWindow(window);
    EXPECT_TRUE(
        waitForTask(drop(QStringLiteral("abc123"), QStringLiteral("row-Watch Later"), &window)));
    EXPECT_EQ(row->enters, 1);
    EXPECT_EQ(row->moves, 1);
    EXPECT_EQ(row->drops, 1);
    EXPECT_EQ(row->text, QStringLiteral("abc123"));

    // From the row's centre 300 to the right: the page, outside its nested
    // part.
    const QUrl playlist(QStringLiteral("http://127.0.0.1:9/playlist?list=PL1"));
    // The row's centre is (99, 14), so adding (300, 0) gives (399, 14). That is over the page, but
    // above the nested widget, which starts at y 50.
    EXPECT_TRUE(
        waitForTask(drop(playlist, QStringLiteral("row-Watch Later"), &window, QPoint(300, 0))));
    EXPECT_EQ(page->drops, 1);
    EXPECT_EQ(page->urls, QList<QUrl>{playlist});
    EXPECT_EQ(nested->drops, 0);
}

TEST_F(DropTest, NestedTargetGetsTheDropOverItsParent) {
    showWindow(window);
    // The row's centre (99, 14) plus (160, 85): (259, 99), inside the
    // nested widget at (250..349, 50..149).
    EXPECT_TRUE(waitForTask(
        drop(QStringLiteral("x"), QStringLiteral("row-Watch Later"), &window, QPoint(160, 85))));
    EXPECT_EQ(nested->drops, 1);
    // The page sees not even an enter: a parent is asked after its child refuses, and here the
    // child accepts.
    EXPECT_EQ(page->enters, 0);
    EXPECT_EQ(page->drops, 0);
}

TEST_F(DropTest, RefusedEnterGoesUpToTheParentThatAccepts) {
    nested->refuseEnter = true;
    showWindow(window);
    ReportCapture report;
    EXPECT_TRUE(waitForTask(
        drop(QStringLiteral("x"), QStringLiteral("row-Watch Later"), &window, QPoint(160, 85))));
    EXPECT_EQ(nested->enters, 1);
    EXPECT_EQ(nested->drops, 0);
    // After the refusal the page gets the full sequence of enter, move and drop, while the nested
    // widget has had its one enter. A refusal that a parent makes good is no failure, so nothing
    // is reported.
    EXPECT_EQ(page->enters, 1);
    EXPECT_EQ(page->moves, 1);
    EXPECT_EQ(page->drops, 1);
    EXPECT_TRUE(report.lines().isEmpty());
}

TEST_F(DropTest, EachFailureSaysOneLine) {
    nested->refuseEnter = true;
    page->refuseEnter = true;
    showWindow(window);
    ReportCapture report;
    EXPECT_FALSE(waitForTask(
        drop(QStringLiteral("x"), QStringLiteral("row-Watch Later"), &window, QPoint(160, 85))));
    // A refused enter ends the matter for that widget: neither a move nor a drop may follow it.
    EXPECT_EQ(nested->moves + nested->drops + page->moves + page->drops, 0);
    EXPECT_FALSE(waitForTask(drop(QStringLiteral("x"), QStringLiteral("row-Plain"), &window)));
    EXPECT_FALSE(waitForTask(drop(QStringLiteral("x"), QStringLiteral("row-Missing"), &window)));
    // Comparing the whole list checks the order and that each of the three failed drops adds
    // exactly one line.
    EXPECT_EQ(report.lines(),
              (QStringList{
                  QStringLiteral("SELFTEST uitest: QWidget refused the drag at row-Watch Later"),
                  QStringLiteral("SELFTEST uitest: nothing takes drops at row-Plain"),
                  QStringLiteral("SELFTEST uitest: can't find row-Missing"),
              }));
}

TEST_F(DropTest, CandidateIsTheDeepestVisibleWidgetThatTakesDrops) {
    showWindow(window);
    // In window coordinates (250, 100) is the nested widget's leftmost column, its own (0, 50).
    EXPECT_EQ(dropCandidate(&window, QPoint(250, 100)), nested);
    nested->hide();
    EXPECT_EQ(dropCandidate(&window, QPoint(250, 100)), page);
    // This point is over the label at y 100..129. Neither the label nor the window behind it takes
    // drops, so there is no candidate.
    EXPECT_EQ(dropCandidate(&window, QPoint(100, 115)), nullptr);
    EXPECT_EQ(dropCandidate(nullptr, QPoint(1, 1)), nullptr);
}

} // namespace
} // namespace orvane::UITest::testing
