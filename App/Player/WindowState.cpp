#include "Player/WindowState.h"

#include <QHashFunctions>

namespace orvane {

QString rawValue(PlayerPanel panel) {
    switch (panel) {
    case PlayerPanel::chapters:
        return QStringLiteral("Chapters");
    case PlayerPanel::transcript:
        return QStringLiteral("Transcript");
    case PlayerPanel::notes:
        return QStringLiteral("Notes");
    case PlayerPanel::upNext:
        return QStringLiteral("Up Next");
    case PlayerPanel::comments:
        return QStringLiteral("Comments");
    case PlayerPanel::info:
        return QStringLiteral("Info");
    }
    return {};
}

LibraryPage LibraryPage::collection(const QUuid& id) {
    LibraryPage page(Kind::collection);
    page.collection_ = id;
    return page;
}

LibraryPage LibraryPage::channel(const QString& key) {
    LibraryPage page(Kind::channel);
    page.channel_ = key;
    return page;
}

bool LibraryPage::operator==(const LibraryPage& other) const {
    if (kind_ != other.kind_)
        return false;
    if (kind_ == Kind::collection)
        return collection_ == other.collection_;
    if (kind_ == Kind::channel)
        return channel_ == other.channel_;
    return true;
}

std::size_t qHash(const LibraryPage& page, std::size_t seed) {
    std::size_t hash = ::qHash(static_cast<int>(page.kind()), seed);
    if (page.kind() == LibraryPage::Kind::collection)
        hash = ::qHash(page.collectionID(), hash);
    else if (page.kind() == LibraryPage::Kind::channel)
        hash = ::qHash(page.channelKey(), hash);
    return hash;
}

} // namespace orvane
