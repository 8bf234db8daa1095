// Searching the site with the user's persisted filters. Searches may
// overlap; each takes a generation and only the newest one writes what the
// user sees, so a slow older answer never replaces a newer one and the
// progress shows until the newest one ends.
#include "Library/Log.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Resolver/Listings.h"
#include "Resolver/ResolverError.h"

#include <QPointer>

namespace orvane {

QCoro::Task<> PlayerModel::search(QString query) {
    const Generation generation = ++searchGeneration_;
    setSearching(true);
    setError(std::nullopt);
    setLastQuery(query);
    const Resolver::SearchLength length = searchLength_;
    const bool newest = searchNewest_;

    const QPointer<PlayerModel> self(this);
    std::vector<SearchResult> results;
    std::exception_ptr failure;
    try {
        auto searching = Resolver::search(query, length, newest, engine_);
        results = co_await searching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        Log::error(QStringLiteral("search: ") + describeFailure(failure));
    if (!self || generation != searchGeneration_)
        co_return;
    if (failure)
        setError(Resolver::friendly(failure));
    else
        setSearchResults(std::move(results));
    setSearching(false);
}

void PlayerModel::researchIfShown() {
    if (!lastQuery_.isEmpty())
        postSearch(lastQuery_);
}

void PlayerModel::postSearch(const QString& query) {
    QMetaObject::invokeMethod(
        this, [this, query] { search(query); }, Qt::QueuedConnection);
}

void PlayerModel::setSearchLength(Resolver::SearchLength length) {
    const bool changed = searchLength_ != length;
    searchLength_ = length;
    defaults_.set(QStringLiteral("searchLength"), Resolver::rawValue(length));
    if (changed)
        emit searchChanged();
    researchIfShown();
}

void PlayerModel::setSearchNewest(bool newest) {
    const bool changed = searchNewest_ != newest;
    searchNewest_ = newest;
    defaults_.set(QStringLiteral("searchNewest"), newest);
    if (changed)
        emit searchChanged();
    researchIfShown();
}

void PlayerModel::setSearchResults(std::vector<SearchResult> results) {
    if (results == searchResults_)
        return;
    searchResults_ = std::move(results);
    emit searchChanged();
}

void PlayerModel::setSearching(bool searching) {
    if (searching == searching_)
        return;
    searching_ = searching;
    emit searchChanged();
}

void PlayerModel::setLastQuery(const QString& query) {
    if (query == lastQuery_)
        return;
    lastQuery_ = query;
    emit searchChanged();
}

} // namespace orvane
