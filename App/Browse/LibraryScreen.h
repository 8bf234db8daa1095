// What the main window shows in library mode: the sidebar on its material,
// the divider that resizes it, and the page area with the page the sidebar
// selects. Whether the sidebar shows ("showSidebar") and its width
// ("librarySidebarWidth", written by the divider) are user defaults,
// followed as they change; a stored width is used as stored, also outside
// the range a drag keeps to.
#pragma once

#include <QWidget>

namespace orvane {

class LibraryPageView;
class LibrarySidebar;
class SidebarDivider;
class SidebarMaterial;
struct ViewEnvironment;

class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* showSidebarKey = "showSidebar";
    static constexpr const char* widthKey = "librarySidebarWidth";
    static constexpr double defaultWidth = 250;

    explicit LibraryScreen(const ViewEnvironment& env, QWidget* parent = nullptr);

    LibrarySidebar* sidebar() const { return sidebar_; }
    SidebarDivider* divider() const { return divider_; }
    LibraryPageView* pages() const { return pages_; }
    QWidget* sidebarArea() const;

private:
    void followDefaults(const QString& key);
    void applyWidth();

    const ViewEnvironment& env_;
    SidebarMaterial* material_;
    LibrarySidebar* sidebar_;
    SidebarDivider* divider_;
    LibraryPageView* pages_;
};

} // namespace orvane
