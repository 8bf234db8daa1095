/*
 * Lays out one row and gives the row kinds the means to fill it. The constructor sets up the fixed
 * parts but no text, so a derived row calls show() for its first state and again on each change,
 * and adds its controls through addTrailing() or addButton().
 */
#include "Collect/OfflineRow.h"

#include "Browse/Thumbnail.h"
#include "Shell/ElidedLabel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

OfflineRow::OfflineRow(const ViewEnvironment& env, const LibraryEntry& entry, QWidget* parent)
    : QWidget(parent), env_(env), id_(entry.id),
      thumbnail_(new Thumbnail(env.model, env.library, env.downloads, this)),
      title_(new ElidedLabel(this)), detail_(new ElidedLabel(this)), trailing_(new QHBoxLayout) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    // Multiplied before dividing: 96 * 9 / 16 is 54, while 9 / 16 alone would be 0 in whole
    // numbers.
    thumbnail_->setFixedSize(thumbnailWidth, thumbnailWidth * 9 / 16);
    layout->addWidget(thumbnail_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QFont titleFont = styledFont(font(), TextStyle::callout);
    titleFont.setWeight(QFont::Medium);
    title_->setFont(titleFont);
    title_->setObjectName(QStringLiteral("offline-row-title"));
    detail_->setFont(styledFont(font(), TextStyle::caption));
    detail_->setObjectName(QStringLiteral("offline-row-detail"));
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    trailing_->setSpacing(12);
    layout->addLayout(trailing_);
}

QString OfflineRow::detail() const {
    return detail_->text();
}

// The name hides QWidget::show() for rows, so they are made visible with setVisible().
void OfflineRow::show(const LibraryEntry& entry, const QString& detail, const QColor& color) {
    if (thumbnail_->entry() != entry) {
        thumbnail_->setEntry(entry);
    } else {
        thumbnail_->refresh();
    }
    title_->setText(entry.meta.title);
    detail_->setText(detail);
    // The colour is applied only when it differs, as updates come with every progress tick.
    // detailColor_ starts out invalid, so the first valid colour gets through.
    if (detailColor_ != color) {
        detailColor_ = color;
        applyTextColor(*detail_, color);
    }
}

void OfflineRow::addTrailing(QWidget* view) {
    trailing_->addWidget(view, 0, Qt::AlignVCenter);
}

QPushButton* OfflineRow::addButton(const QString& title, const QString& name) {
    auto* button = new QPushButton(title, this);
    button->setObjectName(name);
    // Reached by Tab; a click leaves the plain keys to the player's keys.
    button->setFocusPolicy(Qt::TabFocus);
    addTrailing(button);
    return button;
}

} // namespace orvane
