// The library browsing views as the window's environment builds them: the
// page titles and, until the library screen with its sidebar exists, a
// library side that shows the selected list page (All Videos for the pages
// that are no video list).
#pragma once

#include <QWidget>

namespace orvane {

class VideoListPage;
struct ViewEnvironment;

namespace BrowseViews {

// Fills the environment's factories for the browsing views.
void install(ViewEnvironment& env);

} // namespace BrowseViews

// The library side: the list page of the player model's page, made anew on
// every page change.
class ListPageHost : public QWidget {
    Q_OBJECT
public:
    ListPageHost(const ViewEnvironment& env, QWidget* parent = nullptr);
    VideoListPage* page() const { return page_; }

private:
    void showPage();

    const ViewEnvironment& env_;
    VideoListPage* page_ = nullptr;
    QString shown_;
};

} // namespace orvane
