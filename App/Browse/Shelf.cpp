#include "Browse/Shelf.h"

#include "Browse/PageSelection.h"
#include "Browse/VideoCard.h"
#include "Player/PlayerModel.h"
#include "Shell/LinkColor.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

Shelf::Shelf(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env), selection_(std::make_unique<PageSelection>(true)) {
    setObjectName(QStringLiteral("shelf"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("shelfTitle"));
    heading_->setTextFormat(Qt::PlainText);
    QFont headingFont = styledFont(heading_->font(), TextStyle::title2);
    headingFont.setPixelSize(15);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("shelfCount"));
    applyTextLevel(*count_, TextLevel::secondary);
    seeAllButton_ = new QPushButton(QStringLiteral("See All"), this);
    seeAllButton_->setObjectName(QStringLiteral("seeAll"));
    seeAllButton_->setFlat(true);
    seeAllButton_->setCursor(Qt::PointingHandCursor);
    // The link colour of the palette in use, not the one of its first polish.
    applyLinkColor(*seeAllButton_);
    seeAllButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    connect(seeAllButton_, &QPushButton::clicked, this, [this] { env_.model.setPage(seeAll_); });
    header->addWidget(heading_, 0, Qt::AlignBaseline);
    header->addWidget(count_, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(seeAllButton_, 0, Qt::AlignBaseline);
    column->addLayout(header);

    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("shelfRow"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(false);
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 4, 0, 4);
    rowLayout_->setSpacing(14);
    rowLayout_->setSizeConstraint(QLayout::SetFixedSize);
    scroller_->setWidget(row_);
    scroller_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroller_);
    hide();
}

Shelf::~Shelf() = default;

void Shelf::setContent(const QString& title, std::vector<LibraryEntry> entries,
                       const LibraryPage& seeAll) {
    title_ = title;
    seeAll_ = seeAll;
    heading_->setText(title);
    count_->setText(QString::number(entries.size()));
    ids_.clear();
    for (const LibraryEntry& entry : entries)
        ids_.append(entry.id);

    QHash<QString, VideoCard*> kept;
    QStringList shown;
    const std::size_t count = std::min<std::size_t>(entries.size(), maxCards);
    for (std::size_t i = 0; i < count; ++i) {
        const LibraryEntry& entry = entries[i];
        VideoCard* card = cards_.take(entry.id);
        if (card) {
            card->setEntry(entry);
        } else {
            card = new VideoCard(
                env_, entry, *selection_, [this] { return ids_; }, {}, row_);
            card->setFixedWidth(cardWidth);
        }
        rowLayout_->removeWidget(card);
        rowLayout_->addWidget(card, 0, Qt::AlignTop);
        kept.insert(entry.id, card);
        shown.append(entry.id);
    }
    for (VideoCard* gone : std::as_const(cards_))
        delete gone;
    cards_ = std::move(kept);
    shown_ = std::move(shown);

    int height = 0;
    for (VideoCard* card : std::as_const(cards_))
        height = std::max(
            {height, card->layout()->heightForWidth(cardWidth), card->minimumSizeHint().height()});
    for (VideoCard* card : std::as_const(cards_))
        card->setFixedHeight(height);
    row_->adjustSize();
    scroller_->setFixedHeight(height + 8);
    setVisible(!entries.empty());
}

std::vector<VideoCard*> Shelf::cards() const {
    std::vector<VideoCard*> cards;
    for (const QString& id : shown_)
        cards.push_back(cards_.value(id));
    return cards;
}

} // namespace orvane
