// What the main window shows in library mode: the sidebar on its material,
// the divider that resizes it, and the page area with the page the sidebar
// selects. Whether the sidebar shows ("showSidebar") and its width
// ("librarySidebarWidth", written by the divider) are user defaults,
// followed as they change; a stored width is used as stored, also outside
// the range a drag keeps to. Hiding or showing the sidebar glides: the
// page's leading edge moves on a short spring while the sidebar fades where
// it stands, covered by the page as it goes; under Reduce Motion the page
// takes its place at once and the sidebar only fades. The sidebar itself
// is hidden or shown when the change starts.
#pragma once

#include <QWidget>

namespace orvane {

class LibraryPageView;
class MotionValue;
class SidebarSlot;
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
    // The sidebar's place in the row, as wide as the glide lets it be.
    QWidget* sidebarSlot() const;
    // How much of its width the sidebar takes now (0 hidden, 1 shown; the
    // spring passes 1), and how opaque it is drawn.
    double sidebarShare() const;
    double sidebarOpacity() const;

private:
    void followDefaults(const QString& key);
    void applyWidth();
    void showSidebar(bool shown);
    void placeSlot();

    const ViewEnvironment& env_;
    SidebarSlot* slot_;
    SidebarMaterial* material_;
    LibrarySidebar* sidebar_;
    SidebarDivider* divider_;
    LibraryPageView* pages_;
    MotionValue* share_;
    MotionValue* opacity_;
    bool shown_ = true;
};

} // namespace orvane
