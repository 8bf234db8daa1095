// One video found by a search or listed in a followed channel's feed, which
// need not be in the library: its thumbnail (with a checkmark once the
// library holds it), title and a meta line of live mark, channel and
// publishing time. A click opens it; its menu files it into Up Next, Watch
// Later, a collection or the download queue (adding its metadata to the
// library first) and follows or unfollows its channel; it is dragged as its
// id. It keeps no selection.
#pragma once

#include "Browse/BrowseCard.h"
#include "Models/LibraryEntry.h"
#include "Models/SearchResult.h"

#include <QMimeData>
#include <memory>

class QLabel;
class QMenu;

namespace orvane {

class ElidedLabel;
class Thumbnail;
struct ViewEnvironment;

class SearchCard : public BrowseCard {
    Q_OBJECT
public:
    SearchCard(const ViewEnvironment& env, SearchResult result, QWidget* parent = nullptr);

    // What the thumbnail shows: the library's entry of the result, else an
    // entry made from the result that is never stored.
    static LibraryEntry shownEntry(const SearchResult& result, const ViewEnvironment& env);
    // The drag's payload: the result's id as plain text, nothing else.
    std::unique_ptr<QMimeData> dragData() const;
    // Replaces the menu's items with those for the result.
    static void fillMenu(QMenu& menu, const ViewEnvironment& env, const SearchResult& result);

    const SearchResult& result() const { return result_; }
    bool isInLibrary() const;
    bool showsPlaySymbol() const { return isHovered(); }
    Thumbnail& thumbnail() const { return *thumbnail_; }

    // Opens the video, whatever modifiers a click carries.
    void click();

protected:
    QString fullTitle() const override { return result_.title; }
    void hoverChanged() override;
    void clicked(QMouseEvent& release) override;
    void startDrag() override;
    void activate() override { click(); }
    void press(Qt::KeyboardModifiers) override { click(); }
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the library again: the shown entry and the checkmark.
    void refresh();
    void placeLayers();

    const ViewEnvironment& env_;
    SearchResult result_;
    Thumbnail* thumbnail_;
    QWidget* playSymbol_;
    QWidget* inLibraryMark_;
    ElidedLabel* channel_;
};

} // namespace orvane
