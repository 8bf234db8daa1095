// The New Collection prompt: a name field with Create and Cancel. The typed
// name belongs to the caller, which keeps it between prompts.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orvane {

class NewCollectionPrompt : public QDialog {
public:
    NewCollectionPrompt(const QString& name, QWidget* parent);

    QLineEdit* nameField() const { return name_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QLineEdit* name_;
    QPushButton* create_;
    QPushButton* cancel_;
};

} // namespace orvane
