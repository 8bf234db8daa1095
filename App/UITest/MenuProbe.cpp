/*
 * Probes context menus by watching the whole application for a menu's Show event. contextMenu
 * installs the watcher, runs the caller's opening step, waits, and returns the titles the watcher
 * collected. The watcher also closes the menu and triggers the picked item, so a menu that blocks
 * in exec() cannot hold up the test.
 */
#include "UITest/MenuProbe.h"

#include "UITest/SyntheticInput.h"
#include "UITest/ViewLookup.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace orvane::UITest {

namespace {

// Watches every menu's Show while a probe runs.
class MenuWatcher final : public QObject {
    Q_OBJECT
public:
    explicit MenuWatcher(std::optional<QString> pick) : pick_(std::move(pick)) {
        qApp->installEventFilter(this);
    }
    ~MenuWatcher() override { qApp->removeEventFilter(this); }

    QStringList titles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu)
            return false;
        // Each menu that shows replaces the titles of the one before.
        titles.clear();
        QPointer<QAction> chosen;
        for (QAction* action : menu->actions()) {
            const QString title = action->isSeparator() ? QString() : plainTitle(action->text());
            titles.append(title);
            // The first match wins when two items share a title; separators never match.
            if (pick_ && !chosen && !action->isSeparator() && title == *pick_)
                chosen = action;
        }
        // After the menu has finished showing: a menu in exec() returns once
        // hidden, but lives until this call is done, as does its action.
        QTimer::singleShot(0, menu, [menu, chosen] {
            // Having menu as the timer's context drops this call if the menu is destroyed first,
            // and chosen turns null if its action is.
            menu->hide();
            if (chosen)
                chosen->activate(QAction::Trigger);
        });
        // The event is only observed; the menu still receives it and shows normally.
        return false;
    }

private:
    std::optional<QString> pick_;
};

} // namespace

QCoro::Task<QStringList> contextMenu(std::function<QCoro::Task<>()> open,
                                     std::optional<QString> pick) {
    auto watcher = std::make_unique<MenuWatcher>(std::move(pick));
    auto opening = open();
    co_await std::move(opening);
    auto pause = settle(1000);
    co_await std::move(pause);
    co_return watcher->titles;
}

} // namespace orvane::UITest

#include "MenuProbe.moc"
