// The one context menu of library videos and its "Add to Collection"
// submenu, for one video or a selection. Both are filled from the models
// each time the menu is about to show, so every title, condition and check
// mark is current; items that do not apply are left out, never disabled.
#pragma once

#include "Models/VideoCollection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace orvane {

struct ViewEnvironment;

struct VideoMenu {
    // Replaces the menu's items with those for ids on a page that shows
    // collection (none elsewhere).
    static void fill(QMenu& menu, const ViewEnvironment& env, const QStringList& ids,
                     const std::optional<VideoCollection>& collection);
    // A menu that fills itself, on every showing, for the ids and collection
    // the functions give then.
    static QMenu* make(const ViewEnvironment& env, std::function<QStringList()> ids,
                       std::function<std::optional<VideoCollection>()> collection, QWidget* parent);
};

struct CollectionsMenu {
    static constexpr const char* title = "Add to Collection";
    // Replaces the menu's items: one checkable item per collection, a
    // divider and "New Collection…".
    static void fill(QMenu& menu, const ViewEnvironment& env, const QStringList& ids);
    // The submenu, filled on every showing.
    static QMenu* make(const ViewEnvironment& env, QStringList ids, QWidget* parent);
};

// A name as a menu item's text: an ampersand stays an ampersand.
QString menuText(QString text);

// Empties a menu that is filled anew on every showing, its submenus too.
void clearMenu(QMenu& menu);

// "Follow <name>", or "Unfollow <name>" for a channel the library follows.
void addFollowItem(QMenu& menu, const ViewEnvironment& env, const QString& channelURL,
                   const QString& name);

} // namespace orvane
