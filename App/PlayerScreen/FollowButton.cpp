/*
 * A button tied to one video's channel for its whole life. A click asks the model to follow or
 * unfollow and changes nothing here; the label, symbol and tip are rewritten when the library
 * reports a change.
 */
#include "PlayerScreen/FollowButton.h"

#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TintedSymbol.h"
#include "Shell/HoverTip.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

// Guards act() and refresh(), which dereference the link and use the name without further checks.
bool FollowButton::applies(const VideoMeta& meta) {
    return meta.channelURL.has_value() && !meta.channel.isEmpty();
}

FollowButton::FollowButton(const ViewEnvironment& env, VideoMeta meta, QWidget* parent)
    : QPushButton(parent), env_(env), meta_(std::move(meta)) {
    setObjectName(QStringLiteral("follow"));
    applyTextStyle(*this, TextStyle::caption);
    setIconSize(QSize(12, 12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, &FollowButton::act);
    connect(&env.library, &Library::orgChanged, this, &FollowButton::refresh);
    // meta_ is const, so this is decided once; another channel needs a new button.
    setVisible(applies(meta_));
    refresh();
}

bool FollowButton::following() const {
    return env_.library.isFollowing(meta_.channelURL);
}

void FollowButton::act() {
    if (!applies(meta_))
        return;
    const QString& url = *meta_.channelURL;
    // Stopping needs the key derived from the link, while starting hands over the link and the
    // name.
    if (following())
        env_.model.unfollow(Library::channelKey(url));
    else
        env_.model.follow(url, meta_.channel);
}

void FollowButton::refresh() {
    if (!applies(meta_))
        return;
    // Read once, so label, symbol and tip cannot disagree.
    const bool on = following();
    setText(on ? QStringLiteral("Following") : QStringLiteral("Follow"));
    setTintedSymbol(*this, on ? QStringLiteral("checkmark") : QStringLiteral("plus"));
    HoverTip::attach(*this,
                     on ? QStringLiteral("You follow ") + meta_.channel +
                              QStringLiteral(". Click to stop.")
                        : QStringLiteral("Show ") + meta_.channel +
                              QStringLiteral("'s new videos under Channels in the sidebar"),
                     env_.clock);
}

} // namespace orvane
