// Followed channels: following and unfollowing with their toasts, fetching
// one channel's newest listing, a pass over all of them, and the background
// loop that repeats the pass two hours after each one ends.
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/Listings.h"

#include <QPointer>
#include <chrono>

namespace orvane {

void PlayerModel::follow(const QString& url, const QString& name) {
    library_.follow(url, name);
    show(QStringLiteral("Following ") + name +
         QStringLiteral(". New videos will appear under Channels in the sidebar."));
    const QString key = Library::channelKey(url);
    // Queued, so the fetch starts from the event loop after follow has returned. With this as
    // context, the call is dropped if the model is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, key] { refreshChannel(key); }, Qt::QueuedConnection);
}

void PlayerModel::unfollow(const QString& key) {
    // Looked up before the removal, since the name is needed for the message afterwards.
    const std::optional<FollowedChannel> channel = library_.channel(key);
    const QString name = channel ? channel->name : QStringLiteral("the channel");
    library_.unfollow(key);
    // The page of a channel no longer followed would have nothing behind it, so the model goes
    // back to home.
    if (page_.kind() == LibraryPage::Kind::channel && page_.channelKey() == key)
        setPage(LibraryPage::home());
    show(QStringLiteral("Stopped following ") + name);
}

// The key is taken by value because the coroutine outlives the caller's argument. A failure is
// logged and not passed on, so one broken channel does not end the pass in refreshChannels.
QCoro::Task<> PlayerModel::refreshChannel(QString key) {
    const QPointer<PlayerModel> self(this);
    std::optional<Resolver::Listing> listing;
    std::exception_ptr failure;
    try {
        auto listed = Resolver::list(key, channelListLimit, engine_);
        listing = co_await listed;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Log::error(QStringLiteral("channel ") + key + QStringLiteral(": ") +
                   describeFailure(failure));
        // Returns before setFeed, so a failed fetch does not overwrite the stored videos with an
        // empty list.
        co_return;
    }
    if (!self)
        co_return;

    std::vector<FeedVideo> feed;
    feed.reserve(listing->videos.size());
    for (const SearchResult& row : listing->videos)
        feed.push_back(FeedVideo{row.id, row.title, row.duration});
    // A listing without a channel name passes nullopt, so an empty string is not handed on as the
    // name.
    const std::optional<QString> name =
        listing->channel.isEmpty() ? std::nullopt : std::optional<QString>(listing->channel);
    library_.setFeed(key, feed, name);
    // The channel may have been unfollowed while the listing was fetched.
    const std::optional<FollowedChannel> stored = library_.channel(key);
    const std::size_t fresh = stored ? library_.newVideos(*stored).size() : 0;
    Log::info(QStringLiteral("channel ") + key.right(30) + QStringLiteral(": ") +
              QString::number(feed.size()) + QStringLiteral(" videos, ") + QString::number(fresh) +
              QStringLiteral(" new"));
}

QCoro::Task<> PlayerModel::refreshChannels() {
    // Only one pass runs at a time; a call during a pass returns at once and is not queued.
    if (checkingChannels_)
        co_return;
    // A copy, because the user may follow or unfollow while the loop is suspended. A channel
    // followed during the pass is not part of it.
    const std::vector<FollowedChannel> channels =
        library_.org().channels.value_or(std::vector<FollowedChannel>{});
    // Checked before the flag is raised, so an empty list causes no brief change of
    // checkingChannels_.
    if (channels.empty())
        co_return;
    const QPointer<PlayerModel> self(this);
    setCheckingChannels(true);
    for (const FollowedChannel& channel : channels) {
        auto refreshing = refreshChannel(channel.id);
        // Channels are fetched one after another, each finished before the next starts.
        co_await refreshing;
        // With the model gone there is no flag left to lower; touching a member here would use
        // freed memory.
        if (!self)
            co_return;
    }
    setCheckingChannels(false);
}

void PlayerModel::startChannelChecks() {
    // The loop is started once; later calls leave the running one alone.
    if (channelLoop_)
        return;
    channelLoop_.emplace(
        runChannelChecks(QPointer<PlayerModel>(this), clock_, channelLoopStop_.get_token()));
}

// Gets the model as a guarded pointer and checks it after each await, since the model may
// disappear while the loop sleeps or a pass runs.
QCoro::Task<> PlayerModel::runChannelChecks(QPointer<PlayerModel> self, Clock& clock,
                                            std::stop_token stop) {
    // A sleep cut short by the model going away is how the loop ends.
    auto first = clock.sleep(std::chrono::seconds(firstChannelCheck), stop);
    if (!co_await first || !self)
        co_return;
    while (!stop.stop_requested()) {
        auto pass = self->refreshChannels();
        co_await pass;
        if (!self)
            co_return;
        // The sleep begins after the pass has finished, so a slow pass delays the next one and two
        // passes of this loop cannot overlap.
        auto next = clock.sleep(std::chrono::seconds(channelCheckInterval), stop);
        if (!co_await next || !self)
            co_return;
    }
}

void PlayerModel::setCheckingChannels(bool checking) {
    if (checking == checkingChannels_)
        return;
    checkingChannels_ = checking;
    emit checkingChannelsChanged();
}

} // namespace orvane
