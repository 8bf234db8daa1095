/*
 * Lays out a small dialog with a heading, a name field filled with the current name, and two
 * buttons wired to accept and reject. It changes nothing itself: the caller runs it and reads
 * name() once it was accepted.
 */
#include "Browse/RenameCollectionDialog.h"

#include "Shell/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

RenameCollectionDialog::RenameCollectionDialog(const QString& name, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("renameCollection"));
    setWindowTitle(QStringLiteral("Rename Collection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Rename Collection"), this);
    applyTextStyle(*title, TextStyle::headline);
    column->addWidget(title);

    name_ = new QLineEdit(name, this);
    name_->setObjectName(QStringLiteral("renameCollectionName"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setMinimumWidth(240);
    column->addWidget(name_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("renameCollectionCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, so a focused Cancel would
    // take Return from Rename.
    cancel_->setAutoDefault(false);
    rename_ = new QPushButton(QStringLiteral("Rename"), this);
    rename_->setObjectName(QStringLiteral("renameCollectionRename"));
    rename_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(rename_);
    column->addLayout(buttons);
    connect(rename_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives the text exactly as typed, neither trimmed nor checked, so it may be empty or the same as
// before.
QString RenameCollectionDialog::name() const {
    return name_->text();
}

} // namespace orvane
