/*
 * Builds a small dialog with a title, a field filled with the given name, and two buttons that end
 * it: Create accepts, Cancel rejects. The typed text stays in the field, and the dialog's result
 * tells which button ended it.
 */
#include "Shell/NewCollectionPrompt.h"

#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

NewCollectionPrompt::NewCollectionPrompt(const QString& name, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("newCollection"));
    setWindowTitle(QStringLiteral("New Collection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("New Collection"), this);
    applyTextStyle(*title, TextStyle::headline);
    column->addWidget(title);

    name_ = new QLineEdit(name, this);
    name_->setObjectName(QStringLiteral("newCollectionName"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setMinimumWidth(240);
    column->addWidget(name_);

    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width, which keeps both buttons together at the trailing end.
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("newCollectionCancel"));
    // Buttons in a dialog are auto-default otherwise, and Return would press Cancel while it has
    // the focus; this way it goes to Create.
    cancel_->setAutoDefault(false);
    create_ = new QPushButton(QStringLiteral("Create"), this);
    create_->setObjectName(QStringLiteral("newCollectionCreate"));
    create_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(create_);
    column->addLayout(buttons);
    connect(create_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace orvane
