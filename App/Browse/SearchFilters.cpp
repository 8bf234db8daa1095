/*
 * Lets the user narrow and order a search, with the player model as the single holder of both
 * values. A user's choice goes to the model through the setters, and each searchChanged brings the
 * model's values back through reflect(). The two directions must not feed each other, so reflect()
 * silences the button group, and the order box listens to a signal that Qt sends for user choices
 * alone.
 */
#include "Browse/SearchFilters.h"

#include "Player/PlayerModel.h"
#include "Resolver/Listings.h"
#include "Shell/HoverTip.h"
#include "Shell/SegmentButton.h"
#include "Shell/ViewEnvironment.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace orvane {

namespace {

// Read with the same index as Resolver::allSearchLengths, so it needs a name for each length
// there, in the same order.
const char* const lengthNames[] = {"searchLength-any", "searchLength-medium", "searchLength-long"};

} // namespace

SearchFilters::SearchFilters(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("searchFilters"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("searchLength"));
    segments->setAccessibleName(QStringLiteral("Length"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    lengths_ = new QButtonGroup(segments);
    lengths_->setExclusive(true);
    int index = 0;
    for (const Resolver::SearchLength length : Resolver::allSearchLengths) {
        auto* button = new SegmentButton(Resolver::rawValue(length), segments);
        button->setObjectName(QString::fromLatin1(lengthNames[index]));
        // The button's id is its length's index in allSearchLengths; the handler below,
        // lengthButton() and reflect() all rely on that.
        lengths_->addButton(button, index);
        segmentRow->addWidget(button);
        ++index;
    }
    HoverTip::attach(*segments, QStringLiteral("Only videos of this length"), env.clock);
    // The user's change of the segment, by a click, a key or assistive
    // technology, changes the filter; showing the model's value does not.
    connect(lengths_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change toggles two buttons, the old one off and the new one on; acting on the second
        // alone writes the model once.
        if (checked)
            env_.model.setSearchLength(Resolver::allSearchLengths.at(static_cast<std::size_t>(id)));
    });
    row->addWidget(segments);

    order_ = new QComboBox(this);
    order_->setObjectName(QStringLiteral("searchOrder"));
    order_->setAccessibleName(QStringLiteral("Order"));
    // The item's data is the value for setSearchNewest(). reflect() picks by position instead, so
    // Relevance must stay at 0 and Newest at 1.
    order_->addItem(QStringLiteral("Relevance"), false);
    order_->addItem(QStringLiteral("Newest"), true);
    order_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    HoverTip::attach(*order_, QStringLiteral("Sort by relevance or upload date"), env.clock);
    connect(order_, &QComboBox::activated, this,
            [this](int item) { env_.model.setSearchNewest(order_->itemData(item).toBool()); });
    row->addWidget(order_);

    connect(&env_.model, &PlayerModel::searchChanged, this, &SearchFilters::reflect);
    reflect();
}

// An index without a button gives null.
QToolButton* SearchFilters::lengthButton(int index) const {
    return static_cast<QToolButton*>(lengths_->button(index));
}

void SearchFilters::reflect() {
    const Resolver::SearchLength length = env_.model.searchLength();
    // Blocks idToggled from the group, which would otherwise write the model's own value back to
    // it. The buttons still repaint and the group still unchecks the previous one.
    const QSignalBlocker quiet(lengths_);
    for (std::size_t i = 0; i < Resolver::allSearchLengths.size(); ++i) {
        if (Resolver::allSearchLengths[i] == length)
            lengths_->button(static_cast<int>(i))->setChecked(true);
    }
    order_->setCurrentIndex(env_.model.searchNewest() ? 1 : 0);
}

} // namespace orvane
