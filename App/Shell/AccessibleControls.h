// What assistive technology needs beyond Qt's own interfaces: buttons that
// are the choices of a radio group or the tabs of a page-tab list read as
// such (Qt reads every checkable tool button as a check box), and a
// changing text, such as the caption being spoken, is announced once.
#pragma once

#include <QAccessible>

class QWidget;

namespace orvane {

// The role assistive technology reads for widget: for a button one of
// RadioButton, PageTab, Button (its press and toggle act as a click and as
// Qt's toggle do); for any other widget the container's role (Grouping,
// PageTabList, Notification).
void setAccessibleRole(QWidget& widget, QAccessible::Role role);

// The name a control reads whatever its tip says (a label of its own,
// such as "Full Screen" for the full-screen button).
void setAccessibleLabel(QWidget& control, const QString& label);
// A control that shows no text and has no label of its own is named by
// its tip's words, without the keys the tip names: "Back 10 seconds".
void nameAfterTip(QWidget& control, const QString& tip);

// Tells assistive technology that widget's name is new and to be read now,
// as a screen reader reads a notification that appears.
void announceAccessibleName(QWidget& widget);

} // namespace orvane
