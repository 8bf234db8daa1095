// The desktop's share picker: a small menu at the mouse pointer over the
// application's window that copies a link as text, or copies a file (as a
// file list) and shows it in the file manager. The application hands every
// shared item to one presenter; tests hand in one that records the item.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QMenu;
class QWidget;

namespace orvane {

class SharePresenter {
public:
    static constexpr const char* copyLinkTitle = "Copy Link";
    static constexpr const char* copyFileTitle = "Copy File";
    static constexpr const char* showInFolderTitle = "Show in Folder";

    virtual ~SharePresenter() = default;

    // Pops the share menu at the pointer over the active window, else over
    // the first visible one; with no window at all it does nothing.
    virtual void present(const QUrl& item);

    // The menu for the item, owned by parent: "Copy Link" always, "Copy
    // File" and "Show in Folder" for a local file. reveal shows a file in
    // the file manager.
    static QMenu* menu(const QUrl& item, const std::function<void(const QString&)>& reveal,
                       QWidget* parent);
    // The window a share menu is anchored to; none when no window shows.
    static QWidget* anchorWindow();

    // The application's presenter.
    static SharePresenter& standard();
};

} // namespace orvane
