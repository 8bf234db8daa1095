/*
 * Builds the widgets of one comment in the constructor; no method here changes them afterwards.
 * The row keeps its own copy of the comment, so its owner can compare it with new data and replace
 * the row when they differ. The pin, the age and the likes are created only for a comment that has
 * them. Clicked links go to the owner's callback, which decides what they do.
 */
#include "CommentRow.h"

#include "CommentsPanel.h"
#include "CompactCount.h"
#include "Platform/Async/Clock.h"
#include "Resolver/UserLocale.h"
#include "Shell/BreakableLabel.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {
namespace {

QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A name such as "<b>Ann</b>" shows as written; QLabel's automatic format could take it for
    // markup.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, TextStyle::caption);
    applyTextColor(*label, color);
    return label;
}

} // namespace

CommentRow::CommentRow(const Comment& comment, const Clock& clock,
                       std::function<void(const QString& link)> onLink, QWidget* parent)
    : QWidget(parent), comment_(comment) {
    setObjectName(QStringLiteral("commentRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    const int captionSize = textStyleSpec(TextStyle::caption).pixelSize;
    if (comment.pinned) {
        auto* pin = new QLabel(this);
        pin->setObjectName(QStringLiteral("commentPin"));
        setSymbol(*pin, QStringLiteral("pin.fill"), captionSize);
        header->addWidget(pin, 0, Qt::AlignVCenter);
    }
    const QColor accent = palette().color(QPalette::Highlight);
    auto* author = captionLabel(
        comment.author, comment.byCreator ? accent : palette().color(QPalette::WindowText), this);
    author->setObjectName(QStringLiteral("commentAuthor"));
    // A name too long for the row gives way to the age and the likes.
    author->setMinimumWidth(1);
    // Taken after captionLabel has applied its text style, so that only the weight differs from
    // the other captions.
    QFont semibold = author->font();
    semibold.setWeight(QFont::DemiBold);
    author->setFont(semibold);
    header->addWidget(author, 0, Qt::AlignVCenter);
    // The age is worked out once, against the clock at the time the row is built, and does not
    // advance while the row stays.
    if (comment.posted) {
        auto* age = captionLabel(UserLocale::relativeText(*comment.posted, clock.now()),
                                 tertiaryColor(palette()), this);
        age->setObjectName(QStringLiteral("commentAge"));
        header->addWidget(age, 0, Qt::AlignVCenter);
    }
    // Takes the spare width, which pushes the likes to the trailing edge.
    header->addStretch(1);
    // A count of zero leaves the thumb out along with the number.
    if (comment.likes >= 1) {
        auto* likes = new QWidget(this);
        likes->setObjectName(QStringLiteral("commentLikes"));
        auto* likesLayout = new QHBoxLayout(likes);
        likesLayout->setContentsMargins(0, 0, 0, 0);
        likesLayout->setSpacing(3);
        auto* thumb = new QLabel(likes);
        setSymbol(*thumb, QStringLiteral("hand.thumbsup"), captionSize);
        likesLayout->addWidget(thumb, 0, Qt::AlignVCenter);
        auto* count = captionLabel(compactCount(comment.likes), secondaryColor(palette()), likes);
        count->setObjectName(QStringLiteral("commentLikeCount"));
        likesLayout->addWidget(count, 0, Qt::AlignVCenter);
        header->addWidget(likes, 0, Qt::AlignVCenter);
    }
    layout->addLayout(header);

    text_ = new BreakableLabel(this);
    text_->setObjectName(QStringLiteral("commentText"));
    text_->setTextFormat(Qt::RichText);
    // linked escapes the comment's own characters, so the only markup the label interprets is the
    // anchors, colours and line breaks it adds.
    text_->setText(CommentsPanel::linked(comment, accent));
    text_->setWordWrap(true);
    // Links are handled here, never by the label itself: a timestamp seeks
    // and only web and mail links may leave the application.
    text_->setOpenExternalLinks(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    applyTextStyle(*text_, TextStyle::callout);
    // The handler moves into the connection and can be called as long as the row lives, so what it
    // captures must last as long.
    connect(text_, &QLabel::linkActivated, this,
            [onLink = std::move(onLink)](const QString& link) { onLink(link); });
    layout->addWidget(text_);
}

} // namespace orvane
