// A prompt for a collection's name: a title, the name field, Cancel and the
// action (the default, on Return). Either button closes it; the caller acts
// on accept. Its controls are named after the prompt: "<id>", "<id>Name",
// "<id>Cancel" and "<id><action>".
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orvane {

class CollectionNamePrompt : public QDialog {
    Q_OBJECT
public:
    CollectionNamePrompt(const QString& id, const QString& title, const QString& action,
                         const QString& name, QWidget* parent);

    QString name() const;
    QLineEdit* nameField() const { return name_; }
    QPushButton* actionButton() const { return action_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QLineEdit* name_;
    QPushButton* action_;
    QPushButton* cancel_;
};

} // namespace orvane
