// What a screen reader finds in an item view: Qt tells it the cells of a
// view but nothing drawn on them, nor the widgets a view sets on its rows.
// A view given to exposeRows() shows assistive technology one child per
// shown row, in the order the rows are drawn (a tree's expanded rows one
// after the other), each named by its text, in the role and with the Press
// action the view gives; a row's children are the controls painted on it,
// each with its own name and a Press that does what a click on it does,
// and then what the widget set on the row holds.
//
// Also the factory through which the browsing cards show themselves as
// items that open on Press.
#pragma once

#include <QAccessible>
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace orvane {

struct RowAccess {
    // A control drawn on a row, where a click on it acts.
    struct Control {
        QString name;
        // Its place within the row's rectangle, in the viewport.
        std::function<QRect(const QRect& row)> place;
        std::function<void(const QModelIndex& row)> press;
    };
    // What tells a row from the others however the rows move.
    std::function<QString(const QModelIndex&)> key;
    std::function<QAccessible::Role(const QModelIndex&)> role;
    // The row's Press; none leaves the row without one.
    std::function<void(const QModelIndex&)> press;
    std::vector<Control> controls;
};

// Before the view is first asked for by assistive technology, so best in
// its constructor.
void exposeRows(QAbstractItemView& view, RowAccess access);

// An icon-only control's name: its tip's words without the shortcut in
// brackets ("Pause (Space)" names the button "Pause").
QString nameOfTip(const QString& tip);

// Leaves the keyboard focus to Tab alone for root and what it holds now: a
// click on a button or a list then leaves the plain keys to the player's
// key monitor. Text fields keep their click focus; scroll areas that are
// no item view take none, being no control of their own (what they hold
// is reached and scrolled into sight instead).
void focusByTabOnly(QWidget& root);

// Installs the factory once for the application object; the views above
// and the cards call it themselves.
void installBrowseAccessibility();
// Installs a factory once for the application object, mark naming it there.
void installAccessibleFactory(QAccessible::InterfaceFactory factory, const char* mark);

} // namespace orvane
