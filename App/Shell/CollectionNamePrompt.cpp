/*
 * Builds the dialog once, as a column of heading, field and button row, and wires the two buttons
 * straight to accept and reject. Nothing checks the text, so accept can come with an empty name,
 * which the caller has to expect.
 */
#include "Shell/CollectionNamePrompt.h"

#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

CollectionNamePrompt::CollectionNamePrompt(const QString& id, const QString& title,
                                           const QString& action, const QString& name,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(id);
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    applyTextStyle(*heading, TextStyle::headline);
    column->addWidget(heading);

    name_ = new QLineEdit(name, this);
    name_->setObjectName(id + QStringLiteral("Name"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setMinimumWidth(240);
    column->addWidget(name_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(id + QStringLiteral("Cancel"));
    // An auto-default button would become the default while it has the focus; with that off,
    // Return runs the action even when the focus is on Cancel.
    cancel_->setAutoDefault(false);
    action_ = new QPushButton(action, this);
    // The name is made from the visible label: id "rename" with action "Rename" gives
    // "renameRename", so a changed label changes it too.
    action_->setObjectName(id + action);
    action_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    column->addLayout(buttons);
    connect(action_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QString CollectionNamePrompt::name() const {
    return name_->text();
}

} // namespace orvane
