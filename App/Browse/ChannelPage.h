// The page of one followed channel: its name, how fresh its feed is, Check
// Now and Unfollow, and the feed's videos as result cards, those not seen
// before marked NEW. Staying on the page for 3 seconds marks the whole feed
// as seen; leaving sooner marks nothing. A channel no longer followed shows
// a placeholder.
#pragma once

#include "Models/FollowedChannel.h"
#include "Models/SearchResult.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <stop_token>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace QCoro {
template <typename T> class Task;
}

namespace orvane {

class ElidedLabel;
class PlayerModel;
class ResultGrid;
struct ViewEnvironment;

class ChannelPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds seenDelay{3000};

    ChannelPage(const ViewEnvironment& env, QString key, QWidget* parent = nullptr);
    ~ChannelPage() override;

    // "Checking…" before the first check, else "Latest N videos · checked …".
    static QString subtitle(const FollowedChannel& channel, const Date& now);

    const QString& key() const { return key_; }
    bool isRefreshing() const { return refreshing_; }
    // The feed's grid while the channel is followed and its feed has videos.
    ResultGrid* grid() const;
    // Whether the card of the id carries the NEW badge.
    bool isMarkedNew(const QString& id) const;

    void checkNow();

private:
    void refresh();
    void setRefreshing(bool refreshing);
    // Restarts the seen marking when the feed's first video changed.
    void followFirstVideo(const std::optional<QString>& first);
    void stopSeenMarking();
    QWidget* makeCard(const SearchResult& result, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    static QCoro::Task<void> refreshUntilDone(PlayerModel& model, QPointer<ChannelPage> page,
                                              QString key);
    static QCoro::Task<void> markSeenLater(QPointer<ChannelPage> page, std::stop_token stop);

    const ViewEnvironment& env_;
    const QString key_;
    bool refreshing_ = false;
    QStackedWidget* stack_;
    QWidget* unavailable_;
    QWidget* followed_;
    ElidedLabel* name_;
    QLabel* subtitle_;
    QPushButton* checkNow_;
    QPushButton* unfollow_;
    QStackedWidget* body_;
    QWidget* spinner_;
    ResultGrid* grid_;
    QSet<QString> newIDs_;
    // The seen marking of the first video it was started for.
    std::optional<std::optional<QString>> markedFor_;
    std::optional<std::stop_source> seenStop_;
};

} // namespace orvane
