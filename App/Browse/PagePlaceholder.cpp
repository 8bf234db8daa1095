/*
 * Builds a centred column of symbol, title and optional description once, in the constructor;
 * nothing here changes it afterwards. The getters read the labels back instead of keeping copies
 * of the strings.
 */
#include "Browse/PagePlaceholder.h"

#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

PagePlaceholder::PagePlaceholder(const QString& title, const QString& symbol,
                                 const QString& description, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("unavailable"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which holds the group in
    // the middle.
    column->addStretch(1);
    symbol_ = new QLabel(this);
    symbol_->setObjectName(QStringLiteral("unavailableSymbol"));
    symbol_->setAlignment(Qt::AlignCenter);
    setSymbol(*symbol_, symbol, 44);
    symbol_->setEnabled(false); // drawn faint, like the placeholder's symbol
    column->addWidget(symbol_);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("unavailableTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = styledFont(title_->font(), TextStyle::title2);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    column->addWidget(title_);
    // With an empty description no label is made, so no extra spacing appears under the title and
    // description_ stays null, which description() has to check.
    if (!description.isEmpty()) {
        description_ = new QLabel(description, this);
        description_->setObjectName(QStringLiteral("unavailableDescription"));
        description_->setTextFormat(Qt::PlainText);
        description_->setAlignment(Qt::AlignCenter);
        description_->setWordWrap(true);
        applyTextLevel(*description_, TextLevel::secondary);
        column->addWidget(description_);
    }
    column->addStretch(1);
}

QString PagePlaceholder::title() const {
    return title_->text();
}

QString PagePlaceholder::description() const {
    return description_ ? description_->text() : QString();
}

QString PagePlaceholder::symbol() const {
    // The label's property holds the symbol's name, so it is read from there and not from what the
    // label draws.
    return symbol_->property(symbolProperty).toString();
}

} // namespace orvane
