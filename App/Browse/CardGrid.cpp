/*
 * Lays out a model's videos as a scrolled grid, with cards_ holding cards for the lines near the
 * viewport. Scrolling, resizing and changes of the rows lead to relayout(), which reuses the cards
 * it has, makes those lacking and hands on or deletes the rest. A change of rows is bracketed:
 * beginChange() notes rows and positions, relayout() does nothing while changing_ is set, and
 * finishChange() lays out once and has CardMotion play the difference. CardFocus reaches the grid
 * through three callbacks: a card's row, a row's neighbour and a row's card.
 */
#include "Browse/CardGrid.h"

#include "Browse/CardFocus.h"
#include "Browse/CardMotion.h"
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
                   QWidget* parent, std::function<bool()> reduceMotion)
    : QScrollArea(parent), model_(model), selection_(selection), makeCard_(std::move(makeCard)) {
    setObjectName(QStringLiteral("cardGrid"));
    // The cards take the focus, not the area around them.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // relayout() sizes content_ itself; a resizable widget would be sized by the scroll area.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("cardGridContent"));
    content_->installEventFilter(this);
    setWidget(content_);
    motion_ = new CardMotion(*content_, std::move(reduceMotion));
    focus_ = new CardFocus(
        *content_,
        {[this](const BrowseCard& card) {
             // A card on its way out can still have the focus while cards_ holds no card or
             // another one for its id; it then has no place, and the key moves nothing.
             const auto* video = qobject_cast<const VideoCard*>(&card);
             return video && cards_.value(video->entry().id) == video
                        ? model_.row(video->entry().id)
                        : -1;
         },
         [this](int from, int key) {
             return CardFocus::gridNeighbour(from, key, columnsFor(viewport()->width()).count,
                                             model_.rowCount());
         },
         [this](int row) -> BrowseCard* { return reveal(row); }});
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CardGrid::relayout);
    connect(&model_, &QAbstractItemModel::rowsAboutToBeInserted, this, &CardGrid::beginChange);
    connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CardGrid::beginChange);
    connect(&model_, &QAbstractItemModel::rowsAboutToBeMoved, this, &CardGrid::beginChange);
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Ids are kept rather than rows, because a later step of the same change can shift
                // the rows.
                for (int row = first; row <= last; ++row)
                    inserted_.insert(model_.entries()[static_cast<std::size_t>(row)].id);
            });
    // The model ends every change of its order with orderChanged; a change
    // that came otherwise plays once the event loop is back.
    const auto changed = [this] {
        // When orderChanged came first, this queued call finds changing_ unset and does nothing.
        QMetaObject::invokeMethod(this, &CardGrid::finishChange, Qt::QueuedConnection);
    };
    connect(&model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&model_, &VideoListModel::orderChanged, this, &CardGrid::finishChange);
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset drops a change still open; with changing_ set, relayout() would return at once.
        // Emptying inserted_ keeps the new cards from fading in.
        changing_ = false;
        inserted_.clear();
        relayout();
    });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                dataChanged(topLeft.row(), bottomRight.row(),
                            topLeft.column() == 0 &&
                                bottomRight.column() == model_.columnCount() - 1);
            });
    relayout();
}

QRect CardGrid::sight() const {
    return {0, verticalScrollBar()->value(), viewport()->width(), viewport()->height()};
}

// Runs on the signals sent before the rows change, while the old rows and positions can still be
// read. Further steps before finishChange() join the same change and keep the first notes, so the
// motion starts from where the cards were at the outset.
void CardGrid::beginChange() {
    if (changing_)
        return;
    changing_ = true;
    rowsBefore_ = model_.rowIndex();
    QHash<QString, QWidget*> shown;
    shown.reserve(cards_.size());
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it)
        shown.insert(it.key(), it.value());
    motion_->note(shown);
}

// The order matters: changing_ is unset first, or relayout() would do nothing; inserted_ and
// rowsBefore_ are read by relayout() and so are cleared after it; play() comes last, because it
// measures each move from the noted position to the place just laid out.
void CardGrid::finishChange() {
    if (!changing_)
        return;
    changing_ = false;
    finishing_ = true;
    relayout();
    finishing_ = false;
    inserted_.clear();
    rowsBefore_.clear();
    QHash<QString, QWidget*> shown;
    shown.reserve(cards_.size());
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it)
        shown.insert(it.key(), it.value());
    motion_->play(shown, sight());
}

QRect CardGrid::placeOf(int row, const Columns& columns, int height) const {
    const int pitch = std::max(1, height + rowGap);
    const int column = row % columns.count;
    const int line = row / columns.count;
    return QRect(columns.left + column * (columns.width + columnGap), inset + line * pitch,
                 columns.width, height);
}

VideoCard* CardGrid::makeCard(int row) {
    VideoCard* card = makeCard_(row, content_);
    focus_->adopt(*card);
    return card;
}

VideoCard* CardGrid::reveal(int row) {
    if (row < 0 || row >= model_.rowCount())
        return nullptr;
    const Columns columns = columnsFor(viewport()->width());
    const QRect place = placeOf(row, columns, cardHeight(columns.width));
    QScrollBar& scroll = *verticalScrollBar();
    // The gap is brought into sight too: for the first line, whose top is 20, this scrolls to 0.
    if (place.top() - rowGap < scroll.value())
        scroll.setValue(place.top() - rowGap);
    else if (place.bottom() + rowGap > scroll.value() + viewport()->height())
        scroll.setValue(place.bottom() + rowGap - viewport()->height());
    // A change of the scroll lays the cards out; one in the middle of a
    // change of rows is made now.
    relayout();
    return cards_.value(model_.entries()[static_cast<std::size_t>(row)].id);
}

void CardGrid::placeTabStop() {
    std::vector<BrowseCard*> made;
    made.reserve(static_cast<std::size_t>(cards_.size()));
    VideoCard* first = nullptr;
    int firstRow = -1;
    const QRect seen = sight();
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        made.push_back(it.value());
        const int row = model_.row(it.key());
        if (row >= 0 && (firstRow < 0 || row < firstRow) &&
            it.value()->geometry().intersects(seen)) {
            first = it.value();
            firstRow = row;
        }
    }
    focus_->placeStop(made, first);
}

CardGrid::Columns CardGrid::columnsFor(int viewportWidth) {
    const int available = std::max(viewportWidth - 2 * inset, minColumn);
    Columns columns;
    // n columns need n * 200 + (n - 1) * 16 pixels, hence the gap added to both sides of the
    // division. A viewport of 1000 leaves 960: 976 / 216 gives 4 columns, each (960 - 48) / 4 =
    // 228 wide.
    columns.count = std::max(1, (available + columnGap) / (minColumn + columnGap));
    columns.width =
        std::min(maxColumn, (available - columnGap * (columns.count - 1)) / columns.count);
    const int total = columns.count * columns.width + columnGap * (columns.count - 1);
    // Space is left over when maxColumn caps the width: a viewport of 455 leaves 415 for one
    // column of 280, so left is 20 + 135 / 2 = 87.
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
        // Calls makeCard_ directly, so that focus_ does not adopt this card; it has no parent and
        // is deleted when made goes out of scope.
        made.reset(makeCard_(0, nullptr));
        probe = made.get();
    }
    // The 0 is not stored, so the height is measured once there are rows.
    if (!probe)
        return 0;
    measuredWidth_ = width;
    measuredHeight_ =
        std::max(probe->layout()->heightForWidth(width), probe->minimumSizeHint().height());
    return measuredHeight_;
}

void CardGrid::relayout() {
    // In the middle of a change the rows are laid out once it is all in.
    if (changing_)
        return;
    const int rows = model_.rowCount();
    const Columns columns = columnsFor(viewport()->width());
    const int height = cardHeight(columns.width);
    const int rowCount = (rows + columns.count - 1) / columns.count;
    const int contentHeight =
        rowCount == 0 ? 0 : 2 * inset + rowCount * height + (rowCount - 1) * rowGap;
    // At least as high as the viewport, so that a click below the last card still lands on
    // content_ and clears the selection. The new size can also change the scroll value, which is
    // therefore read after this.
    content_->resize(viewport()->width(), std::max(contentHeight, viewport()->height()));

    // Rows within a viewport's height above and below the visible part.
    const int top = verticalScrollBar()->value() - viewport()->height();
    const int bottom = verticalScrollBar()->value() + 2 * viewport()->height();
    const int pitch = std::max(1, height + rowGap);
    const int firstRow = std::max(0, (top - inset) / pitch);
    const int lastRow = std::min(rowCount - 1, std::max(0, (bottom - inset) / pitch));
    const int first = firstRow * columns.count;
    const int last = std::min(rows - 1, (lastRow + 1) * columns.count - 1);

    const QRect seen = sight();
    const auto placeOf = [&](int row) { return this->placeOf(row, columns, height); };
    QHash<QString, VideoCard*> kept;
    for (int row = first; row <= last && rows > 0; ++row) {
        const LibraryEntry& entry = model_.entries()[static_cast<std::size_t>(row)];
        const QRect place = placeOf(row);
        VideoCard* card = cards_.take(entry.id);
        bool arriving = false;
        if (!card) {
            if (QWidget* passing = motion_->takeBack(entry.id)) {
                // On its way out of reach, and back in it.
                card = static_cast<VideoCard*>(passing);
            } else if (QWidget* back = motion_->revive(entry.id)) {
                // Going out, and back before it was gone.
                card = static_cast<VideoCard*>(back);
                // While going out the card was not in cards_, so dataChanged() passed it by; it
                // takes the entry anew.
                card->setEntry(entry);
            } else {
                card = makeCard(row);
                // A video that came in where it is seen comes in; one that
                // was out of reach comes from its old place; the others
                // were there already, out of sight.
                arriving = inserted_.contains(entry.id) && place.intersects(seen);
                if (!arriving)
                    card->show();
                // A card made now has no noted position, and play() would not move it; its old
                // row, laid out in the present columns, gives the start.
                if (const int was = rowsBefore_.value(entry.id, -1); finishing_ && was >= 0) {
                    const QRect before = placeOf(was);
                    if (before.intersects(seen) || place.intersects(seen))
                        motion_->noteAt(entry.id, before.topLeft());
                }
            }
        }
        // During a move this adds what is left of the way, so that a layout in between does not
        // make the card jump to its end.
        card->setGeometry(QRect(motion_->place(entry.id, *card, place.topLeft()), place.size()));
        if (arriving)
            motion_->arrive(*card);
        kept.insert(entry.id, card);
    }
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        // A video that left the page while seen goes out; one that moved
        // out of reach while seen moves there; the others only left the
        // part near sight.
        const int row = model_.row(it.key());
        // depart() and pass() take over the card's deletion. pass() sets it aside for the play()
        // that follows in finishChange(), hence the test of finishing_. The rest use
        // deleteLater(), because a key press can lead here through reveal() while the card that
        // got the key is still handling it.
        const bool seenNow = it.value()->geometry().intersects(seen);
        if (row < 0 && seenNow)
            motion_->depart(it.key(), *it.value());
        else if (row >= 0 && seenNow && finishing_)
            motion_->pass(it.key(), *it.value(), placeOf(row).topLeft());
        else
            it.value()->deleteLater();
    }
    cards_ = std::move(kept);
    placeTabStop();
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
    // The base class watches content_ as well, to keep the scroll bars in step with its size.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace orvane
