#include "Browse/OfflineItem.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

OfflineItem::OfflineItem(Downloads* downloads, Library& library, QWidget* parent)
    : QWidget(parent), downloads_(downloads) {
    setObjectName(QStringLiteral("offlineItem"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 5, 10, 5);
    column->setSpacing(3);

    auto* top = new QHBoxLayout;
    top->setSpacing(7);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("offlineSymbol"));
    setSymbol(*icon, QStringLiteral("arrow.down.circle"), 16);
    auto* title = new QLabel(QStringLiteral("Offline"), this);
    title->setObjectName(QStringLiteral("offlineTitle"));
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("offlineSize"));
    applyTextStyle(*size_, TextStyle::caption);
    applyTextLevel(*size_, TextLevel::secondary);
    top->addWidget(icon);
    top->addWidget(title);
    top->addStretch(1);
    top->addSpacing(4);
    top->addWidget(size_);
    column->addLayout(top);

    group_ = new QWidget(this);
    group_->setObjectName(QStringLiteral("offlineProgress"));
    auto* groupColumn = new QVBoxLayout(group_);
    groupColumn->setContentsMargins(26, 0, 0, 0);
    groupColumn->setSpacing(3);
    progressText_ = new QLabel(group_);
    progressText_->setObjectName(QStringLiteral("offlineProgressText"));
    applyTextStyle(*progressText_, TextStyle::caption);
    progressText_->setFont([this] {
        QFont font = progressText_->font();
        font.setPixelSize(std::max(9, font.pixelSize() - 1)); // the smaller caption
        return font;
    }());
    applyTextLevel(*progressText_, TextLevel::secondary);
    progress_ = new QProgressBar(group_);
    progress_->setObjectName(QStringLiteral("offlineProgressBar"));
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(5);
    groupColumn->addWidget(progressText_);
    groupColumn->addWidget(progress_);
    column->addWidget(group_);

    if (downloads_) {
        connect(downloads_, &Downloads::activeChanged, this, &OfflineItem::refresh);
        connect(downloads_, &Downloads::queueChanged, this, &OfflineItem::refresh);
    }
    // The used size is the sum of the download records.
    connect(&library, &Library::entriesChanged, this, &OfflineItem::refresh);
    refresh();
}

bool OfflineItem::showsProgress() const {
    return !group_->isHidden();
}

void OfflineItem::refresh() {
    const std::int64_t used = downloads_ ? downloads_->usedBytes() : 0;
    size_->setText(used >= 1 ? fmtBytes(used) : QString());
    size_->setVisible(used >= 1);

    const bool running = downloads_ && !downloads_->active().isEmpty();
    group_->setVisible(running);
    if (!running)
        return;
    const qsizetype n =
        downloads_->active().size() + static_cast<qsizetype>(downloads_->queue().size());
    progressText_->setText(QStringLiteral("Downloading 1 of ") + QString::number(n));
    // The manager runs one download at a time: the first is the one.
    const double fraction = downloads_->active().cbegin()->fraction;
    progress_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
}

} // namespace orvane
