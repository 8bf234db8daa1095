// The Rename Collection prompt: a name field with Rename (the default, on
// Return) and Cancel. Either button closes it; the caller renames on accept.
#pragma once

#include "Shell/CollectionNamePrompt.h"

namespace orvane {

class RenameCollectionDialog : public CollectionNamePrompt {
public:
    RenameCollectionDialog(const QString& name, QWidget* parent)
        : CollectionNamePrompt(QStringLiteral("renameCollection"),
                               QStringLiteral("Rename Collection"), QStringLiteral("Rename"), name,
                               parent) {}

    QPushButton* renameButton() const { return actionButton(); }
};

} // namespace orvane
