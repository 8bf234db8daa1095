/*
 * Draws the current chapter's title in whatever width the layout leaves it. Position and video
 * changes lead to refresh(), which stores the title; shownText() then decides at paint time what
 * fits.
 */
#include "PlayerScreen/ChapterLabel.h"

#include "Player/PlayerModel.h"
#include "Shell/HoverTip.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QPainter>

namespace orvane {

ChapterLabel::ChapterLabel(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("chapterLabel"));
    applyTextStyle(*this, TextStyle::callout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (auto signal : {&PlayerModel::positionChanged, &PlayerModel::videoChanged})
        connect(&env.model, signal, this, &ChapterLabel::refresh);
    HoverTip::attach(*this, {}, env.clock);
    refresh();
}

void ChapterLabel::refresh() {
    const PlayerModel& model = env_.model;
    const auto chapter = model.chapter(model.currentTime());
    const QString title = chapter ? chapter->title : QString();
    // The position changes far more often than the chapter, so an unchanged title skips the new
    // tip, layout and repaint.
    if (title == title_)
        return;
    title_ = title;
    HoverTip::attach(*this, title_, env_.clock);
    // The size hint is measured from the title, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QString ChapterLabel::shownText() const {
    if (!isRoomy())
        return {};
    return fontMetrics().elidedText(title_, Qt::ElideRight, width());
}

QSize ChapterLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(title_), fontMetrics().height()};
}

QSize ChapterLabel::minimumSizeHint() const {
    // A minimum width of 0 lets the layout squeeze the label away entirely; at 69 pixels it
    // already draws nothing.
    return {0, fontMetrics().height()};
}

void ChapterLabel::paintEvent(QPaintEvent*) {
    const QString text = shownText();
    if (text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(secondaryColor(palette()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ChapterLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both size hints come from the font's metrics and are out of date once it changes.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

} // namespace orvane
