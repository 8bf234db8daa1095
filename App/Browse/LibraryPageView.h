// The titles of the library pages: one pure function of the page, the
// library's collections and channels and the last search's text, shared by
// the page headings, the search page and the window's title-bar row.
#pragma once

#include <QString>

namespace orvane {

class Library;
class LibraryPage;

struct LibraryPageView {
    static QString title(const LibraryPage& page, const Library& library, const QString& query);
};

} // namespace orvane
