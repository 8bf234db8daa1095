// The About panel: the application's icon, name, version and build as the
// bundle's Info.json states them, and the credits.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace orvane::AboutPanel {

// The credits text, exactly as shown.
const QString& credits();

// Shows the one About panel, raised and activated; made on first use as a
// child of parent (none: a window of its own).
QDialog* show(QWidget* parent = nullptr);

} // namespace orvane::AboutPanel
