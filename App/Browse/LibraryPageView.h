// The library's page area: shows the page the player model selects, made
// anew on every change of the page so a page's own view state (selection,
// rename field, refresh flag) starts afresh on every visit. Library edits
// do not remake the page: the list pages follow the library themselves. A
// collection that vanishes while shown gives Home, the page left as it is.
#pragma once

#include "Shell/LibraryPageTitle.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace orvane {

class Library;
class LibraryPage;
struct ViewEnvironment;

class LibraryPageView : public QWidget {
    Q_OBJECT
public:
    // The page's heading: libraryPageTitle().
    static QString title(const LibraryPage& page, const Library& library, const QString& query) {
        return libraryPageTitle(page, library, query);
    }

    explicit LibraryPageView(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The view showing the page now.
    QWidget* page() const { return page_; }

private:
    // Remakes the page when what it shows changed.
    void follow();
    QWidget* makePage(const LibraryPage& page);

    const ViewEnvironment& env_;
    QPointer<QWidget> page_;
    QString shown_;
};

} // namespace orvane
