// The keyed moves of an item view's rows: when the model moves, inserts or
// removes rows, each row in sight that kept its key but changed its place is
// drawn from where it was to where it is now, and rows that came in fade in.
// Rows out of sight and rows that stayed put are not touched, so a change
// costs the same in a list of ten rows as in one of ten thousand. The
// model has changed when the move starts; only the drawing lags.
#pragma once

#include "Shell/Motion.h"

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractAnimation;
class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;
class QVariantAnimation;

namespace orvane {

class KeyedRowMotion : public QObject {
    Q_OBJECT
public:
    // keyRole: the model role that names a row for good; animation: what a
    // change plays now (the caller's Reduce Motion rule applied).
    KeyedRowMotion(QAbstractItemView& view, int keyRole,
                   std::function<MotionAnimation()> animation);

    // Where the delegate draws the row, relative to its place, and how
    // opaque.
    int offset(const QModelIndex& index) const;
    double opacity(const QModelIndex& index) const;
    // Draws the row through draw, moved and faded as the running change says.
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  const std::function<void(const QStyleOptionViewItem&)>& draw) const;
    // The rows being moved or faded in by the running change.
    int changingRows() const { return static_cast<int>(moves_.size() + arrivals_.size()); }
    bool isRunning() const;

private:
    // The keys of the rows in sight and their tops: where each is drawn, or
    // its place in the layout.
    QHash<QString, int> tops(bool drawn) const;
    void capture();
    void noteArrivals(int first, int last);
    void play();

    QAbstractItemView& view_;
    const int keyRole_;
    std::function<MotionAnimation()> animation_;
    QVariantAnimation* run_;
    double progress_ = 1;
    QHash<QString, int> before_;   // captured before the model changed
    QHash<QString, int> moves_;    // key -> distance still to go at progress 0
    QHash<QString, bool> arrivals_; // keys of rows that came in
    QList<QPersistentModelIndex> pendingArrivals_; // read when the change plays
    bool captured_ = false;
};

// The same for rows that are widgets of a layout: note where the rows are,
// change the layout, then play, and each row in sight that changed place is
// moved from where it was drawn to where the layout put it. The next
// layout pass puts a row still moving at its place.
class WidgetRowMoves : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Notes the rows that show inside sight (the scroll area's viewport).
    void note(const QList<QWidget*>& rows, const QWidget& sight);
    // The layouts holding the rows must have been activated.
    void play(const MotionAnimation& animation);
    int moving() const;

private:
    QHash<QWidget*, QPoint> noted_;
    QHash<QWidget*, QPointer<QAbstractAnimation>> running_;
};

} // namespace orvane
