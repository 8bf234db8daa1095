// The motion vocabulary: springs, Reduce Motion substitutes, stagger
// delays; and remote pictures with their placeholder.
#include "ContentFixture.h"
#include "FixtureServer.h"
#include "Shell/ContentView.h"
#include "Shell/FadeInImage.h"
#include "Shell/Motion.h"
#include "TaskOutcome.h"

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

TEST(MotionTest, SpringsStartAtRestEndAtOneAndTheBouncyOneOvershoots) {
    for (const MotionAnimation* spring : {&Motion::quick(), &Motion::bouncy()}) {
        EXPECT_NEAR(spring->curve.valueForProgress(0), 0, 1e-9);
        EXPECT_EQ(spring->curve.valueForProgress(1), 1);
        EXPECT_GT(spring->duration, 150ms);
        EXPECT_LT(spring->duration, 800ms);
    }
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, Motion::bouncy().curve.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.02) << "damping 0.7 overshoots";
    EXPECT_LT(peak, 1.1);
    EXPECT_GT(Motion::bouncy().duration, Motion::quick().duration);
}

TEST(MotionTest, ReduceMotionSubstitutesTheFadeAndACrossFade) {
    const MotionAnimation reduced = Motion::animation(Motion::quick(), true);
    EXPECT_EQ(reduced.duration, 180ms);
    EXPECT_EQ(reduced.curve.type(), QEasingCurve::InOutQuad);
    EXPECT_EQ(Motion::animation(Motion::quick(), false).duration, Motion::quick().duration);
    EXPECT_EQ(Motion::transition(Motion::Transition::fadeAndScale, true), Motion::Transition::fade);
    EXPECT_EQ(Motion::transition(Motion::Transition::moveFromTop, true), Motion::Transition::fade);
    EXPECT_EQ(Motion::transition(Motion::Transition::moveFromTop, false),
              Motion::Transition::moveFromTop);
}

TEST(MotionTest, StaggerDelays) {
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {0, 0ms}, {1, 25ms}, {4, 100ms}, {11, 275ms}, {12, 300ms}, {40, 300ms}, {-3, 0ms}};
    for (const auto& [index, delay] : cases)
        EXPECT_EQ(Motion::staggerDelay(index), delay) << "index " << index;
}

class MotionViewTest : public ContentFixture {};

TEST_F(MotionViewTest, StaggeredItemFadesInAndMovesOnlyWithoutReduceMotion) {
    window->resize(300, 300);
    auto* moving = new QLabel(QStringLiteral("one"), window.get());
    moving->move(10, 50);
    auto* still = new QLabel(QStringLiteral("two"), window.get());
    still->move(10, 100);
    Motion::staggeredAppear(*moving, 0, false);
    Motion::staggeredAppear(*still, 0, true);
    auto opacity = [](QWidget* w) {
        return static_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())->opacity();
    };
    EXPECT_EQ(opacity(moving), 0);
    window->show();
    settle(0);
    EXPECT_EQ(moving->pos(), QPoint(10, 46)) << "starts 4 pixels up";
    EXPECT_EQ(still->pos(), QPoint(10, 100)) << "under Reduce Motion it only fades";
    ASSERT_TRUE(waitUntil([&] { return opacity(moving) == 1 && opacity(still) == 1; }, 3000));
    EXPECT_EQ(moving->pos(), QPoint(10, 50));
}

TEST_F(MotionViewTest, PageChangeUnderReduceMotionCrossFades) {
    bool reduce = true;
    env->reduceMotion = [&] {
        return reduce;
    };
    auto* view = new ContentView(*env);
    host(*view);
    model->setMode(AppMode::player);
    auto* overlay = view->findChild<SnapshotTransition*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->kind(), Motion::Transition::fade);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<SnapshotTransition*>() == nullptr; }, 3000))
        << "the overlay goes when done";
    reduce = false;
    model->setMode(AppMode::library);
    overlay = view->findChild<SnapshotTransition*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->kind(), Motion::Transition::fadeAndScale);
}

class FadeInImageTest : public ContentFixture {
protected:
    static QByteArray png() {
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    fixtures::FixtureServer server;
};

TEST_F(FadeInImageTest, PlaceholderWithoutAddressAndOnAFailedLoadPictureOtherwise) {
    FadeInImage image(window.get());
    EXPECT_EQ(image.state(), FadeInImage::State::placeholder);
    image.setUrl(std::nullopt);
    EXPECT_EQ(image.state(), FadeInImage::State::placeholder);

    image.setUrl(QUrl(QString::fromStdString(server.url("/missing.jpg"))));
    EXPECT_TRUE(image.state() == FadeInImage::State::loading ||
                image.state() == FadeInImage::State::failed);
    ASSERT_TRUE(waitUntil([&] { return image.state() == FadeInImage::State::failed; }));
    EXPECT_TRUE(image.image().isNull());

    const QByteArray bytes = png();
    server.addRoute({.path = "/thumb.png", .body = bytes.toStdString()});
    image.setUrl(QUrl(QString::fromStdString(server.url("/thumb.png"))));
    ASSERT_TRUE(waitUntil([&] { return image.state() == FadeInImage::State::loaded; }));
    EXPECT_EQ(image.image().size(), QSize(32, 18));

    // Not a picture: the placeholder stays.
    server.addRoute({.path = "/page.png", .body = "<html></html>", .contentType = "text/html"});
    image.setUrl(QUrl(QString::fromStdString(server.url("/page.png"))));
    ASSERT_TRUE(waitUntil([&] { return image.state() == FadeInImage::State::failed; }));
}

} // namespace
