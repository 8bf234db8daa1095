// The New Collection prompt: a name field with Create and Cancel. The typed
// name belongs to the caller, which keeps it between prompts.
#pragma once

#include "Shell/CollectionNamePrompt.h"

namespace orvane {

class NewCollectionPrompt : public CollectionNamePrompt {
public:
    NewCollectionPrompt(const QString& name, QWidget* parent)
        : CollectionNamePrompt(QStringLiteral("newCollection"), QStringLiteral("New Collection"),
                               QStringLiteral("Create"), name, parent) {}

    QPushButton* createButton() const { return actionButton(); }
};

} // namespace orvane
