/*
 * Shows one followed channel from the library's record of it. Library signals run refresh, which
 * looks the channel up by key and shows the placeholder, the spinner or the grid. It fills newIDs_
 * before handing the results to the grid, because makeCard reads that set while the grid builds
 * cards. It ends by starting or keeping the wait that marks the feed as seen. That wait and Check
 * Now are coroutines that hold the page by QPointer, since either may resume after the page is
 * gone.
 */
#include "Browse/ChannelPage.h"

#include "Browse/PageHeader.h"
#include "Browse/PagePlaceholder.h"
#include "Browse/ResultGrid.h"
#include "Browse/SearchCard.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/UserLocale.h"
#include "Shell/Counted.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Spinner.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QCoroTask>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int badgeInset = 10;
const QString badgeName = QStringLiteral("newBadge");

// Needs a font sized in pixels from styledFont: pixelSize() is -1 for a font set in points. The 4
// added to the line height is the 2px padding above and below, so a line of 13 gives a height of
// 17 and a radius of 8, which rounds the ends.
QLabel* newBadge(QWidget* card) {
    auto* badge = new QLabel(QStringLiteral("NEW"), card);
    badge->setObjectName(badgeName);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = styledFont(badge->font(), TextStyle::caption);
    font.setPixelSize(font.pixelSize() - 1);
    font.setWeight(QFont::Bold);
    badge->setFont(font);
    const int height = QFontMetrics(font).height() + 4;
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1;"
                                        " border-radius: %2px; padding: 2px 5px; }")
                             .arg(card->palette().color(QPalette::Highlight).name())
                             .arg(height / 2));
    badge->adjustSize();
    return badge;
}

// Sets the badge 10 pixels in from the top right corner: on a card 200 wide, a badge of 40 goes to
// x = 150. It is raised so that the card's other children do not cover it.
void placeBadge(QWidget& card) {
    if (auto* badge = card.findChild<QLabel*>(badgeName, Qt::FindDirectChildrenOnly)) {
        badge->move(card.width() - badgeInset - badge->width(), badgeInset);
        badge->raise();
    }
}

SearchResult resultOf(const FeedVideo& video, const FollowedChannel& channel) {
    SearchResult result;
    result.id = video.id;
    result.title = video.title;
    result.channel = channel.name;
    result.duration = video.duration;
    result.channelURL = channel.id;
    return result;
}

} // namespace

QString ChannelPage::subtitle(const FollowedChannel& channel, const Date& now) {
    if (!channel.checked)
        return QStringLiteral("Checking\u2026");
    return QStringLiteral("Latest ") +
           counted(static_cast<qint64>(channel.videos.size()), QStringLiteral("video"),
                   QStringLiteral("videos")) +
           QStringLiteral(" \u00B7 checked ") + UserLocale::relativeText(*channel.checked, now);
}

ChannelPage::ChannelPage(const ViewEnvironment& env, QString key, QWidget* parent)
    : QWidget(parent), env_(env), key_(std::move(key)) {
    setObjectName(QStringLiteral("channelPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    unavailable_ = new PagePlaceholder(QStringLiteral("Not following this channel"),
                                       QStringLiteral("person.crop.square"), {}, stack_);
    stack_->addWidget(unavailable_);

    followed_ = new QWidget(stack_);
    followed_->setObjectName(QStringLiteral("channelFeed"));
    auto* column = new QVBoxLayout(followed_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new PageHeader(followed_);
    name_ = header->title();
    subtitle_ = header->subtitle();
    checkNow_ = new QPushButton(QStringLiteral("Check Now"), header);
    checkNow_->setObjectName(QStringLiteral("checkNow"));
    setSymbol(*checkNow_, QStringLiteral("arrow.clockwise"));
    connect(checkNow_, &QPushButton::clicked, this, &ChannelPage::checkNow);
    header->addTrailing(checkNow_);
    unfollow_ = new QPushButton(QStringLiteral("Unfollow"), header);
    unfollow_->setObjectName(QStringLiteral("unfollow"));
    // Only the model is told; the page turns to its placeholder when a library signal runs refresh
    // and the channel is no longer found.
    connect(unfollow_, &QPushButton::clicked, this, [this] { env_.model.unfollow(key_); });
    header->addTrailing(unfollow_);
    header->placeIn(*column);

    body_ = new QStackedWidget(followed_);
    body_->setObjectName(QStringLiteral("pageContent"));
    spinner_ = new QWidget(body_);
    spinner_->setObjectName(QStringLiteral("feedSpinner"));
    auto* spinnerColumn = new QVBoxLayout(spinner_);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(new Spinner(spinner_, 24), 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    grid_ = new ResultGrid(
        [this](const SearchResult& result, QWidget* parent) { return makeCard(result, parent); },
        body_);
    body_->addWidget(spinner_);
    body_->addWidget(grid_);
    column->addWidget(body_, 1);
    stack_->addWidget(followed_);

    // The feed, its name and check time live in the organisation record; the
    // NEW marks also depend on which videos the library holds.
    connect(&env_.library, &Library::orgChanged, this, &ChannelPage::refresh);
    connect(&env_.library, &Library::entriesChanged, this, &ChannelPage::refresh);
    // Comes last, since refresh uses the labels, stacks and grid made above.
    refresh();
}

ChannelPage::~ChannelPage() {
    // The QPointer held by the wait is cleared only in the base destructors, so the stop is
    // requested here, while the members still exist.
    stopSeenMarking();
}

ResultGrid* ChannelPage::grid() const {
    return stack_->currentWidget() == followed_ && body_->currentWidget() == grid_ ? grid_
                                                                                   : nullptr;
}

// Asks isHidden rather than isVisible, so the answer holds even while the page itself is not on
// screen. An id without a card counts as not marked.
bool ChannelPage::isMarkedNew(const QString& id) const {
    QWidget* card = grid_->card(id);
    if (!card)
        return false;
    auto* badge = card->findChild<QLabel*>(badgeName, Qt::FindDirectChildrenOnly);
    return badge && !badge->isHidden();
}

// The badge is made for every card and only shown or hidden, so a later refresh can switch it. The
// event filter places it again whenever the card's width changes.
QWidget* ChannelPage::makeCard(const SearchResult& result, QWidget* parent) {
    auto* card = new SearchCard(env_, result, parent);
    newBadge(card)->setVisible(newIDs_.contains(result.id));
    card->installEventFilter(this);
    return card;
}

bool ChannelPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (auto* card = qobject_cast<SearchCard*>(watched))
            placeBadge(*card);
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelPage::refresh() {
    const std::optional<FollowedChannel> channel = env_.library.channel(key_);
    if (!channel) {
        // Also forgets the first video, so following the channel again starts a full wait.
        stopSeenMarking();
        stack_->setCurrentWidget(unavailable_);
        return;
    }
    stack_->setCurrentWidget(followed_);
    name_->setText(channel->name);
    subtitle_->setText(subtitle(*channel, env_.clock.now()));
    newIDs_.clear();
    for (const FeedVideo& video : env_.library.newVideos(*channel))
        newIDs_.insert(video.id);
    std::vector<SearchResult> results;
    results.reserve(channel->videos.size());
    for (const FeedVideo& video : channel->videos)
        results.push_back(resultOf(video, *channel));
    grid_->setResults(results);
    // makeCard sets a badge only when its card is made; cards that were there before this refresh
    // are brought up to date here. A result may have no card.
    for (const SearchResult& result : results) {
        if (QWidget* card = grid_->card(result.id)) {
            if (auto* badge = card->findChild<QLabel*>(badgeName, Qt::FindDirectChildrenOnly))
                badge->setVisible(newIDs_.contains(result.id));
            placeBadge(*card);
        }
    }
    body_->setCurrentWidget(results.empty() ? spinner_ : static_cast<QWidget*>(grid_));
    followFirstVideo(results.empty() ? std::nullopt : std::optional<QString>(results.front().id));
}

void ChannelPage::checkNow() {
    // checkNow is public, so the disabled button alone would not keep out a second refresh.
    if (refreshing_)
        return;
    setRefreshing(true);
    const QPointer<ChannelPage> self(this);
    const QString key = key_;
    // Posted: the refresh must not run inside the click that started it.
    PlayerModel& model = env_.model;
    // The model is the context object, so the call still runs if the page is destroyed first, and
    // is dropped if the model is. That is why the page and its key are captured by value.
    QMetaObject::invokeMethod(
        &model, [&model, self, key] { refreshUntilDone(model, self, key); }, Qt::QueuedConnection);
}

// Static, with the page and key taken by value, so the coroutine's frame owns them across the
// wait. QCoro starts the task at once and lets it run on when the returned Task is dropped.
QCoro::Task<void> ChannelPage::refreshUntilDone(PlayerModel& model, QPointer<ChannelPage> page,
                                                QString key) {
    // The refresh outlives the page; only a page still shown hears its end.
    co_await model.refreshChannel(key);
    if (page)
        page->setRefreshing(false);
}

void ChannelPage::setRefreshing(bool refreshing) {
    refreshing_ = refreshing;
    checkNow_->setEnabled(!refreshing);
}

void ChannelPage::followFirstVideo(const std::optional<QString>& first) {
    // The outer optional says whether a wait was started, the inner one is empty for an empty
    // feed. With first video A again nothing restarts, even once the feed was marked; with B in
    // front the 3 seconds begin anew.
    if (markedFor_ && *markedFor_ == first)
        return;
    // Must precede the assignment below, because it clears markedFor_.
    stopSeenMarking();
    markedFor_ = first;
    seenStop_.emplace();
    const QPointer<ChannelPage> self(this);
    const std::stop_token stop = seenStop_->get_token();
    QMetaObject::invokeMethod(
        this, [self, stop] { markSeenLater(self, stop); }, Qt::QueuedConnection);
}

void ChannelPage::stopSeenMarking() {
    // Destroying a stop_source requests no stop, so it is asked for before the reset; the waiting
    // coroutine keeps its own token.
    if (seenStop_)
        seenStop_->request_stop();
    seenStop_.reset();
    markedFor_.reset();
}

QCoro::Task<void> ChannelPage::markSeenLater(QPointer<ChannelPage> page, std::stop_token stop) {
    if (!page)
        co_return;
    Clock& clock = page->env_.clock;
    const bool due = co_await clock.sleep(seenDelay, stop);
    // The page may have gone, or a stop been requested, between the end of the sleep and this
    // point, so each is checked again before the page is touched.
    if (!due || stop.stop_requested() || !page)
        co_return;
    page->env_.library.markSeen(page->key_);
}

} // namespace orvane
