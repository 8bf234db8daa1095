/*
 * Rows are matched across a change by key, and the difference between their tops before and after
 * becomes a shift that shrinks to zero as progress_ runs from 0 to 1. For item views the model's
 * signals drive it: capture takes the old tops, noteArrivals collects the inserted rows, and play
 * compares them with the new layout and starts run_, whose ticks only repaint while offset and
 * opacity are read at paint time. For widget rows the caller makes the steps: note, change the
 * layout, play, and the widgets themselves are moved.
 */
#include "Shell/MotionRows.h"

#include <QAbstractItemView>
#include <QPropertyAnimation>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QVariantAnimation>
#include <cmath>

namespace orvane {

KeyedRowMotion::KeyedRowMotion(QAbstractItemView& view, int keyRole,
                               std::function<MotionAnimation()> animation)
    : QObject(&view), view_(view), keyRole_(keyRole), animation_(std::move(animation)),
      run_(new QVariantAnimation(this)) {
    run_->setStartValue(0.0);
    run_->setEndValue(1.0);
    connect(run_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        view_.viewport()->update();
    });
    // Emptying both maps lets offset and opacity return early, so rows at rest are drawn through
    // paintRow unchanged.
    connect(run_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1;
        moves_.clear();
        arrivals_.clear();
        view_.viewport()->update();
    });
    // The view must have its model by now: the connections below are made to this object, and a
    // model set on the view later is not listened to.
    QAbstractItemModel* model = view.model();
    Q_ASSERT(model);
    // These signals come while the model still has its old rows, the last moment at which the old
    // tops can be read.
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &KeyedRowMotion::capture);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &KeyedRowMotion::capture);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &KeyedRowMotion::capture);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &KeyedRowMotion::capture);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { noteArrivals(first, last); });
    // Several signals of one change arrive in a row: the move plays once,
    // when they are all in.
    auto playSoon = [this] {
        // Queued, so play runs from the event loop after the model's change has returned, not in
        // the middle of it.
        QMetaObject::invokeMethod(this, &KeyedRowMotion::play, Qt::QueuedConnection);
    };
    connect(model, &QAbstractItemModel::rowsMoved, this, playSoon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, playSoon);
    connect(model, &QAbstractItemModel::rowsInserted, this, playSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, playSoon);
}

bool KeyedRowMotion::isRunning() const {
    return run_->state() == QAbstractAnimation::Running;
}

int KeyedRowMotion::offset(const QModelIndex& index) const {
    if (moves_.isEmpty())
        return 0;
    const auto found = moves_.constFind(index.data(keyRole_).toString());
    if (found == moves_.cend())
        return 0;
    // A row that went from top 100 to top 60 has distance 40: at progress 0 it is drawn at 60 + 40
    // = 100, at 0.25 at 90, and at 1 at 60. A curve that passes 1 gives a negative shift, so the
    // row overshoots its place and comes back.
    return static_cast<int>(std::lround(*found * (1 - progress_)));
}

double KeyedRowMotion::opacity(const QModelIndex& index) const {
    if (arrivals_.isEmpty() || !arrivals_.contains(index.data(keyRole_).toString()))
        return 1;
    // Clamped because a curve may pass 1, which suits a position but not an opacity.
    return std::clamp(progress_, 0.0, 1.0);
}

void KeyedRowMotion::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index,
                              const std::function<void(const QStyleOptionViewItem&)>& draw) const {
    const int shift = offset(index);
    const double alpha = opacity(index);
    if (shift == 0 && alpha == 1) {
        draw(option);
        return;
    }
    QStyleOptionViewItem moved = option;
    moved.rect.translate(0, shift);
    painter.save();
    // Multiplied with the painter's own opacity, so a row inside an already faded drawing is not
    // made more opaque than it.
    painter.setOpacity(painter.opacity() * alpha);
    draw(moved);
    painter.restore();
}

QHash<QString, int> KeyedRowMotion::tops(bool drawn) const {
    QHash<QString, int> tops;
    QAbstractItemModel* model = view_.model();
    const int height = view_.viewport()->height();
    // The walk starts from the row under the viewport's top left corner and stops at the first one
    // below the bottom edge, so its cost follows the rows in sight and not the size of the model.
    // With no row at that point the result is empty and nothing moves.
    const QModelIndex first = view_.indexAt(QPoint(1, 1));
    if (!first.isValid())
        return tops;
    for (int row = first.row(); row < model->rowCount(first.parent()); ++row) {
        const QModelIndex index = model->index(row, first.column(), first.parent());
        const QRect rect = view_.visualRect(index);
        if (rect.top() >= height)
            break;
        tops.insert(index.data(keyRole_).toString(), rect.top() + (drawn ? offset(index) : 0));
    }
    return tops;
}

void KeyedRowMotion::capture() {
    // A change that follows another before it played keeps the first picture.
    if (captured_)
        return;
    captured_ = true;
    // tops(true) adds the running shift, so it must be read while moves_ and progress_ still
    // belong to the old change. A hidden view leaves the picture empty.
    before_ = view_.isVisible() ? tops(true) : QHash<QString, int>{};
}

void KeyedRowMotion::noteArrivals(int first, int last) {
    if (!view_.isVisible())
        return;
    // Only arrivals that can be in sight: never more rows than a screenful.
    const int limit = std::max(1, view_.viewport()->height());
    QAbstractItemModel* model = view_.model();
    // Persistent indexes, because further changes may renumber or remove these rows before play
    // reads their keys. With a viewport 600 pixels high, an insertion of 10000 rows notes the
    // first 600.
    for (int row = first; row <= last && row - first < limit; ++row)
        pendingArrivals_.append(QPersistentModelIndex(model->index(row, 0)));
}

void KeyedRowMotion::play() {
    // Each signal queues its own call: the first plays everything gathered so far, and the others
    // find captured_ cleared and return.
    if (!captured_)
        return;
    captured_ = false;
    const QHash<QString, int> before = std::exchange(before_, {});
    const QList<QPersistentModelIndex> arrivals = std::exchange(pendingArrivals_, {});
    const MotionAnimation animation = animation_();
    if (!view_.isVisible() || animation.duration.count() <= 0) {
        run_->stop();
        moves_.clear();
        arrivals_.clear();
        progress_ = 1;
        return;
    }
    // The places the rows have now; the picture before held the running
    // move, so a row moved again starts from where it was drawn.
    const QHash<QString, int> after = tops(false);
    QHash<QString, int> moves;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before.constFind(it.key());
        // A key without an earlier top was not in sight before, so there is no place to move it
        // from.
        if (was == before.cend())
            continue;
        // A row on its way from 100 to 60 is drawn at 80 halfway; if a new change puts it at 20,
        // its distance is 80 - 20 = 60 and it goes on from 80 without a jump.
        const int distance = *was - it.value();
        if (distance != 0)
            moves.insert(it.key(), distance);
    }
    QHash<QString, bool> entering;
    for (const QPersistentModelIndex& index : arrivals) {
        const QString key = index.data(keyRole_).toString();
        // Rows removed again before the play have an invalid index, and rows outside the viewport
        // are missing from after; neither counts as an arrival.
        if (index.isValid() && after.contains(key))
            entering.insert(key, true);
    }
    // Stopped before the maps and progress_ are replaced, so the old run cannot write its progress
    // over the new change.
    run_->stop();
    moves_ = std::move(moves);
    arrivals_ = std::move(entering);
    progress_ = 0;
    if (moves_.isEmpty() && arrivals_.isEmpty()) {
        progress_ = 1;
        return;
    }
    run_->setDuration(static_cast<int>(animation.duration.count()));
    run_->setEasingCurve(animation.curve);
    run_->start();
    view_.viewport()->update();
}

// sight must be an ancestor of the rows, as mapTo requires. What is kept is the position in the
// row's own parent, the one play moves it in. The rows are held by plain pointer and must live
// until play.
void WidgetRowMoves::note(const QList<QWidget*>& rows, const QWidget& sight) {
    if (!sight.isVisible())
        return;
    for (QWidget* row : rows) {
        if (!row || !row->isVisible())
            continue;
        const QRect inSight(row->mapTo(&sight, QPoint()), row->size());
        if (inSight.intersects(sight.rect()))
            noted_.insert(row, row->pos());
    }
}

void WidgetRowMoves::play(const MotionAnimation& animation) {
    const QHash<QWidget*, QPoint> noted = std::exchange(noted_, {});
    // An animation deletes itself when it stops and goes with its row, its parent; either way the
    // guarded pointer turns null and the entry is dropped here.
    for (auto it = running_.begin(); it != running_.end();)
        it = it.value() ? std::next(it) : running_.erase(it);
    for (auto it = noted.cbegin(); it != noted.cend(); ++it) {
        QWidget* row = it.key();
        QPoint place = row->pos();
        if (QPointer<QAbstractAnimation> old = running_.take(row)) {
            // A row the layout left alone is still where the last move put
            // it; that move's end is its place.
            auto* move = static_cast<QPropertyAnimation*>(old.data());
            // A row moving from 0 to 40 and now at 10 is noted at 10. If the layout did not touch
            // it, its position still equals the move's current value, so its place is 40 and the
            // new move runs from 10 to 40. Any other position was set by the layout and is taken
            // as it is.
            if (place == move->currentValue().toPoint())
                place = move->endValue().toPoint();
            move->stop();
            // Put at its place first, so a row that gets no new move below does not stay halfway.
            row->move(place);
        }
        if (!row->isVisible() || place == it.value() || animation.duration.count() <= 0)
            continue;
        auto* move = new QPropertyAnimation(row, "pos", row);
        move->setStartValue(it.value());
        move->setEndValue(place);
        move->setDuration(static_cast<int>(animation.duration.count()));
        move->setEasingCurve(animation.curve);
        row->move(it.value());
        running_.insert(row, move);
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

int WidgetRowMoves::moving() const {
    int count = 0;
    for (const QPointer<QAbstractAnimation>& move : running_)
        if (move && move->state() == QAbstractAnimation::Running)
            ++count;
    return count;
}

} // namespace orvane
