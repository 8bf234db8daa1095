/*
 * Shows the model's loading text in a capsule over its parent and hides itself when there is none.
 * Each status change runs refresh, which compares the visibility before and after to decide
 * whether to animate an entry, an exit or neither. A new text while the badge is up just resizes
 * and recentres it.
 */
#include "PlayerScreen/LoadingBadge.h"

#include "Player/PlayerModel.h"
#include "PlayerScreen/Capsule.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/Spinner.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>

namespace orvane {

LoadingBadge::LoadingBadge(PlayerModel& model, std::function<bool()> reduceMotion,
                           QWidget* parent)
    : QWidget(parent), model_(model), reduceMotion_(std::move(reduceMotion)) {
    setObjectName(QStringLiteral("loadingBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPalette(Capsule::darkPalette(palette()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(9);
    row->addWidget(new Spinner(this, 14));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("loadingText"));
    label_->setTextFormat(Qt::PlainText);
    applyTextStyle(*label_, TextStyle::callout);
    QFont font = label_->font();
    font.setWeight(QFont::Medium);
    label_->setFont(font);
    row->addWidget(label_);
    connect(&model_, &PlayerModel::statusChanged, this, &LoadingBadge::refresh);
    refresh();
}

QString LoadingBadge::text() const {
    return label_->text();
}

void LoadingBadge::refresh() {
    const std::optional<QString>& loading = model_.loading();
    // An empty function counts as no wish for reduced motion; calling it would throw.
    const bool reduce = reduceMotion_ && reduceMotion_();
    const MotionAnimation ease = Motion::animation(Motion::easeOut(0.2), reduce);
    const ViewChange scaled = Motion::change({.scale = 0.9}, reduce);
    const bool wasShown = isVisible();
    // The exit has to start while the badge is still visible with its old text, since the next
    // lines clear and hide it.
    if (wasShown && !loading)
        Motion::remove(*this, scaled, ease);
    label_->setText(loading.value_or(QString()));
    setVisible(loading.has_value());
    place();
    // isVisible is asked again because setVisible(true) does not show a child whose parent is
    // hidden; no entry is played then.
    if (!wasShown && isVisible())
        Motion::insert(*this, scaled, ease);
}

void LoadingBadge::place() {
    if (!parentWidget())
        return;
    // The size must fit the new text before the centre is computed from it: 200 wide in a parent
    // of 800 lands at x = 300.
    adjustSize();
    move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    raise();
}

void LoadingBadge::paintEvent(QPaintEvent*) {
    Capsule::paint(*this);
}

} // namespace orvane
