// Comments: one request per video, none for other sites, failures and late
// answers, and the timeline marks by ten-second bucket.
#include "Library/Log.h"
#include "ModelFixture.h"

namespace orvane::testing {
namespace {

// Feeds canned comments to the model and checks its loading state, the comments it keeps and the
// timeline marks it draws from times in their text. The answer is set before loadComments is
// called, and the state moves from none through loading to ready or unavailable. Opening another
// video puts the state back to none and empties both lists, so a test can tell an answer that
// belongs to the video shown from one that comes too late.
json::Value commentsSaying(std::initializer_list<const char*> texts) {
    json::Value list = json::Value::array();
    int n = 0;
    for (const char* text : texts)
        list.push_back(
            {{"id", QString::number(++n).toStdString()}, {"text", text}, {"author", "someone"}});
    return json::Value{{"result", {{"comments", list}}}};
}

class CommentTest : public ModelFixture {
protected:
    // A single chapter over the whole video is enough, as the tests depend only on whether there
    // are chapters at all.
    PlayerModel& playWithChapters(const QString& id, bool chapters) {
        return playStored(id, 600,
                          chapters ? std::vector<Chapter>{{0, 600, QStringLiteral("All")}}
                                   : std::vector<Chapter>{});
    }
    void waitForComments(PlayerModel& m) {
        ASSERT_TRUE(waitUntil([&] { return m.commentsState() != TranscriptState::loading; }));
    }
};

TEST_F(CommentTest, CommentsLoadOncePerVideoAndNeverForOtherSites) {
    PlayerModel& m = makeModel();
    m.loadComments();
    EXPECT_EQ(m.commentsState(), TranscriptState::none) << "nothing loaded";

    answer("comments", commentsSaying({"great", "see 1:05"}));
    playWithChapters(videoA, false);
    m.loadComments();
    EXPECT_EQ(m.commentsState(), TranscriptState::loading);
    // Asked again while loading here, and once more below when ready; the single request counted
    // afterwards covers both.
    m.loadComments();
    waitForComments(m);
    EXPECT_EQ(m.commentsState(), TranscriptState::ready);
    ASSERT_EQ(m.comments().size(), 2u);
    EXPECT_EQ(m.comments()[1].text, QStringLiteral("see 1:05"));
    // The time 1:05 is 65 seconds, and one mention is enough because this video has no chapters.
    EXPECT_EQ(m.commentMarks(), std::vector<double>{65});
    m.loadComments();
    settle();
    ASSERT_EQ(sent("comments").size(), 1u);
    EXPECT_EQ(sent("comments")[0]["url"],
              "https://www.youtube.com/watch?v=" + videoA.toStdString());
    EXPECT_EQ(sent("comments")[0]["limit"], 100);

    // Another video starts afresh; an empty list is unavailable.
    answer("comments", commentsSaying({}));
    playWithChapters(videoB, false);
    EXPECT_EQ(m.commentsState(), TranscriptState::none);
    EXPECT_TRUE(m.comments().empty());
    EXPECT_TRUE(m.commentMarks().empty());
    m.loadComments();
    waitForComments(m);
    EXPECT_EQ(m.commentsState(), TranscriptState::unavailable);

    // Another site's video: no request at all.
    const QString other = QStringLiteral("vimeo.76979871");
    playWithChapters(other, false);
    m.loadComments();
    EXPECT_EQ(m.commentsState(), TranscriptState::unavailable);
    settle();
    // The two requests are those of the first two videos, so the other site added none.
    EXPECT_EQ(sent("comments").size(), 2u);
}

TEST_F(CommentTest, AFailureIsLoggedOnceAndALateAnswerIsDropped) {
    PlayerModel& m = makeModel();
    answer("comments", json::Value{{"error", "ERROR: comments are turned off"}});
    playWithChapters(videoA, false);
    m.loadComments();
    waitForComments(m);
    EXPECT_EQ(m.commentsState(), TranscriptState::unavailable);
    bool logged = false;
    for (const QString& line : Log::tail())
        logged |= line.contains(QStringLiteral("ERROR comments ") + videoA + QStringLiteral(": "));
    EXPECT_TRUE(logged);
    m.loadComments();
    settle();
    EXPECT_EQ(sent("comments").size(), 1u) << "not retried";

    // The half-second delay leaves time to go back to the first video before the answer for the
    // second arrives.
    answer("comments",
           json::Value{{"result", commentsSaying({"1:05 1:06"})["result"]}, {"delay", 0.5}});
    playWithChapters(videoB, false);
    m.loadComments();
    playWithChapters(videoA, false);
    // The request must really have gone out, or there would be no late answer to drop; the 800 ms
    // settled next outlast its delay.
    ASSERT_TRUE(waitUntil([&] { return sent("comments").size() == 2; }));
    settle(800);
    EXPECT_EQ(m.entryID(), videoA);
    EXPECT_EQ(m.commentsState(), TranscriptState::none);
    EXPECT_TRUE(m.comments().empty());
    EXPECT_TRUE(m.commentMarks().empty());
}

TEST_F(CommentTest, MarksNeedTwoMentionsPerTenSecondsWhenTheVideoHasChapters) {
    struct Case {
        const char* name;
        std::vector<const char*> texts;
        bool chapters;
        std::vector<double> marks;
    };
    // At 65 and 69 seconds both mentions fall in the bucket from 60 to 69, and the mark goes to
    // the first. At 69 and 71 they are two seconds apart but in different buckets, so with
    // chapters neither counts. In the 600-second video, 0:00, 10:00 and anything later give no
    // mark, which also rules out 1:02:03 at 3723 seconds.
    const Case cases[] = {
        {"one bucket, two mentions", {"1:05", "and 1:09"}, true, {65}},
        {"two buckets, single mentions", {"1:09", "1:11"}, true, {}},
        {"singles without chapters", {"1:09", "1:11"}, false, {69, 71}},
        {"repeats in one comment", {"3:00 again 3:00"}, true, {180}},
        {"the start and the end", {"0:00", "10:00", "12:00", "0:00"}, false, {}},
        {"hours and near misses", {"5:07 1:02:03 12:345 123:45 9:59"}, false, {307, 599}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comments are loaded once per video, so each case needs a new model to ask for the same
        // video again.
        makeModel();
        json::Value list = json::Value::array();
        for (const char* text : c.texts)
            list.push_back({{"id", text}, {"text", text}, {"author", "a"}});
        answer("comments", json::Value{{"result", {{"comments", list}}}});
        PlayerModel& m = playWithChapters(videoA, c.chapters);
        m.loadComments();
        waitForComments(m);
        EXPECT_EQ(m.commentMarks(), c.marks);
    }
}

} // namespace
} // namespace orvane::testing
