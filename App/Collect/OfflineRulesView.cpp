/*
 * Builds the form once in the constructor and from then on moves values in two directions.
 * refresh() copies the stored values into the controls, with the toggles' signals blocked, at the
 * end of construction and on each Library::orgChanged. The controls' handlers write back: a rule
 * goes through changeRules(), while Watch Later and the collection toggles call
 * Library::setDownloadAll() directly. followCollections(), called from refresh(), is the one step
 * that adds or deletes controls later on. The library is held by reference, so it must outlive the
 * form.
 */
#include "Collect/OfflineRulesView.h"

#include "Library/Library.h"
#include "Shell/TextStyles.h"
#include "Shell/ToggleBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// The count shown in the disabled picker while the rule is off and the stored count is 0.
// Switching the rule on stores the same number, so the picker already shows what the user will
// get; the two have to stay in step.
constexpr int defaultShownCount = 3;

// The layout returned already belongs to form, so callers only append their rows and these land
// under the heading.
QVBoxLayout* section(const QString& heading, QWidget* parent, QVBoxLayout* form) {
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    auto* label = new QLabel(heading, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    box->addWidget(label);
    form->addLayout(box);
    return box;
}

void addDivider(QWidget* parent, QVBoxLayout* form) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain QFrame line is drawn in the colour of its foreground role, so this sets the line's
    // colour without fixing one.
    divider->setForegroundRole(QPalette::Mid);
    form->addWidget(divider);
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    applyTextStyle(*label, TextStyle::caption);
    applyTextLevel(*label, TextLevel::secondary);
    label->setWordWrap(true);
    return label;
}

QComboBox* picker(const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

} // namespace

// Also bounds what refresh() can show: a stored count of 4 has no item and leaves the picker
// blank. The 3 must stay in the list, being the count stored when the rule is switched on.
const std::vector<int>& OfflineRulesView::upNextCounts() {
    static const std::vector<int> counts{1, 2, 3, 5, 10};
    return counts;
}

QString OfflineRulesView::qualityLabel(DownloadQuality quality) {
    switch (quality) {
    case DownloadQuality::compatible:
        return QStringLiteral("1080p (H.264, plays anywhere)");
    case DownloadQuality::best:
        return QStringLiteral("Best (up to 4K, VP9)");
    }
    // Reached only by a value outside the cases above, such as a number cast to the enum; its
    // label is empty.
    return {};
}

OfflineRulesView::OfflineRulesView(Library& library, std::vector<double> limits, QWidget* parent)
    : QGroupBox(QStringLiteral("Rules"), parent), library_(library), limits_(std::move(limits)) {
    setObjectName(QStringLiteral("offline-rules"));
    QFont heading = font();
    heading.setPixelSize(textStyleSpec(TextStyle::headline).pixelSize);
    heading.setWeight(textStyleSpec(TextStyle::headline).weight);
    setFont(heading);
    // The heading font is the box's own; its controls keep the body font.
    auto* content = new QWidget(this);
    content->setFont(QWidget::font());
    // At this point the box's own font is already the heading's, so the content starts from that
    // one. Size and weight are therefore both set back here; leaving one out would let it reach
    // every control below.
    QFont body = content->font();
    body.setPixelSize(textStyleSpec(TextStyle::body).pixelSize);
    body.setWeight(QFont::Normal);
    content->setFont(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(8, 8, 8, 8);
    form->setSpacing(14);

    QVBoxLayout* automatic = section(QStringLiteral("Download automatically"), content, form);
    auto* upNextRow = new QHBoxLayout;
    upNextRow->setSpacing(6);
    upNextToggle_ = new ToggleBox(QStringLiteral("The next"), content);
    upNextToggle_->setObjectName(QStringLiteral("rule-upNext"));
    // Off is stored as a count of 0, so the earlier count is not remembered: with 10 stored, off
    // and on again gives max(0, 3) = 3. A count already above 3 would be kept.
    connect(upNextToggle_, &QCheckBox::toggled, this, [this](bool on) {
        changeRules([on](OfflineRules& rules) {
            rules.upNextCount = on ? std::max<std::int64_t>(rules.upNextCount, 3) : 0;
        });
    });
    upNextRow->addWidget(upNextToggle_);
    upNextCount_ = picker(QStringLiteral("rule-upNextCount"), content);
    for (const int count : upNextCounts())
        upNextCount_->addItem(QString::number(count), count);
    // activated comes only from the user, never from setCurrentIndex(), so refresh() can set the
    // pickers without blocking their signals.
    connect(upNextCount_, &QComboBox::activated, this, [this](int index) {
        const int count = upNextCount_->itemData(index).toInt();
        changeRules([count](OfflineRules& rules) { rules.upNextCount = count; });
    });
    upNextRow->addWidget(upNextCount_);
    upNextRow->addWidget(new QLabel(QStringLiteral("videos in Up Next"), content));
    upNextRow->addStretch(1);
    automatic->addLayout(upNextRow);
    watchLater_ = new ToggleBox(QStringLiteral("Videos I add to Watch Later"), content);
    watchLater_->setObjectName(QStringLiteral("rule-watchLater"));
    // This switch is a property of the Watch Later collection and not one of the rules, so it does
    // not pass through changeRules().
    connect(watchLater_, &QCheckBox::toggled, this,
            [this](bool on) { library_.setDownloadAll(Library::watchLaterID(), on); });
    automatic->addWidget(watchLater_);
    // Empty until followCollections() fills it. It has to be inside the form's layouts before
    // that, because new toggles take their parent from its parentWidget().
    collectionsLayout_ = new QVBoxLayout;
    collectionsLayout_->setSpacing(8);
    automatic->addLayout(collectionsLayout_);
    addDivider(content, form);

    QVBoxLayout* cleanUp = section(QStringLiteral("Clean up"), content, form);
    removeFinished_ =
        new ToggleBox(QStringLiteral("Remove downloads a day after I finish them"), content);
    removeFinished_->setObjectName(QStringLiteral("rule-removeFinished"));
    connect(removeFinished_, &QCheckBox::toggled, this, [this](bool on) {
        changeRules([on](OfflineRules& rules) { rules.removeFinished = on; });
    });
    cleanUp->addWidget(removeFinished_);
    auto* limitRow = new QHBoxLayout;
    limitRow->setSpacing(6);
    limitRow->addWidget(new QLabel(QStringLiteral("Keep downloads under"), content));
    limit_ = picker(QStringLiteral("rule-limit"), content);
    // The label drops any fraction, while the item keeps the full double: refresh() finds the
    // stored limit by comparing with that.
    for (const double limit : limits_)
        limit_->addItem(QString::number(static_cast<std::int64_t>(limit)) + QStringLiteral(" GB"),
                        limit);
    connect(limit_, &QComboBox::activated, this, [this](int index) {
        const double limit = limit_->itemData(index).toDouble();
        changeRules([limit](OfflineRules& rules) { rules.limitGB = limit; });
    });
    limitRow->addWidget(limit_);
    limitRow->addStretch(1);
    cleanUp->addLayout(limitRow);
    cleanUp->addWidget(caption(QStringLiteral("Automatic downloads wait when they'd go over it. "
                                              "The oldest watched downloads go first."),
                               content));
    addDivider(content, form);

    QVBoxLayout* qualitySection = section(QStringLiteral("Quality"), content, form);
    auto* qualityRow = new QHBoxLayout;
    quality_ = picker(QStringLiteral("rule-quality"), content);
    for (const DownloadQuality quality : allDownloadQualities)
        quality_->addItem(qualityLabel(quality), static_cast<int>(quality));
    // The item data holds the enum as an int, the same form in which refresh() looks it up with
    // findData().
    connect(quality_, &QComboBox::activated, this, [this](int index) {
        const auto quality = static_cast<DownloadQuality>(quality_->itemData(index).toInt());
        changeRules([quality](OfflineRules& rules) { rules.quality = quality; });
    });
    qualityRow->addWidget(quality_);
    qualityRow->addStretch(1);
    qualitySection->addLayout(qualityRow);
    qualitySection->addWidget(caption(
        QStringLiteral("About 1 GB per hour. Best (up to 4K) is about 4 GB per hour."), content));

    // Connected only now that all the controls exist, since refresh() touches each of them; the
    // direct call then gives them their first values.
    connect(&library_, &Library::orgChanged, this, &OfflineRulesView::refresh);
    refresh();
}

// Changes one rule on a fresh copy of the whole organisation and hands that back, so the other
// rules and the collections go back as they were just read. The change function runs before this
// returns, which lets callers capture locals by value or use them briefly.
void OfflineRulesView::changeRules(const std::function<void(OfflineRules&)>& change) {
    Organization org = library_.org();
    change(org.rules);
    library_.setOrg(std::move(org));
    library_.saveOrganize();
}

// Matches the toggles to the collections by id, so a renamed collection keeps its toggle and only
// gets a new text. Whatever is still in collections_ after the loop has no collection any more.
void OfflineRulesView::followCollections() {
    const std::vector<VideoCollection> collections = library_.userCollections();
    std::vector<std::pair<QUuid, QCheckBox*>> kept;
    for (const VideoCollection& collection : collections) {
        const auto found =
            std::find_if(collections_.begin(), collections_.end(),
                         [&](const auto& toggle) { return toggle.first == collection.id; });
        QCheckBox* toggle = nullptr;
        if (found != collections_.end()) {
            toggle = found->second;
            // The pointer was taken out first, as erasing invalidates found. Removing the pair is
            // what saves this toggle from the deletion below.
            collections_.erase(found);
        } else {
            toggle = new ToggleBox(collectionsLayout_->parentWidget());
            toggle->setObjectName(QStringLiteral("rule-collection-") +
                                  collection.id.toString(QUuid::WithoutBraces));
            // The id is captured by value: collection refers into a local vector that is gone when
            // the handler runs.
            connect(toggle, &QCheckBox::toggled, this,
                    [this, id = collection.id](bool on) { library_.setDownloadAll(id, on); });
        }
        toggle->setText(QStringLiteral("Everything in ") + collection.name);
        // Without the blocker, setting the stored state would run the handler above and write to
        // the library in the middle of a refresh.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(collection.downloadAll);
        kept.emplace_back(collection.id, toggle);
    }
    for (const auto& gone : collections_)
        delete gone.second;
    collections_ = std::move(kept);
    // In the library's order, wherever a toggle was before.
    for (const auto& toggle : collections_) {
        // Taking each toggle out and appending it again sorts the layout: with A, B shown and B, A
        // wanted, moving B gives A, B and moving A then gives B, A.
        collectionsLayout_->removeWidget(toggle.second);
        collectionsLayout_->addWidget(toggle.second);
    }
}

void OfflineRulesView::refresh() {
    const OfflineRules& rules = library_.org().rules;
    // Showing the rules is no change of them: only the user's switches write.
    const QSignalBlocker quietUpNext(upNextToggle_);
    const QSignalBlocker quietWatchLater(watchLater_);
    const QSignalBlocker quietRemoveFinished(removeFinished_);
    upNextToggle_->setChecked(rules.upNextCount > 0);
    const std::int64_t shown = rules.upNextCount > 0 ? rules.upNextCount : defaultShownCount;
    // findData() gives -1 for a count that is not offered, and an index of -1 clears the picker.
    upNextCount_->setCurrentIndex(upNextCount_->findData(static_cast<int>(shown)));
    upNextCount_->setEnabled(rules.upNextCount > 0);
    watchLater_->setChecked(library_.watchLater().downloadAll);
    followCollections();
    removeFinished_->setChecked(rules.removeFinished);
    // Stays -1, a blank picker, unless an item equals the stored limit exactly.
    int limitIndex = -1;
    for (int i = 0; i < limit_->count(); ++i)
        if (limit_->itemData(i).toDouble() == rules.limitGB)
            limitIndex = i;
    limit_->setCurrentIndex(limitIndex);
    quality_->setCurrentIndex(quality_->findData(static_cast<int>(rules.quality)));
}

} // namespace orvane
