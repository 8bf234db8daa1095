#include "UITest/UITourRun.h"

#include "Platform/Async/Clock.h"
#include "SelfTest/SelfTestWait.h"

#include <QWidget>
#include <chrono>

namespace orvane {

UITourRun::UITourRun(PlayerModel& model, TourContext context, QString folder)
    : model(model), context(std::move(context)), folder(std::move(folder)) {}

QCoro::Task<> UITourRun::pause(int milliseconds) const {
    auto sleeping = context.pauseClock().sleep(std::chrono::milliseconds(milliseconds));
    co_await std::move(sleeping);
}

QCoro::Task<> UITourRun::waitUntil(double seconds, std::function<bool()> condition) const {
    auto waiting = SelfTest::wait(context.pauseClock(), seconds, std::move(condition));
    co_await std::move(waiting);
}

void UITourRun::resizeMain(QSize size) const {
    if (!main)
        return;
    setMainFrame(QRect(main->geometry().topLeft(), size));
}

void UITourRun::setMainFrame(const QRect& frame) const {
    if (!main)
        return;
    main->setGeometry(frame);
    main->update();
}

} // namespace orvane
