// Bookmarks of the loaded video: adding at the position, removing with
// Undo, editing notes, the bookmark at the position and the Markdown export.
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "Player/PlayerModel.h"

#include <QRegularExpression>
#include <algorithm>

namespace orvane {

namespace {

void sortByTime(std::vector<Bookmark>& bookmarks) {
    // Stable: a bookmark at an existing time goes after the older one.
    std::stable_sort(bookmarks.begin(), bookmarks.end(),
                     [](const Bookmark& a, const Bookmark& b) { return a.time < b.time; });
}

// Decides whether notesMarkdown can link each timestamp. The whole key must be 11 characters from
// the set, so a key of 10 or 12 is refused.
bool isSiteVideoID(const QString& key) {
    // Static, so the pattern is built on the first call and reused afterwards.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(key).hasMatch();
}

} // namespace

// Returns a copy, so callers may keep iterating while the library changes. Empty when no video is
// loaded or the library has no entry for it.
std::vector<Bookmark> PlayerModel::bookmarks() const {
    if (!entryID_)
        return {};
    const std::optional<LibraryEntry> entry = library_.entry(*entryID_);
    return entry ? entry->bookmarks : std::vector<Bookmark>{};
}

void PlayerModel::updateBookmarkHere() {
    const double t = currentTime_;
    const std::vector<Bookmark> all = bookmarks();
    std::optional<Bookmark> here;
    // Walks from the latest bookmark back, which relies on the ascending order kept by sortByTime.
    // A bookmark at 100 counts from 99.5 until just before 105; with others at 100 and 103,
    // position 104 yields the one at 103.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->time <= t + 0.5 && t - it->time < 5) {
            here = *it;
            break;
        }
    if (here == bookmarkHere_)
        return;
    bookmarkHere_ = std::move(here);
    emit bookmarkHereChanged();
}

void PlayerModel::addBookmark() {
    if (!entryID_)
        return;
    // Read once, so the stored time, the chapter lookup and the message all use the same position.
    const double t = currentTime_;
    const std::optional<Chapter> at = chapter(t);
    insertBookmark(*entryID_, Bookmark::create(t, at ? at->title : QString()));
    show(QStringLiteral("Bookmarked ") + fmtTime(t) +
         QStringLiteral(". Press B again to remove it"));
}

// Takes the key from the caller instead of reading entryID_, so a delayed call can name the video
// it means. Sorting inside the update keeps the stored list ascending for updateBookmarkHere.
void PlayerModel::insertBookmark(const QString& key, const Bookmark& bookmark) {
    library_.update(key, true, [&bookmark](LibraryEntry& entry) {
        entry.bookmarks.push_back(bookmark);
        sortByTime(entry.bookmarks);
    });
    updateBookmarkHere();
}

void PlayerModel::deleteBookmark(const Bookmark& bookmark) {
    if (!entryID_)
        return;
    const QString key = *entryID_;
    library_.update(key, true, [&bookmark](LibraryEntry& entry) {
        // Matched by id alone, so a bookmark whose note was edited since is still found. An
        // unknown id removes nothing.
        std::erase_if(entry.bookmarks, [&](const Bookmark& b) { return b.id == bookmark.id; });
    });
    updateBookmarkHere();
    QPointer<PlayerModel> self(this);
    show(QStringLiteral("Removed bookmark at ") + fmtTime(bookmark.time), [self, key, bookmark] {
        // Only into the video it was taken from, and only while it is loaded.
        if (self && self->entryID_ == key)
            self->insertBookmark(key, bookmark);
    });
}

// Replaces the stored bookmark with the same id in place and does not sort again, so callers must
// leave its time unchanged.
void PlayerModel::updateBookmark(const Bookmark& bookmark) {
    if (!entryID_)
        return;
    library_.update(*entryID_, true, [&bookmark](LibraryEntry& entry) {
        const auto found = std::find_if(entry.bookmarks.begin(), entry.bookmarks.end(),
                                        [&](const Bookmark& b) { return b.id == bookmark.id; });
        // The bookmark may have been removed while its note was being edited; it is not added
        // back.
        if (found != entry.bookmarks.end())
            *found = bookmark;
    });
    updateBookmarkHere();
}

void PlayerModel::toggleBookmark() {
    if (bookmarkHere_)
        deleteBookmark(*bookmarkHere_);
    else
        addBookmark();
}

QString PlayerModel::notesMarkdown() const {
    if (!meta_)
        return {};
    const QString& id = meta_->id;
    // Joined with a separator only between parts, so a missing channel leaves just the link on the
    // line under the title.
    QStringList about;
    if (!meta_->channel.isEmpty())
        about << meta_->channel;
    about << VideoKey::link(id, meta_->page);
    QString text = QStringLiteral("# ") + meta_->title + QLatin1Char('\n') +
                   about.join(QStringLiteral(" \u00B7 ")) + QStringLiteral("\n\n");
    // Times become links only for ids of the site's form. Other videos get plain times, while the
    // line under the title carries a link in both cases.
    const bool linked = isSiteVideoID(id);
    for (const Bookmark& bookmark : bookmarks()) {
        if (linked)
            text += QStringLiteral("- [") + fmtTime(bookmark.time) + QStringLiteral("](") +
                    VideoKey::link(id, meta_->page, bookmark.time) + QStringLiteral(") ");
        else
            text += QStringLiteral("- ") + fmtTime(bookmark.time) + QLatin1Char(' ');
        text += bookmark.note + QLatin1Char('\n');
    }
    return text;
}

} // namespace orvane
