/*
 * Lays out one video as a row and lets its owner change the parts one at a time. The setters can
 * be called again and again with current values: thumbnail, detail text and capsules are compared
 * first and touched only where they differ. Capsules and detail share one line, and chipViews_
 * mirrors the front of that line, so the two must change together. The row decides nothing about a
 * double click and only passes it on as a signal.
 */
#include "Sync/SyncRow.h"

#include "Browse/Thumbnail.h"
#include "Shell/ElidedLabel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/Chip.h"
#include "Sync/SyncViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace orvane {

SyncRow::SyncRow(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), thumbnail_(new Thumbnail(env.model, env.library, env.downloads, this)),
      title_(new ElidedLabel(this)), chips_(new QHBoxLayout),
      detail_(SyncViewStyle::plainLabel({}, TextStyle::caption, this)), trailing_(new QHBoxLayout) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    thumbnail_->setObjectName(QStringLiteral("sync-row-thumbnail"));
    thumbnail_->setFixedSize(96, 54);
    layout->addWidget(thumbnail_, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    title_->setObjectName(QStringLiteral("sync-row-title"));
    applyTextStyle(*title_, TextStyle::callout);
    QFont medium = title_->font();
    medium.setWeight(QFont::Medium);
    title_->setFont(medium);
    text->addWidget(title_);
    chips_->setSpacing(6);
    chips_->setContentsMargins(0, 0, 0, 0);
    detail_->setObjectName(QStringLiteral("sync-row-detail"));
    // The detail stays last on its line and takes the spare width. setChips() inserts the capsules
    // in front of it.
    chips_->addWidget(detail_, 1);
    text->addLayout(chips_);
    layout->addLayout(text, 1);

    layout->addSpacing(8);
    trailing_->setSpacing(12);
    layout->addLayout(trailing_);
}

void SyncRow::setEntry(const LibraryEntry& entry) {
    if (thumbnail_->entry() != entry)
        thumbnail_->setEntry(entry);
    title_->setText(entry.meta.title);
    title_->setToolTip(plainToolTip(entry.meta.title));
}

void SyncRow::setDetail(const QString& detail, const QColor& color) {
    if (detail_->text() != detail)
        detail_->setText(detail);
    SyncViewStyle::setColor(*detail_, color);
}

// First lists the capsules wanted, then fits the existing ones to the list. One device named
// iPhone with cloudOnly set gives "On iPhone", switched on, and "iCloud only", switched off.
void SyncRow::setChips(const std::vector<sync::SyncDevice>& devices, bool cloudOnly) {
    QStringList wanted;
    std::vector<bool> on;
    for (const sync::SyncDevice& device : devices) {
        wanted.append(QStringLiteral("On ") + QString::fromStdString(device.name));
        on.push_back(true);
    }
    if (cloudOnly) {
        wanted.append(QStringLiteral("iCloud only"));
        on.push_back(false);
    }
    // Surplus capsules go from the end, so those left keep their positions. Deleting one also
    // takes it out of the layout.
    while (chipViews_.size() > static_cast<std::size_t>(wanted.size())) {
        delete chipViews_.back();
        chipViews_.pop_back();
    }
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        const auto at = static_cast<std::size_t>(index);
        if (at < chipViews_.size()) {
            if (chipViews_[at]->text() != wanted[index] || chipViews_[at]->isOn() != on[at])
                chipViews_[at]->set(wanted[index], on[at]);
            continue;
        }
        auto* chip = new Chip(wanted[index], on[at], this);
        // A capsule's index is the same in chipViews_ and in the layout, as only the detail
        // follows the capsules.
        chips_->insertWidget(static_cast<int>(index), chip);
        chipViews_.push_back(chip);
    }
}

// The row becomes the control's parent and so deletes it along with itself.
void SyncRow::addTrailing(QWidget* control) {
    control->setParent(this);
    trailing_->addWidget(control, 0, Qt::AlignVCenter);
}

QString SyncRow::title() const {
    return title_->text();
}

QString SyncRow::detail() const {
    return detail_->text();
}

QStringList SyncRow::chipTexts() const {
    QStringList texts;
    for (const Chip* chip : chipViews_)
        texts.append(chip->text());
    return texts;
}

// Only the left button counts as a double click on the row; the others get the default handling.
void SyncRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace orvane
