/*
 * Builds a placeholder column of a symbol, a title and an explanation. The constructor sets up the
 * whole layout, and the labels themselves hold the texts, which the two getters read back.
 */
#include "UnavailableView.h"

#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

UnavailableView::UnavailableView(const QString& title, const QString& symbol,
                                 const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // Shares the spare height equally with the stretch added last, which keeps the labels in the
    // vertical middle.
    layout->addStretch(1);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("unavailableSymbol"));
    setSymbol(*image, symbol, 40);
    image->setAlignment(Qt::AlignCenter);
    applyTextLevel(*image, TextLevel::secondary);
    layout->addWidget(image);

    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("unavailableTitle"));
    // Plain text shows characters such as < as they are; automatic detection could take the string
    // for markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    applyTextStyle(*title_, TextStyle::title2);
    // Read after applyTextStyle, so the bold weight is added to the font the label has by then.
    QFont bold = title_->font();
    bold.setWeight(QFont::Bold);
    title_->setFont(bold);
    layout->addWidget(title_);

    description_ = new QLabel(description, this);
    description_->setObjectName(QStringLiteral("unavailableDescription"));
    description_->setTextFormat(Qt::PlainText);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    applyTextStyle(*description_, TextStyle::callout);
    applyTextLevel(*description_, TextLevel::secondary);
    layout->addWidget(description_);
    layout->addStretch(1);
}

QString UnavailableView::title() const {
    return title_->text();
}

QString UnavailableView::description() const {
    return description_->text();
}

} // namespace orvane
