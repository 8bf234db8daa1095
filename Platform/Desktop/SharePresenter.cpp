/*
 * Builds the share menu and pops it up without blocking. present() finds a window to anchor to and
 * has menu() fill a QMenu owned by it. The actions work on values captured when the menu was
 * built, since present() has returned by the time one is chosen.
 */
#include "Platform/Desktop/SharePresenter.h"

#include "Platform/Desktop/Desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QWidget>

namespace orvane {

QWidget* SharePresenter::anchorWindow() {
    // Widgets need a QApplication; under a plain QGuiApplication, or before any application
    // exists, the cast fails and the widget calls below are not reached.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isHidden() && !qobject_cast<QMenu*>(window))
            return window;
    return nullptr;
}

QMenu* SharePresenter::menu(const QUrl& item, const std::function<void(const QString&)>& reveal,
                            QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("share-picker"));
    const QString text = item.isLocalFile() ? item.toLocalFile() : item.toString();
    menu->addAction(QString::fromLatin1(copyLinkTitle),
                    [text] { QGuiApplication::clipboard()->setText(text); });
    if (item.isLocalFile()) {
        menu->addAction(QString::fromLatin1(copyFileTitle), [item] {
            auto* data = new QMimeData;
            data->setUrls({item});
            // The clipboard takes ownership of the data, so it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(data);
        });
        const QString path = item.toLocalFile();
        menu->addAction(QString::fromLatin1(showInFolderTitle), [reveal, path] {
            if (reveal)
                reveal(path);
        });
    }
    return menu;
}

void SharePresenter::present(const QUrl& item) {
    QWidget* window = anchorWindow();
    if (!window)
        return;
    QMenu* picker = menu(
        item, [](const QString& path) { Desktop::reveal(path); }, window);
    // The window owns the menu, so without this every share would leave another closed menu behind
    // until the window goes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->popup(QCursor::pos());
}

SharePresenter& SharePresenter::standard() {
    static SharePresenter presenter;
    return presenter;
}

} // namespace orvane
