#include "Browse/ResultGrid.h"

#include "Browse/CardGrid.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>

namespace orvane {

ResultGrid::ResultGrid(CardMaker makeCard, QWidget* parent)
    : QScrollArea(parent), makeCard_(std::move(makeCard)) {
    setObjectName(QStringLiteral("resultGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("resultGridContent"));
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
}

void ResultGrid::setResults(const std::vector<SearchResult>& results) {
    std::vector<Card> old = std::move(cards_);
    cards_.clear();
    cards_.reserve(results.size());
    for (const SearchResult& result : results) {
        const auto kept = std::find_if(old.begin(), old.end(), [&](const Card& card) {
            return card.widget && card.result == result;
        });
        if (kept != old.end()) {
            cards_.push_back(*kept);
            kept->widget = nullptr;
            continue;
        }
        QWidget* widget = makeCard_(result, content_);
        widget->installEventFilter(this);
        widget->show();
        cards_.push_back({result, widget});
    }
    for (const Card& card : old) {
        if (card.widget) {
            card.widget->hide();
            card.widget->deleteLater();
        }
    }
    relayout();
}

QWidget* ResultGrid::card(const QString& id) const {
    for (const Card& card : cards_) {
        if (card.result.id == id)
            return card.widget;
    }
    return nullptr;
}

QStringList ResultGrid::ids() const {
    QStringList out;
    for (const Card& card : cards_)
        out.append(card.result.id);
    return out;
}

void ResultGrid::relayout() {
    const int viewportWidth = viewport()->width();
    const CardGrid::Columns columns = CardGrid::columnsFor(viewportWidth);
    int y = CardGrid::inset;
    for (std::size_t start = 0; start < cards_.size(); start += columns.count) {
        const std::size_t end = std::min(cards_.size(), start + columns.count);
        int rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            QWidget* widget = cards_[i].widget;
            const int height = widget->hasHeightForWidth() ? widget->heightForWidth(columns.width)
                                                           : widget->sizeHint().height();
            const int x =
                columns.left + static_cast<int>(i - start) * (columns.width + CardGrid::columnGap);
            widget->setGeometry(x, y, columns.width, height);
            rowHeight = std::max(rowHeight, height);
        }
        y += rowHeight + CardGrid::rowGap;
    }
    const int contentHeight = cards_.empty() ? 0 : y - CardGrid::rowGap + CardGrid::inset;
    content_->resize(viewportWidth, std::max(contentHeight, viewport()->height()));
}

void ResultGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    // A card whose contents changed size (a checkmark, a new title) may
    // want another height.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == content_)
        relayout();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace orvane
