// The text of a label found by its objectName, whether it is a plain label
// or the eliding one the page headers use.
#pragma once

#include "Shell/ElidedLabel.h"

#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>
#include <optional>

namespace orvane::testing {

// None when root holds no label of that name.
inline std::optional<QString> labelText(const QObject& root, const QString& name) {
    const QWidget* widget = root.findChild<QWidget*>(name);
    // The eliding label has no meta-object of its own: qobject_cast would
    // take any widget for one.
    if (const auto* elided = dynamic_cast<const ElidedLabel*>(widget))
        return elided->text();
    if (const auto* label = dynamic_cast<const QLabel*>(widget))
        return label->text();
    return std::nullopt;
}

} // namespace orvane::testing
