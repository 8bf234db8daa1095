// Clicks and key presses the UI test makes: real window-system input queued
// to the target window, so it takes the path of a user's input (hit testing,
// shortcuts, double-click synthesis, popups, the right-press context menu).
// Every wait is a sleep of the run's task on the system clock, never a nested
// event loop.
#pragma once

#include <QCoroTask>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <Qt>

class QWidget;

namespace orvane::UITest {

// Clicks reach inactive windows as they are: there is no activation click
// to get past here. The flag is kept for the run's report and stays set.
bool firstMouse();
void setFirstMouse(bool on);

// Suspends the run for milliseconds while the event loop goes on.
QCoro::Task<> settle(int milliseconds);

// Clicks the control of id at a unit point of its frame (x from the left,
// y from the top edge) once it has settled (two polls 150 ms apart agree
// on a frame wider than 0, and no animation of it or of a widget around it
// and no transition over it is running; for at most 3 s). False, after the line
// "uitest: can't find <id>", when it is not on a visible window.
QCoro::Task<bool> click(QString id, QPointF at = {0.5, 0.5}, int count = 1,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool right = false);
// count clicks (120 ms apart, 500 ms after the last, each pause counted
// from the click's delivery) at point of window (in its own coordinates);
// always true.
QCoro::Task<bool> click(QWidget* window, QPoint point, int count = 1,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool right = false);
// The point that click(id, at) aims at in a frame.
QPoint unitPoint(const QRect& frame, QPointF at);

// One press and release of key (with text) sent to window, else the active
// window, else the main window, once that window is active (for at most
// 1 s); then 700 ms from its delivery.
QCoro::Task<> key(Qt::Key key, QString text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  QWidget* window = nullptr);

} // namespace orvane::UITest
