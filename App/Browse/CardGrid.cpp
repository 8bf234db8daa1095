#include "Browse/CardGrid.h"

#include "Browse/PageSelection.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListModel.h"

#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace orvane {

CardGrid::CardGrid(VideoListModel& model, PageSelection& selection, CardMaker makeCard,
                   QWidget* parent)
    : QScrollArea(parent), model_(model), selection_(selection), makeCard_(std::move(makeCard)) {
    setObjectName(QStringLiteral("cardGrid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("cardGridContent"));
    content_->installEventFilter(this);
    setWidget(content_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CardGrid::relayout);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &CardGrid::relayout);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &CardGrid::relayout);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, &CardGrid::relayout);
    connect(&model_, &QAbstractItemModel::modelReset, this, &CardGrid::relayout);
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                dataChanged(topLeft.row(), bottomRight.row(),
                            topLeft.column() == 0 &&
                                bottomRight.column() == model_.columnCount() - 1);
            });
    relayout();
}

CardGrid::Columns CardGrid::columnsFor(int viewportWidth) {
    const int available = std::max(viewportWidth - 2 * inset, minColumn);
    Columns columns;
    columns.count = std::max(1, (available + columnGap) / (minColumn + columnGap));
    columns.width =
        std::min(maxColumn, (available - columnGap * (columns.count - 1)) / columns.count);
    const int total = columns.count * columns.width + columnGap * (columns.count - 1);
    columns.left = inset + std::max(0, (available - total) / 2);
    return columns;
}

int CardGrid::cardHeight(int width) {
    if (width == measuredWidth_)
        return measuredHeight_;
    // Every card has the same shape: a 16:9 picture, two title lines and
    // one subtitle line; one card tells the height for the width.
    VideoCard* probe = cards_.isEmpty() ? nullptr : *cards_.constBegin();
    std::unique_ptr<VideoCard> made;
    if (!probe && model_.rowCount() > 0) {
        made.reset(makeCard_(0, nullptr));
        probe = made.get();
    }
    if (!probe)
        return 0;
    measuredWidth_ = width;
    measuredHeight_ =
        std::max(probe->layout()->heightForWidth(width), probe->minimumSizeHint().height());
    return measuredHeight_;
}

void CardGrid::relayout() {
    const int rows = model_.rowCount();
    const Columns columns = columnsFor(viewport()->width());
    const int height = cardHeight(columns.width);
    const int rowCount = (rows + columns.count - 1) / columns.count;
    const int contentHeight =
        rowCount == 0 ? 0 : 2 * inset + rowCount * height + (rowCount - 1) * rowGap;
    content_->resize(viewport()->width(), std::max(contentHeight, viewport()->height()));

    // Rows within a viewport's height above and below the visible part.
    const int top = verticalScrollBar()->value() - viewport()->height();
    const int bottom = verticalScrollBar()->value() + 2 * viewport()->height();
    const int pitch = std::max(1, height + rowGap);
    const int firstRow = std::max(0, (top - inset) / pitch);
    const int lastRow = std::min(rowCount - 1, std::max(0, (bottom - inset) / pitch));
    const int first = firstRow * columns.count;
    const int last = std::min(rows - 1, (lastRow + 1) * columns.count - 1);

    QHash<QString, VideoCard*> kept;
    for (int row = first; row <= last && rows > 0; ++row) {
        const LibraryEntry& entry = model_.entries()[static_cast<std::size_t>(row)];
        VideoCard* card = cards_.take(entry.id);
        if (!card) {
            card = makeCard_(row, content_);
            card->show();
        }
        const int column = row % columns.count;
        const int line = row / columns.count;
        card->setGeometry(columns.left + column * (columns.width + columnGap), inset + line * pitch,
                          columns.width, height);
        kept.insert(entry.id, card);
    }
    for (VideoCard* gone : std::as_const(cards_))
        gone->deleteLater();
    cards_ = std::move(kept);
}

void CardGrid::dataChanged(int top, int bottom, bool whole) {
    for (int row = top; row <= bottom; ++row) {
        if (row < 0 || row >= model_.rowCount())
            continue;
        const LibraryEntry& entry = model_.entries()[static_cast<std::size_t>(row)];
        VideoCard* card = cards_.value(entry.id);
        if (!card)
            continue;
        if (whole)
            card->setEntry(entry);
        else
            card->refreshMarks();
    }
}

void CardGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

bool CardGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::MouseButtonPress) {
        // A click that no card took: on the empty space between them.
        selection_.clear();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace orvane
