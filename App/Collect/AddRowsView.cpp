#include "Collect/AddRowsView.h"

#include "Collect/AddItemRow.h"
#include "Collect/AddVideosModel.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Guesses for rows of a shape not measured yet: a header of two text lines
// beside the thumbnail, a third line for the grouping checkbox or a wrapped
// failure, and an open checklist's tools and entries below.
constexpr int headerGuess = 54;
constexpr int tallHeaderGuess = 72;
constexpr int checklistToolsGuess = 36;
constexpr int entryGuess = 38;

// Shapes: rows of one shape are as high as each other, nearly enough to lay
// out rows that were never made.
constexpr int pendingShape = 0;
constexpr int failedShape = 1;
constexpr int foundShape = 2;
constexpr int listShape = 3;        // + 1 with the grouping checkbox
constexpr int openListShape = 100;  // + 2 × listed videos, + 1 with the checkbox

} // namespace

// The content under the rows: as high as all of them, drawing the dividers
// between those in sight.
class AddRowsView::Host : public QWidget {
public:
    Host(AddRowsView& view, QWidget* parent) : QWidget(parent), view_(view) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        view_.paintDividers(painter, event->rect());
    }

private:
    AddRowsView& view_;
};

AddRowsView::AddRowsView(AddVideosModel& model, std::function<bool()> reduceMotion,
                         QWidget* parent)
    : QScrollArea(parent), model_(model), reduceMotion_(std::move(reduceMotion)) {
    setObjectName(QStringLiteral("add-rows"));
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host_ = new Host(*this, this);
    host_->setObjectName(QStringLiteral("add-rows-host"));
    host_->setAutoFillBackground(false);
    setWidget(host_);
    connect(&model_, &AddVideosModel::rowsChanged, this, &AddRowsView::rowsChanged);
    connect(&model_, &AddVideosModel::rowChanged, this, &AddRowsView::rowChanged);
    rowsChanged();
}

AddItemRow* AddRowsView::row(const QString& line) const {
    return made_.value(line, nullptr);
}

QList<AddItemRow*> AddRowsView::madeRows() const {
    return made_.values();
}

int AddRowsView::rowTop(const QString& line) const {
    const auto found = placeOf_.constFind(line);
    return found == placeOf_.cend() || *found >= places_.size() ? -1 : tops_[*found];
}

void AddRowsView::scrollToRow(const QString& line) {
    layOutNow();
    const auto found = placeOf_.constFind(line);
    if (found == placeOf_.cend())
        return;
    const int height = places_[*found].height;
    ensureVisible(0, tops_[*found] + height / 2, 0, height / 2 + 1);
    layOutNow();
}

void AddRowsView::layOutNow() {
    layOut();
}

void AddRowsView::rowsChanged() {
    // Places are kept by line, so a row that stays keeps its height and its
    // widget (its checklist, focus and place in the scroll).
    std::vector<Place> places;
    QHash<QString, std::size_t> placeOf;
    const std::vector<AddItem>& items = model_.items();
    places.reserve(items.size());
    placeOf.reserve(static_cast<qsizetype>(items.size()));
    entering_.clear();
    for (const AddItem& item : items) {
        const auto kept = placeOf_.constFind(item.line);
        placeOf.insert(item.line, places.size());
        if (kept != placeOf_.cend()) {
            places.push_back(places_[*kept]);
        } else {
            places.push_back(Place{item.line});
            entering_.insert(item.line);
        }
        places.back().code = item.stateCode();
        places.back().expanded = item.expanded;
    }
    places_ = std::move(places);
    placeOf_ = std::move(placeOf);
    const bool reduce = reduceMotion();
    // Rows that came or went move the others; only those in sight glide.
    if (!reduce)
        pendingMotion_ = Motion::quick();
    for (auto it = made_.begin(); it != made_.end();) {
        if (placeOf_.contains(it.key())) {
            ++it;
            continue;
        }
        if (inSight(*it.value()))
            Motion::remove(*it.value(), Motion::change(ViewChange{}, reduce),
                           Motion::animation(Motion::quick(), reduce));
        it.value()->removeEventFilter(this);
        it.value()->hide();
        it.value()->deleteLater();
        glides_.remove(it.key());
        it = made_.erase(it);
    }
    // Laid out at once, so that the rows of what was just pasted are there
    // when the caller looks; changes of single rows wait for the next pass.
    layOut();
}

void AddRowsView::rowChanged(const QString& line) {
    AddItemRow* shown = made_.value(line, nullptr);
    const auto found = placeOf_.constFind(line);
    const AddItem* item = model_.item(line);
    if (item && found != placeOf_.cend() && *found < places_.size()) {
        // Only a new state (or more listed videos) moves the rows around
        // with the sheet's spring; opening or closing a checklist moves them
        // with the choose button's short ease-out. Other edits, and changes
        // of rows out of sight, lay out at once.
        Place& place = places_[*found];
        const int code = item->stateCode();
        const bool newState = code != place.code;
        const bool opened = item->expanded != place.expanded;
        place.code = code;
        place.expanded = item->expanded;
        if ((newState || opened) && shown && inSight(*shown) && !reduceMotion())
            pendingMotion_ = newState ? Motion::quick() : Motion::easeOut(0.15);
    }
    if (shown)
        shown->refresh();
    scheduleLayout();
}

int AddRowsView::glideOffset(const QString& line) const {
    const MotionValue* glide = glides_.value(line, nullptr);
    return glide ? static_cast<int>(std::lround(glide->value())) : 0;
}

int AddRowsView::gliding() const {
    return static_cast<int>(std::count_if(glides_.cbegin(), glides_.cend(),
                                          [](const MotionValue* glide) {
                                              return glide->isRunning();
                                          }));
}

MotionValue& AddRowsView::glideOf(AddItemRow& row) {
    if (MotionValue* glide = glides_.value(row.line(), nullptr))
        return *glide;
    // Owned by the row: it goes with it, and a hidden row is at its place.
    auto* glide = new MotionValue(row, 0, [this, &row](double offset) {
        const auto found = placeOf_.constFind(row.line());
        if (made_.value(row.line(), nullptr) != &row || found == placeOf_.cend() ||
            *found >= places_.size() || tops_.size() != places_.size() + 1)
            return;
        row.move(0, tops_[*found] + static_cast<int>(std::lround(offset)));
        // The dividers go with the rows.
        host_->update();
        if (offset == 0)
            scheduleLayout(); // rows that glided out of sight go now
    });
    glides_.insert(row.line(), glide);
    return *glide;
}

void AddRowsView::setComingHeight(int height) {
    if (height == comingHeight_)
        return;
    const bool grows = height > sightHeight();
    comingHeight_ = height;
    if (grows)
        layOut();
}

int AddRowsView::sightHeight() const {
    return std::max(viewport()->height(), comingHeight_);
}

void AddRowsView::glideRows(const QHash<AddItemRow*, int>& before,
                            const std::optional<MotionAnimation>& motion) {
    const int sight = sightHeight();
    const auto seen = [sight](int top, int height) { return top < sight && top + height > 0; };
    for (auto it = made_.cbegin(); it != made_.cend(); ++it) {
        AddItemRow* row = it.value();
        const auto was = before.constFind(row);
        if (was == before.cend())
            continue; // made just now: it shows at its place
        const int place = tops_[placeOf_.value(it.key())] + host_->y();
        MotionValue* glide = glides_.value(it.key(), nullptr);
        const int drawn = place + (glide ? static_cast<int>(std::lround(glide->value())) : 0);
        if (*was == drawn)
            continue; // its place stayed: a glide under way goes on
        if (motion && (seen(*was, row->height()) || seen(place, row->height()))) {
            // From where it was drawn, so a glide that is interrupted turns
            // towards the new place without a jump.
            MotionValue& moving = glideOf(*row);
            moving.jumpTo(*was - place);
            moving.animateTo(0, *motion);
        } else if (glide) {
            glide->jumpTo(0);
        }
    }
}

void AddRowsView::scheduleLayout() {
    if (layoutPending_)
        return;
    layoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (layoutPending_)
                layOut();
        },
        Qt::QueuedConnection);
}

void AddRowsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layOut();
}

void AddRowsView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    // At once: rows scrolled into sight must be there before they are drawn.
    if (!layingOut_)
        layOut();
}

bool AddRowsView::eventFilter(QObject* watched, QEvent* event) {
    // A made row whose content changed size asks its layout again.
    if (event->type() == QEvent::LayoutRequest)
        scheduleLayout();
    return QScrollArea::eventFilter(watched, event);
}

int AddRowsView::shapeOf(const AddItem& item) {
    if (item.failed())
        return failedShape;
    if (item.found())
        return foundShape;
    const Resolver::Listing* listing = item.listing();
    if (!listing)
        return pendingShape;
    const int grouping = !item.addsOnlySingle() && !listing->title.isEmpty() ? 1 : 0;
    if (item.expanded && !item.addsOnlySingle())
        return openListShape + 2 * static_cast<int>(listing->videos.size()) + grouping;
    return listShape + grouping;
}

int AddRowsView::estimate(const AddItem& item, int shape) const {
    const auto measured = measuredShapes_.constFind(shape);
    if (measured != measuredShapes_.cend())
        return *measured;
    if (shape >= openListShape) {
        const auto closed = measuredShapes_.constFind(listShape + (shape - openListShape) % 2);
        const int header = closed != measuredShapes_.cend() ? *closed : tallHeaderGuess;
        const auto videos = item.listing() ? item.listing()->videos.size() : 0;
        return header + checklistToolsGuess + entryGuess * static_cast<int>(videos);
    }
    return shape == failedShape || shape == listShape + 1 ? tallHeaderGuess : headerGuess;
}

AddItemRow* AddRowsView::make(const QString& line) {
    auto* made = new AddItemRow(model_, line, host_, reduceMotion_);
    made->installEventFilter(this);
    made_.insert(line, made);
    made->show();
    return made;
}

int AddRowsView::measure(AddItemRow& row) const {
    const int width = viewport()->width();
    const int height = row.hasHeightForWidth() ? row.heightForWidth(width) : -1;
    return std::max(1, height > 0 ? height : row.sizeHint().height());
}

std::pair<std::size_t, std::size_t> AddRowsView::placesIn(int from, int to) const {
    if (places_.empty())
        return {0, 0};
    const auto begin = tops_.begin();
    const auto end = tops_.begin() + static_cast<std::ptrdiff_t>(places_.size());
    const auto after = std::upper_bound(begin, end, from);
    const std::size_t first = after == begin ? 0 : static_cast<std::size_t>(after - begin - 1);
    const std::size_t last = static_cast<std::size_t>(std::lower_bound(begin, end, to) - begin);
    return {first, std::max(first, last)};
}

void AddRowsView::layOut() {
    if (layingOut_) {
        // Asked from inside a layout (a resize it caused): once more after.
        scheduleLayout();
        return;
    }
    layoutPending_ = false;
    layingOut_ = true;
    const int heightBefore = contentHeight_;
    const std::vector<AddItem>& items = model_.items();
    const int width = viewport()->width();
    // Where the made rows are drawn now, for those that glide.
    std::optional<MotionAnimation> motion = std::exchange(pendingMotion_, std::nullopt);
    QHash<AddItemRow*, int> drawnBefore;
    if (isVisible()) {
        drawnBefore.reserve(made_.size());
        for (AddItemRow* shown : std::as_const(made_))
            drawnBefore.insert(shown, shown->y() + host_->y());
    } else {
        motion.reset();
    }
    if (width != laidOutWidth_) {
        // Text wraps differently at another width: every height is a guess
        // again until its row is measured.
        laidOutWidth_ = width;
        measuredShapes_.clear();
        for (Place& place : places_)
            place.shape = -1;
    }
    QScrollBar* bar = verticalScrollBar();
    // The first row in sight stays where it is while rows above it change
    // height.
    // At the very top the list stays at the top, so that a line pasted
    // first shows.
    QString anchor;
    int anchorOffset = 0;
    if (bar->value() > 0 && !places_.empty() && tops_.size() == places_.size() + 1) {
        const std::size_t first = placesIn(bar->value(), bar->value() + 1).first;
        if (first < places_.size()) {
            anchor = places_[first].line;
            anchorOffset = bar->value() - tops_[first];
        }
    }

    QPointer<QWidget> focused = QApplication::focusWidget();
    std::vector<bool> wanted;
    bool changed = true;
    // Rows made this round may be higher or lower than guessed, which moves
    // the band in sight: a few rounds settle it, the next pass the rest.
    for (int round = 0; round < 4 && changed; ++round) {
        changed = false;
        tops_.assign(places_.size() + 1, 0);
        int top = 0;
        for (std::size_t i = 0; i < places_.size(); ++i) {
            Place& place = places_[i];
            const AddItem& item = items[i];
            const int shape = shapeOf(item);
            if (AddItemRow* shown = made_.value(place.line, nullptr)) {
                place.height = measure(*shown);
                place.shape = shape;
                measuredShapes_.insert(shape, place.height);
            } else if (place.shape != shape) {
                place.shape = -1;
                place.height = estimate(item, shape);
            }
            tops_[i] = top;
            top += place.height + (i + 1 < places_.size() ? dividerHeight : 0);
        }
        tops_[places_.size()] = top;
        contentHeight_ = top;
        if (host_->size() != QSize(width, std::max(top, 1)))
            host_->resize(width, std::max(top, 1));
        if (const auto kept = placeOf_.constFind(anchor); kept != placeOf_.cend())
            bar->setValue(tops_[*kept] + anchorOffset);

        // Rows are made a page above and below what is in sight, so that
        // scrolling a little finds them ready.
        const int sight = std::max(sightHeight(), 1);
        const int from = bar->value() - sight;
        const int to = bar->value() + 2 * sight;
        const auto [first, last] = placesIn(from, to);
        wanted.assign(places_.size(), false);
        for (std::size_t i = first; i < last; ++i) {
            wanted[i] = true;
            if (made_.contains(places_[i].line))
                continue;
            AddItemRow* fresh = make(places_[i].line);
            const int height = measure(*fresh);
            places_[i].shape = shapeOf(items[i]);
            measuredShapes_.insert(places_[i].shape, height);
            if (height != places_[i].height) {
                places_[i].height = height;
                changed = true;
            }
        }
    }
    if (changed)
        scheduleLayout();

    for (auto it = made_.begin(); it != made_.end();) {
        const std::size_t index = placeOf_.value(it.key());
        AddItemRow* shown = it.value();
        // The row holding the focus stays, so typing in it goes on.
        const bool holdsFocus = focused && shown->isAncestorOf(focused);
        // A row in sight that is moving out of it glides away first; the
        // layout after its glide drops it.
        const auto was = drawnBefore.constFind(shown);
        const MotionValue* glide = glides_.value(it.key(), nullptr);
        const bool leaving = (motion && was != drawnBefore.cend() && *was < sightHeight() &&
                              *was + shown->height() > 0) ||
                             (glide && glide->isRunning());
        if (wanted[index] || holdsFocus || leaving) {
            shown->setGeometry(0, tops_[index] + glideOffset(it.key()), width,
                               places_[index].height);
            ++it;
            continue;
        }
        shown->removeEventFilter(this);
        shown->hide();
        shown->deleteLater();
        glides_.remove(it.key());
        it = made_.erase(it);
    }
    glideRows(drawnBefore, motion);
    host_->update();
    layingOut_ = false;
    if (motion || contentHeight_ != heightBefore)
        changeMotion_ = motion;
    if (contentHeight_ != heightBefore)
        emit contentHeightChanged(contentHeight_);
}

void AddRowsView::playArrivals() {
    // New lines come in where the layout put them, from 6 points above; the
    // rows of a long paste that lie out of sight just appear.
    const bool reduce = reduceMotion();
    for (auto it = made_.cbegin(); it != made_.cend(); ++it) {
        if (entering_.contains(it.key()) && inSight(*it.value()))
            Motion::insert(*it.value(),
                           Motion::change(ViewChange{.offset = QPointF(0, -6)}, reduce),
                           Motion::animation(Motion::quick(), reduce));
    }
    entering_.clear();
}

bool AddRowsView::inSight(const QWidget& row) const {
    const QRect place(row.mapTo(viewport(), QPoint()), row.size());
    return row.isVisible() && QRect(0, 0, viewport()->width(), sightHeight()).intersects(place);
}

void AddRowsView::paintDividers(QPainter& painter, const QRect& area) const {
    if (tops_.size() != places_.size() + 1)
        return;
    // A divider sits on the row below it, wherever that row is drawn: a
    // gliding row may be drawn up to a screenful from its place.
    const int reach = viewport()->height();
    const auto [first, last] = placesIn(area.top() - reach, area.bottom() + 1 + reach);
    const QColor line = palette().color(QPalette::Mid);
    for (std::size_t i = std::max<std::size_t>(first, 1); i <= last && i < places_.size(); ++i)
        painter.fillRect(0, tops_[i] + glideOffset(places_[i].line) - dividerHeight,
                         host_->width(), dividerHeight, line);
}

} // namespace orvane
