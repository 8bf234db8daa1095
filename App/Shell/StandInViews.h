// The plain views that stand in for other parts' views until those parts
// provide them: a labelled page, an Add Videos sheet that shows its links, a
// Save button and an empty update banner.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace orvane {

struct ViewEnvironment;

namespace StandIn {

// A page showing its name; objectName is name.
QWidget* page(const QString& name, QWidget* parent);
// An empty view taking no room; objectName is name.
QWidget* empty(const QString& name, QWidget* parent);
// A sheet holding the links in a text field ("addText") and a "Done" button.
QDialog* addVideosSheet(const ViewEnvironment& env, const QString& initial, QWidget* parent);
// A button that shows the save popover of the loaded video ("save").
QWidget* saveButton(const ViewEnvironment& env, QWidget* parent);
// An invisible banner: no update is offered.
QWidget* updateBanner(QWidget* parent);

} // namespace StandIn
} // namespace orvane
