#include "Browse/OfflineItem.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"
#include "Shell/ProgressGlide.h"
#include "Shell/RollingNumber.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// The space between the title row and the group.
constexpr int groupGap = 3;

// Holds the group at its full height under its top edge, however much of
// it the row lets in: the rest is cut off below, as the row's edge moves.
class GroupSlot : public QWidget {
public:
    using QWidget::QWidget;
    QWidget* group = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (group)
            group->setGeometry(0, groupGap, width(), group->sizeHint().height());
    }
};

} // namespace

OfflineItem::OfflineItem(Downloads* downloads, Library& library, QWidget* parent,
                         std::function<bool()> reduceMotion)
    : QWidget(parent), downloads_(downloads), library_(library),
      reduceMotion_(std::move(reduceMotion)) {
    setObjectName(QStringLiteral("offlineItem"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 5, 10, 5);
    column->setSpacing(0);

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
    applyMonospacedDigits(*size_);
    applyTextLevel(*size_, TextLevel::secondary);
    top->addWidget(icon);
    top->addWidget(title);
    top->addStretch(1);
    top->addSpacing(4);
    top->addWidget(size_);
    column->addLayout(top);

    auto* slot = new GroupSlot(this);
    slot_ = slot;
    slot_->setObjectName(QStringLiteral("offlineProgressSlot"));
    slot_->setFixedHeight(0);
    group_ = new QWidget(slot_);
    slot->group = group_;
    group_->setObjectName(QStringLiteral("offlineProgress"));
    auto* groupColumn = new QVBoxLayout(group_);
    groupColumn->setContentsMargins(26, 0, 0, 0);
    groupColumn->setSpacing(3);
    // The smaller caption, with tabular digits so the count rolls in place.
    QFont small = withMonospacedDigits(styledFont(font(), TextStyle::caption));
    small.setPixelSize(std::max(9, small.pixelSize() - 1));
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    progressPrefix_ = new QLabel(QStringLiteral("Downloading 1 of "), group_);
    progressPrefix_->setObjectName(QStringLiteral("offlineProgressText"));
    count_ = new RollingLabel(group_);
    count_->setObjectName(QStringLiteral("offlineProgressCount"));
    for (QLabel* part : {progressPrefix_, static_cast<QLabel*>(count_)}) {
        part->setFont(small);
        applyTextLevel(*part, TextLevel::secondary);
        line->addWidget(part);
    }
    line->addStretch(1);
    groupColumn->addLayout(line);
    progress_ = new QProgressBar(group_);
    progress_->setObjectName(QStringLiteral("offlineProgressBar"));
    progress_->setTextVisible(false);
    progress_->setFixedHeight(5);
    glide_ = std::make_unique<ProgressGlide>(*progress_, reduceMotion_);
    groupColumn->addWidget(progress_);
    group_->hide();
    column->addWidget(slot_);

    // The row lets the group in as far as this says, on the row's spring.
    share_ = new MotionValue(*this, 0, [this](double share) {
        slot_->setFixedHeight(
            std::max(0, static_cast<int>(std::lround(share * (groupGap + groupHeight())))));
    });

    if (downloads_) {
        connect(downloads_, &Downloads::activeChanged, this, &OfflineItem::refresh);
        connect(downloads_, &Downloads::queueChanged, this, &OfflineItem::refresh);
    }
    // The used size is the sum of the download records.
    connect(&library, &Library::entryChanged, this,
            [this](const QString& id) { changes_.named(id); });
    connect(&library, &Library::entriesChanged, this, &OfflineItem::entriesChanged);
    recordAll();
    refresh();
}

void OfflineItem::recordAll() {
    recorded_.clear();
    for (const LibraryEntry& entry : library_.entries())
        if (entry.download)
            recorded_.insert(entry.id, entry.download->bytes);
    used_ = downloads_ ? downloads_->usedBytes() : 0;
}

void OfflineItem::entriesChanged() {
    changes_.notified();
    const EntryChanges::Taken changed = changes_.take();
    if (changed.whole) {
        recordAll();
        refresh();
        return;
    }
    bool recordsChanged = false;
    for (const QString& id : changed.ids) {
        const auto entry = library_.entries().constFind(id);
        const bool downloaded = entry != library_.entries().cend() && entry->download;
        const auto was = recorded_.constFind(id);
        if (!downloaded) {
            if (was != recorded_.cend()) {
                recorded_.erase(was);
                recordsChanged = true;
            }
            continue;
        }
        if (was == recorded_.cend() || *was != entry->download->bytes) {
            recorded_.insert(id, entry->download->bytes);
            recordsChanged = true;
        }
    }
    if (recordsChanged && downloads_)
        used_ = downloads_->usedBytes();
    refresh();
}

OfflineItem::~OfflineItem() = default;

QString OfflineItem::progressText() const {
    return progressPrefix_->text() + count_->text();
}

double OfflineItem::groupShare() const {
    return share_->value();
}

int OfflineItem::groupHeight() const {
    return group_->sizeHint().height();
}

void OfflineItem::refresh() {
    const std::int64_t used = used_;
    size_->setText(used >= 1 ? fmtBytes(used) : QString());
    size_->setVisible(used >= 1);

    const bool running = downloads_ && !downloads_->active().isEmpty();
    const bool reduce = reduceMotion();
    if (running) {
        const qsizetype n =
            downloads_->active().size() + static_cast<qsizetype>(downloads_->queue().size());
        count_->roll(static_cast<int>(n), QString::number(n),
                     Motion::animation(Motion::spring(0.5, 0.85), reduce), reduce);
        // The manager runs one download at a time: the first is the one. A
        // bar that comes in, or a new download, starts where it stands.
        const auto first = downloads_->active().cbegin();
        if (running_ && first.key() == activeID_)
            glide_->moveTo(first->fraction);
        else
            glide_->jumpTo(first->fraction);
        activeID_ = first.key();
    }
    if (running == running_)
        return;
    running_ = running;
    // In from the top edge, under the title, as the row opens to it; back up
    // as it closes. Under Reduce Motion the group only fades, on the fade.
    const MotionAnimation animation = Motion::animation(Motion::quick(), reduce);
    const ViewChange change =
        Motion::change(ViewChange{.offset = QPointF(0, -(groupGap + groupHeight()))}, reduce);
    InPlacePresence::of(*group_).setShown(running, change, animation);
    share_->animateTo(running ? 1 : 0, animation);
}

} // namespace orvane
