/*
 * Builds a column of play state, picture, title and controls and keeps it in step with the player
 * model. Signals from the model lead to refreshes that read its state anew; the buttons and
 * double-clicks only ask the model for a change, and the display follows when its signal comes. A
 * resize works from the width: it sets the picture's height and places the slot and the strip by
 * hand, then cuts the title to fit again.
 */
#include "Browse/MiniPlayer.h"

#include "Browse/MiniProgress.h"
#include "Browse/RowAccessibility.h"
#include "Browse/VideoCard.h"
#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

namespace {

constexpr int margin = 10;
constexpr double cornerRadius = 6;

QToolButton* borderlessButton(const QString& name, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    // Reached by Tab; a click leaves the plain keys to the player's keys.
    button->setFocusPolicy(Qt::TabFocus);
    setSymbol(*button, symbol);
    return button;
}

} // namespace

MiniPlayer::MiniPlayer(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("miniPlayer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(6);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("miniStatus"));
    QFont statusFont = styledFont(font(), TextStyle::caption);
    // One pixel below the caption, but never under 9: a caption of 11 gives 10, one of 9 stays 9.
    statusFont.setPixelSize(std::max(9, statusFont.pixelSize() - 1)); // the smaller caption
    statusFont.setWeight(QFont::DemiBold);
    status_->setFont(statusFont);
    applyTextLevel(*status_, TextLevel::secondary);
    column->addWidget(status_);

    picture_ = new QWidget(this);
    picture_->setObjectName(QStringLiteral("miniPicture"));
    slot_ = new VideoSurfaceSlot(env_.videoSurface, picture_);
    slot_->setControls(false);
    // Double-clicks on the slot come through this action; mouseDoubleClickEvent handles those that
    // reach the widget itself.
    slot_->setDoubleClickAction([this] { showPlayer(); });
    progress_ = new MiniProgress(env_.model, picture_);
    // The strip lies over the slot's bottom edge, so it must be stacked above the slot to be seen.
    progress_->raise();
    column->addWidget(picture_);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("miniTitle"));
    // As plain text, a title containing something like <b> shows those characters instead of being
    // read as markup.
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = styledFont(font(), TextStyle::caption);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    column->addWidget(title_);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("miniTime"));
    applyTextStyle(*time_, TextStyle::caption);
    applyMonospacedDigits(*time_);
    applyTextLevel(*time_, TextLevel::secondary);
    play_ = borderlessButton(QStringLiteral("mini-play"), QStringLiteral("play.fill"), this);
    // refreshPlaying changes the text of this tip through HoverTip::of, so the tip must be
    // attached before the first refresh at the constructor's end.
    HoverTip::attach(*play_, QStringLiteral("Play (Space)"), env_.clock);
    expand_ = borderlessButton(QStringLiteral("mini-expand"),
                               QStringLiteral("arrow.up.left.and.arrow.down.right"), this);
    const QString expandTip = QStringLiteral("Back to Now Playing (Ctrl+1)");
    HoverTip::attach(*expand_, expandTip, env_.clock);
    expand_->setAccessibleName(nameOfTip(expandTip));
    controls->addWidget(time_);
    controls->addStretch(1);
    controls->addWidget(play_);
    controls->addWidget(expand_);
    column->addLayout(controls);

    PlayerModel& model = env_.model;
    connect(play_, &QToolButton::clicked, &model, &PlayerModel::togglePlay);
    connect(expand_, &QToolButton::clicked, this, &MiniPlayer::showPlayer);
    connect(&model, &PlayerModel::playingChanged, this, &MiniPlayer::refreshPlaying);
    connect(&model, &PlayerModel::videoChanged, this, &MiniPlayer::refreshVideo);
    connect(&model, &PlayerModel::positionChanged, this, &MiniPlayer::refreshTime);
    // The signals tell only of later changes, so the present state is read once here. refreshVideo
    // fills in the time as well.
    refreshPlaying();
    refreshVideo();
}

QString MiniPlayer::timeText(double currentTime, double duration) {
    return fmtTime(currentTime) + QStringLiteral(" / ") + fmtTime(duration);
}

void MiniPlayer::showPlayer() {
    env_.model.setMode(AppMode::player); // the model ignores the mode it has
}

void MiniPlayer::refreshPlaying() {
    const bool playing = env_.model.isPlaying();
    status_->setText(playing ? QStringLiteral("PLAYING") : QStringLiteral("PAUSED"));
    setSymbol(*play_, playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const QString tip = playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)");
    HoverTip::of(*play_)->setText(tip);
    play_->setAccessibleName(nameOfTip(tip));
}

void MiniPlayer::refreshVideo() {
    const auto& meta = env_.model.meta();
    const QString title = meta ? meta->title : QString();
    // Without a width to measure against, the title is cut for 200 pixels; resizeEvent cuts it
    // again once there is one.
    const int width = title_->width() > 0 ? title_->width() : 200;
    title_->setText(VideoCard::twoLines(title, title_->font(), width));
    title_->setToolTip(plainToolTip(title));
    refreshTime();
}

void MiniPlayer::refreshTime() {
    const auto& meta = env_.model.meta();
    // Without a loaded video the duration counts as 0.
    time_->setText(timeText(env_.model.currentTime(), meta ? meta->duration : 0));
}

void MiniPlayer::mouseDoubleClickEvent(QMouseEvent* event) {
    // The whole rectangle, margin included, takes the gesture.
    if (event->button() == Qt::LeftButton) {
        showPlayer();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MiniPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePicture();
    // The title's two lines were cut for the former width, so a new width needs them cut again.
    refreshVideo();
}

// Gives the picture a 16:9 shape from the width between the margins. A player 220 wide leaves 200,
// the height of 112.5 rounds to 113, and the three-pixel strip starts at 110. The height depends
// on the width alone, so the new layout pass that the fixed height causes comes to the same
// result. Below 20 pixels the width is held at 0 rather than going negative.
void MiniPlayer::placePicture() {
    const int width = std::max(0, this->width() - 2 * margin);
    const int height = static_cast<int>(std::lround(width * 9.0 / 16.0));
    picture_->setFixedHeight(height);
    // The slot and the strip are in no layout, so each resize has to place them here.
    slot_->setGeometry(0, 0, width, height);
    progress_->setGeometry(0, height - MiniProgress::stripHeight, width, MiniProgress::stripHeight);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width, height), cornerRadius, cornerRadius);
    // The mask is set on the parent, so it rounds the corners of the slot and the strip too. It
    // fits one size only and is made anew with each placement.
    picture_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

} // namespace orvane
