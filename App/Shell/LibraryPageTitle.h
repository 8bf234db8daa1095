// The titles of the library pages: one pure function of the page, the
// library's collections and channels and the last search's text, shared by
// the page headings, the search page and the window's title-bar row.
#pragma once

#include <QString>

namespace orvane {

class Library;
class LibraryPage;

// A built-in page's name, a collection's or channel's name (a generic one
// once it is gone), and "Results for “…”" for a search with text.
QString libraryPageTitle(const LibraryPage& page, const Library& library, const QString& query);

} // namespace orvane
