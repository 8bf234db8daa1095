// The small steps the later stations are made of: a click that is waited
// out, a pause, a poll with a deadline, and rows chosen in an item view as
// a user's click chooses them.
#pragma once

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <Qt>
#include <functional>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace orvane::UITest {

// Clicks id (with the right button when right) and waits out the click's
// own pause; the outcome is read from the models afterwards.
QCoro::Task<> press(QString id, QPointF at = {0.5, 0.5},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool right = false);
QCoro::Task<> pause(int milliseconds);
// Polls condition until it holds or seconds have passed; the stations test
// their own pass condition afterwards.
QCoro::Task<> waitUntil(double seconds, std::function<bool()> condition);

// Focuses view and selects exactly rows (whole rows, the first one
// current), then waits 500 ms. Rows the model does not have are left out;
// nothing happens without a view.
QCoro::Task<> selectRows(QAbstractItemView* view, std::vector<int> rows);

// The main window's content: a main window's central widget, else the
// window itself.
QWidget* contentOf(QWidget* window);

} // namespace orvane::UITest
