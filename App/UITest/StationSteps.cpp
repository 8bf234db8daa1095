/*
 * Wraps synthetic clicks, sleeps and polls as awaitable steps that hand back no result, and
 * chooses rows directly through an item view's selection model.
 */
#include "UITest/StationSteps.h"

#include "Platform/Async/Clock.h"
#include "SelfTest/SelfTestWait.h"
#include "UITest/SyntheticInput.h"

#include <QAbstractItemView>
#include <QItemSelection>
#include <QMainWindow>

namespace orvane::UITest {

QCoro::Task<> press(QString id, QPointF at, Qt::KeyboardModifiers modifiers, bool right) {
    auto clicking = click(id, at, 1, modifiers, right);
    co_await std::move(clicking);
}

QCoro::Task<> pause(int milliseconds) {
    auto settling = settle(milliseconds);
    co_await std::move(settling);
}

QCoro::Task<> waitUntil(double seconds, std::function<bool()> condition) {
    auto waiting = SelfTest::wait(Clock::system(), seconds, std::move(condition));
    co_await std::move(waiting);
}

QCoro::Task<> selectRows(QAbstractItemView* view, std::vector<int> rows) {
    if (!view || !view->model() || !view->selectionModel())
        co_return;
    const QAbstractItemModel& model = *view->model();
    const int columns = std::max(1, model.columnCount());
    QItemSelection chosen;
    QModelIndex first;
    for (const int row : rows) {
        // For rows {-1, 2, 99} in a five-row model, only row 2 is selected, and it becomes
        // current.
        if (row < 0 || row >= model.rowCount())
            continue;
        const QModelIndex start = model.index(row, 0);
        chosen.select(start, model.index(row, columns - 1));
        if (!first.isValid())
            first = start;
    }
    view->setFocus(Qt::OtherFocusReason);
    QItemSelectionModel& selection = *view->selectionModel();
    // NoUpdate moves the current index without touching the selection, which the next call
    // replaces as a whole. When no given row exists, chosen is empty and that call just clears the
    // selection.
    selection.setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selection.select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto waited = pause(500);
    co_await std::move(waited);
}

QWidget* contentOf(QWidget* window) {
    auto* main = qobject_cast<QMainWindow*>(window);
    // Also gives window itself for a main window without a central widget, and null for null.
    return main && main->centralWidget() ? main->centralWidget() : window;
}

} // namespace orvane::UITest
