// The Rename Collection prompt: a name field with Rename (the default, on
// Return) and Cancel. Either button closes it; the caller renames on accept.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orvane {

class RenameCollectionDialog : public QDialog {
public:
    RenameCollectionDialog(const QString& name, QWidget* parent);

    QString name() const;
    QLineEdit* nameField() const { return name_; }
    QPushButton* renameButton() const { return rename_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QLineEdit* name_;
    QPushButton* rename_;
    QPushButton* cancel_;
};

} // namespace orvane
