#include "UITest/UITourFullScreen.h"

#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "SelfTest/SelfTestWait.h"
#include "UITest/UITourShot.h"
#include "UITest/ViewLookup.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <charconv>
#include <chrono>

namespace orvane::UITour {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString classNameWithoutNamespace(const QWidget& window) {
    const QString name = QLatin1String(window.metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

bool inFullScreen(const QWidget* window) {
    return window && (window->windowState() & Qt::WindowFullScreen);
}

QCoro::Task<> pause(Clock& clock, int milliseconds) {
    auto sleeping = clock.sleep(std::chrono::milliseconds(milliseconds));
    co_await std::move(sleeping);
}

} // namespace

QString shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

bool toolbarVisible(const QWidget& window) {
    const auto* row = window.findChild<QWidget*>(QStringLiteral("titlebarRow"));
    return row && row->isVisible();
}

QString describeWindows() {
    QStringList parts;
    for (QWidget* window : UITest::topLevels()) {
        if (!window->isWindow() || !window->isVisible())
            continue;
        const QRect frame = window->geometry();
        const QScreen* screen = window->screen();
        const QRect screenArea = screen ? screen->geometry() : QRect();
        const int bottom = screenArea.y() + screenArea.height() - (frame.y() + frame.height());
        parts << classNameWithoutNamespace(*window) + QLatin1Char(' ') +
                     QString::number(frame.width()) + QChar(0x00D7) +
                     QString::number(frame.height()) + QLatin1Char('@') + QString::number(bottom) +
                     QStringLiteral(" \u03B1") + shortestDecimal(window->windowOpacity());
    }
    return parts.join(QStringLiteral("; "));
}

QCoro::Task<> fullScreen(const TourContext& context, PlayerModel& model) {
    QPointer<QWidget> window(model.window());
    if (!window) {
        context.print(QStringLiteral("tour: no window for full screen"));
        co_return;
    }
    Clock& clock = context.pauseClock();
    const bool captionsWere = model.showCaptions();
    model.setShowCaptions(true);
    if (!model.isPlaying())
        model.togglePlay();
    model.toggleFullScreen();

    auto entering =
        SelfTest::wait(clock, 5, [&] { return inFullScreen(window) && model.isFullScreen(); });
    const bool entered = co_await std::move(entering);
    auto step1 = pause(clock, 1000);
    co_await std::move(step1);
    model.pokeChrome();
    context.print(QStringLiteral("tour: full screen entered=") + boolText(entered) +
                  QStringLiteral(" toolbarVisible=") + boolText(window && toolbarVisible(*window)) +
                  QStringLiteral(" chrome=") + boolText(model.chromeVisible()) +
                  QStringLiteral(" windows: ") + describeWindows());
    auto step2 = shoot(context, QStringLiteral("09-fullscreen-bars"));
    co_await std::move(step2);

    auto hiding = SelfTest::wait(clock, 6, [&] { return !model.chromeVisible(); });
    const bool hid = co_await std::move(hiding);
    context.print(QStringLiteral("tour: bars hid by themselves=") + boolText(hid) +
                  QStringLiteral(" playing=") + boolText(model.isPlaying()));
    auto step3 = shoot(context, QStringLiteral("09-fullscreen-video"));
    co_await std::move(step3);
    auto step4 = pause(clock, 3000);
    co_await std::move(step4);

    model.pokeChrome();
    // A toggle from outside full screen would enter it for the rest of the
    // tour: only a window that is in full screen is sent out of it.
    if (inFullScreen(window))
        model.toggleFullScreen();
    auto leaving =
        SelfTest::wait(clock, 5, [&] { return !inFullScreen(window) && !model.isFullScreen(); });
    const bool left = co_await std::move(leaving);
    auto step5 = pause(clock, 1000);
    co_await std::move(step5);
    context.print(QStringLiteral("tour: full screen left=") + boolText(left) +
                  QStringLiteral(" toolbarVisible=") + boolText(window && toolbarVisible(*window)));
    auto step6 = shoot(context, QStringLiteral("09-after-fullscreen"));
    co_await std::move(step6);
    model.setShowCaptions(captionsWere);
}

} // namespace orvane::UITour
