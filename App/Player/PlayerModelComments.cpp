// Comments of the loaded video, loaded once when asked, and the timeline
// marks of the times commenters refer to.
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "Player/PlayerModel.h"
#include "Resolver/Comments.h"

#include <algorithm>
#include <map>

namespace orvane {

namespace {

constexpr int commentLimit = 100;
constexpr double markBucket = 10; // seconds

} // namespace

// Groups the mentioned times into 10 s buckets and marks the earliest time of each bucket that
// counts. With chapters, 61, 65 and 69 share bucket 6 and give one mark at 61, while 69 and 71
// alone fall into buckets 6 and 7 and give none.
std::vector<double> PlayerModel::commentMarksOf(const std::vector<Comment>& comments,
                                                const std::optional<VideoMeta>& meta) {
    // Without meta the duration is 0, so no time passes the range test and the result is empty.
    const double duration = meta ? meta->duration : 0;
    // A single mention is enough only where no chapters say what is where.
    const bool singlesCount = meta && meta->chapters.empty();
    // The map is ordered by bucket, so the marks come out in ascending time.
    std::map<long long, std::vector<double>> buckets;
    for (const Comment& comment : comments)
        for (const Comment::TimeReference& time : comment.times())
            if (time.seconds > 0 && time.seconds < duration)
                buckets[static_cast<long long>(time.seconds / markBucket)].push_back(time.seconds);
    std::vector<double> marks;
    for (const auto& [bucket, values] : buckets)
        if (values.size() >= 2 || singlesCount)
            marks.push_back(*std::min_element(values.begin(), values.end()));
    return marks;
}

void PlayerModel::loadComments() {
    // Loading, ready and unavailable all return here, so a failed load is not repeated until
    // start() resets the state for another video.
    if (!entryID_ || commentsState_ != TranscriptState::none)
        return;
    const QString id = *entryID_;
    if (!VideoKey::isYouTube(id)) {
        commentsState_ = TranscriptState::unavailable;
        emit commentsChanged();
        return;
    }
    commentsState_ = TranscriptState::loading;
    emit commentsChanged();
    // The lambda captures nothing: its parameters live in the coroutine's frame, whereas captures
    // would be lost with the lambda when loadComments() returns.
    auto run = [](QPointer<PlayerModel> self, QString id, Engine& engine) -> QCoro::Task<> {
        std::vector<Comment> found;
        try {
            auto fetching = Resolver::comments(id, commentLimit, engine);
            found = co_await fetching;
        } catch (...) {
            Log::error(QStringLiteral("comments ") + id + QStringLiteral(": ") +
                       describeFailure(std::current_exception()));
            if (self && self->entryID_ == id) {
                self->commentsState_ = TranscriptState::unavailable;
                emit self->commentsChanged();
            }
            co_return;
        }
        // Another video may have been loaded during the fetch; its comments must not be replaced
        // by these.
        if (!self || self->entryID_ != id)
            co_return;
        // Marks and state are derived from found before it is moved from below.
        self->commentMarks_ = commentMarksOf(found, self->meta_);
        self->commentsState_ =
            found.empty() ? TranscriptState::unavailable : TranscriptState::ready;
        self->comments_ = std::move(found);
        emit self->commentsChanged();
    };
    run(QPointer<PlayerModel>(this), id, engine_);
}

} // namespace orvane
