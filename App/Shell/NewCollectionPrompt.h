// The New Collection prompt: a name field with Create and Cancel. The typed
// name belongs to the caller, which keeps it between prompts.
#pragma once

#include "Shell/CollectionNamePrompt.h"

namespace orvane {

// Its class name is what the UI test reports of the prompt it found.
class NewCollectionPrompt : public CollectionNamePrompt {
    Q_OBJECT
public:
    NewCollectionPrompt(const QString& name, QWidget* parent)
        : CollectionNamePrompt(QStringLiteral("newCollection"), QStringLiteral("New Collection"),
                               QStringLiteral("Create"), name, parent) {}

    QPushButton* createButton() const { return actionButton(); }
};

} // namespace orvane
