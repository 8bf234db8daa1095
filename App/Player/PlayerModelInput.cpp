// What the user types, pastes or drops: the title-bar field's submit, the
// clipboard's links, the save popover, and videos added from the Add Videos
// sheet or dropped search results.
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Player/PlayerModel.h"
#include "Resolver/LinkKind.h"

#include <QTextBoundaryFinder>
#include <variant>

namespace orvane {

namespace {

// Text longer than this (in characters as the user sees them) holds no
// links for the Add Videos sheet.
constexpr qsizetype addVideosLimit = 19999;
// Clipboard text opened directly is one link of at most this many.
constexpr qsizetype openLinkLimit = 499;

const QString unknownSiteLink =
    QStringLiteral("That YouTube link isn't a video, a playlist or a channel.");

bool isNewline(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Whether text has more than limit grapheme clusters. A text of no more
// UTF-16 units than the limit cannot, so only long texts are counted.
bool exceedsGraphemes(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        if (++count > limit)
            return true;
    return false;
}

// The lines that hold more than blanks.
int countLines(const QString& text) {
    int lines = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text[i]))
            continue;
        if (!text.mid(start, i - start).trimmed().isEmpty())
            ++lines;
        start = i + 1;
    }
    return lines;
}

// The pieces between whitespace that the classifier accepts, in order.
QStringList linksIn(const QString& text) {
    QStringList links;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QString piece = text.mid(start, i - start);
        if (!piece.isEmpty() && Resolver::classify(piece))
            links.push_back(piece);
        start = i + 1;
    }
    return links;
}

} // namespace

void PlayerModel::submit(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    setError(std::nullopt);
    const std::optional<Resolver::LinkKind> kind = Resolver::classify(trimmed);
    if (kind) {
        if (std::holds_alternative<Resolver::LinkKind::Video>(kind->value) &&
            countLines(trimmed) == 1) {
            postOpen(trimmed);
            return;
        }
        setAddText(trimmed);
        setShowAdd(true);
        return;
    }
    if (Resolver::isSiteLink(trimmed)) {
        setError(unknownSiteLink);
        return;
    }
    setMode(AppMode::library);
    setPage(LibraryPage::of(LibraryPage::Kind::search));
    postSearch(trimmed);
}

void PlayerModel::showAddVideos() {
    const QString text = clipboardText_();
    const QStringList links =
        exceedsGraphemes(text, addVideosLimit) ? QStringList() : linksIn(text);
    setAddText(links.join(QLatin1Char('\n')));
    setShowAdd(true);
}

void PlayerModel::openFromClipboard() {
    const QString text = clipboardText_().trimmed();
    if (!text.isEmpty() && Resolver::classify(text) && !exceedsGraphemes(text, openLinkLimit)) {
        submit(text);
        return;
    }
    show(QStringLiteral("No video link on the clipboard"));
}

void PlayerModel::toggleSave() {
    if (!meta_) {
        alert_();
        setMode(AppMode::library);
        return;
    }
    if (mode_ == AppMode::library) {
        setMode(AppMode::player);
        setShowSave(true);
        return;
    }
    setShowSave(!showSave_);
}

void PlayerModel::addVideos(const std::vector<VideoMeta>& metas,
                            const std::map<QString, Resolver::Resolved>& resolved,
                            const std::vector<QUuid>& collections, int upNext,
                            std::optional<DownloadQuality> download) {
    // However many videos the sheet adds, one change of the library.
    const Library::Batch batch(library_);
    QStringList ids;
    for (const VideoMeta& meta : metas) {
        const auto found = resolved.find(meta.id);
        if (found == resolved.end()) {
            library_.add(meta);
        } else {
            const Resolver::Resolved& r = found->second;
            library_.add(r.meta, r.stream, r.captions);
            library_.update(meta.id, true, [&r](LibraryEntry& entry) {
                entry.storyboard = r.storyboard;
                entry.translatable = r.translatable;
            });
        }
        ids.push_back(meta.id);
    }
    for (const QUuid& collection : collections)
        library_.addToCollection(ids, collection);
    if (upNext == 2)
        library_.addToEnd(ids);
    else if (upNext == 1)
        library_.playNext(ids);
    if (download && downloads_)
        downloads_->request(ids, *download);
    Log::info(QStringLiteral("added ") + QString::number(ids.size()) + QStringLiteral(" videos"));
}

QStringList PlayerModel::adopt(const QStringList& ids) {
    const Library::Batch batch(library_);
    QStringList adopted;
    for (const QString& id : ids) {
        if (!library_.contains(id)) {
            const auto row = std::find_if(searchResults_.begin(), searchResults_.end(),
                                          [&id](const SearchResult& r) { return r.id == id; });
            if (row != searchResults_.end())
                library_.add(row->meta());
        }
        if (library_.contains(id))
            adopted.push_back(id);
    }
    return adopted;
}

} // namespace orvane
