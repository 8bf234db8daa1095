#include "Collect/OfflineRowList.h"

#include "Collect/OfflineRow.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <algorithm>

namespace orvane {

namespace {

// The height of a row of a kind not measured yet: the thumbnail's 16:9
// height and the row's padding.
constexpr int rowGuess = OfflineRow::thumbnailWidth * 9 / 16 + 16;

} // namespace

OfflineRowList::OfflineRowList(const QWidget& sight, Make make, Update update, QWidget* parent)
    : QWidget(parent), sight_(sight), make_(std::move(make)), update_(std::move(update)) {
    setFixedHeight(0);
    tops_.assign(1, 0);
}

int OfflineRowList::rowHeight(int kind) const {
    return heights_.value(kind, rowGuess);
}

void OfflineRowList::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    layOutTops();
    placeMade(true);
}

void OfflineRowList::layOutTops() {
    tops_.resize(items_.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        tops_[i] = top;
        top += rowHeight(items_[i].kind);
    }
    tops_[items_.size()] = top;
    if (height() != top || minimumHeight() != top)
        setFixedHeight(top);
}

void OfflineRowList::placeMade(bool update) {
    if (made_.isEmpty())
        return;
    // One pass over the items finds the made rows' places; the rest go.
    QSet<Key> kept;
    kept.reserve(made_.size());
    for (std::size_t i = 0; i < items_.size() && kept.size() < made_.size(); ++i) {
        Key key = keyOf(items_[i]);
        OfflineRow* row = made_.value(key, nullptr);
        if (!row)
            continue;
        if (update)
            update_(*row, items_[i]);
        row->setGeometry(0, tops_[i], width(), rowHeight(items_[i].kind));
        kept.insert(std::move(key));
    }
    for (auto it = made_.begin(); it != made_.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        drop(it.value());
        it = made_.erase(it);
    }
}

std::pair<std::size_t, std::size_t> OfflineRowList::itemsIn(int from, int to) const {
    if (items_.empty() || to <= from)
        return {0, 0};
    const auto begin = tops_.begin();
    const auto end = tops_.begin() + static_cast<std::ptrdiff_t>(items_.size());
    const auto after = std::upper_bound(begin, end, from);
    const std::size_t first = after == begin ? 0 : static_cast<std::size_t>(after - begin - 1);
    const std::size_t last = static_cast<std::size_t>(std::lower_bound(begin, end, to) - begin);
    return {first, std::max(first, last)};
}

void OfflineRowList::place() {
    if (!sight_.isAncestorOf(this))
        return;
    // The band from a page above to a page below the sight, in the list's
    // own coordinates.
    const int sightTop = mapFrom(&sight_, QPoint(0, 0)).y();
    const int page = std::max(sight_.height(), 1);
    bool remeasured = true;
    std::pair<std::size_t, std::size_t> band;
    // A kind measured for the first time moves the rows below it: once more
    // with the measured heights.
    for (int round = 0; round < 3 && remeasured; ++round) {
        remeasured = false;
        band = itemsIn(sightTop - page, sightTop + 2 * page);
        for (std::size_t i = band.first; i < band.second; ++i) {
            const Item& item = items_[i];
            Key key = keyOf(item);
            if (made_.contains(key))
                continue;
            OfflineRow* row = make_(item, this);
            if (!row)
                continue;
            const int measured = std::max(1, row->sizeHint().height());
            if (!heights_.contains(item.kind) && measured != rowHeight(item.kind))
                remeasured = true;
            heights_.insert(item.kind, heights_.value(item.kind, measured));
            made_.insert(std::move(key), row);
            row->setGeometry(0, tops_[i], width(), rowHeight(item.kind));
            row->setVisible(true);
        }
        if (remeasured) {
            layOutTops();
            placeMade(false);
        }
    }
    // Rows far out of sight go; the row holding the focus stays, so that the
    // keyboard goes on where it was.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    QSet<Key> wanted;
    for (std::size_t i = band.first; i < band.second; ++i)
        wanted.insert(keyOf(items_[i]));
    for (auto it = made_.begin(); it != made_.end();) {
        if (wanted.contains(it.key()) || (focused && it.value()->isAncestorOf(focused))) {
            ++it;
            continue;
        }
        drop(it.value());
        it = made_.erase(it);
    }
}

void OfflineRowList::updateRows(int kind) {
    for (auto it = made_.cbegin(); it != made_.cend(); ++it)
        if (it.key().first == kind)
            for (const Item& item : items_)
                if (item.kind == kind && item.id == it.key().second) {
                    update_(*it.value(), item);
                    break;
                }
}

QRect OfflineRowList::rowPlace(const QString& id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id)
            return QRect(0, tops_[i], width(), rowHeight(items_[i].kind));
    return {};
}

void OfflineRowList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        for (OfflineRow* row : std::as_const(made_))
            row->resize(width(), row->height());
}

void OfflineRowList::drop(OfflineRow* row) {
    // Off the list at once, deleted once the event is handled.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

} // namespace orvane
