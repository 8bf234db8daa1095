#include "PlayerScreen/VideoArea.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/CaptionOverlay.h"
#include "PlayerScreen/LoadingBadge.h"
#include "PlayerScreen/ToastView.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "Shell/ViewEnvironment.h"

#include <QPainter>

namespace orvane {

VideoArea::VideoArea(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("videoArea"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    PlayerModel& model = env.model;
    slot_ = new VideoSurfaceSlot(env.videoSurface, this);
    slot_->setDoubleClickAction([&model] { model.toggleFullScreen(); });
    captions_ = new CaptionOverlay(model, this);
    toast_ = new ToastView(model, env.reduceMotion, this);
    badge_ = new LoadingBadge(model, env.reduceMotion, this);
    connect(&model, &PlayerModel::chromeChanged, this, &VideoArea::refreshChrome);
    refreshChrome();
}

void VideoArea::refreshChrome() {
    const PlayerModel& model = env_.model;
    // The platform's minimal controls only in a window; captions clear the
    // chrome while it floats over the video.
    slot_->setControls(!model.isFullScreen());
    captions_->setLift(model.isFullScreen() && model.chromeVisible() ? chromeLift : 0);
    // Hidden over the video only: the pointer stays in other windows and
    // comes back as soon as it leaves the video.
    if (model.pointerHidden())
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
}

void VideoArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    slot_->setGeometry(rect());
    captions_->setGeometry(rect());
    captions_->raise();
    toast_->place();
    badge_->place();
}

void VideoArea::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace orvane
