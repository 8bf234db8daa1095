/*
 * Holds one child, a Timeline or a LiveTimeline, and swaps it when the model's videoChanged brings
 * a video of the other kind.
 */
#include "PlayerScreen/PlayerTimeline.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/LiveTimeline.h"
#include "PlayerScreen/Timeline.h"
#include "Shell/ViewEnvironment.h"

#include <QVBoxLayout>

namespace orvane {

PlayerTimeline::PlayerTimeline(const ViewEnvironment& env, PreviewSource previews, QWidget* parent)
    : QWidget(parent), env_(env), previews_(std::move(previews)) {
    setObjectName(QStringLiteral("playerTimeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&env.model, &PlayerModel::videoChanged, this, &PlayerTimeline::refresh);
    live_ = !env.model.isLive();
    refresh();
}

void PlayerTimeline::refresh() {
    const bool live = env_.model.isLive();
    // A video of the same kind keeps the widget; the null check lets the constructor's first call
    // through.
    if (current_ && live == live_)
        return;
    live_ = live;
    // Deleting the old widget also takes it out of the layout, so the new one is alone there.
    delete current_;
    if (live)
        current_ = new LiveTimeline(env_, this);
    else
        current_ = new Timeline(env_, previews_, this);
    layout()->addWidget(current_);
}

} // namespace orvane
