// The loopback server that serves custom URL schemes to the player: token,
// Host and method checks, delegates on their queues, playlist address
// mapping, errors, time-outs and the access log.
#include "LoopbackHttp.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Platform/Testing/QtPrinters.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Answers with whatever the test's function does; records what it saw.
class ScriptedDelegate final : public ResourceLoaderDelegate {
public:
    using Script = std::function<bool(const std::shared_ptr<LoadingRequest>&)>;
    // The queue has to be the same one given to setDelegate, since shouldWaitForLoading asks it
    // whether it is running the call.
    ScriptedDelegate(Script script, std::shared_ptr<SerialQueue> queue)
        : script_(std::move(script)), queue_(std::move(queue)) {}

    // onQueue_ only ever goes from true to false, so a single call off the queue is remembered.
    // The address is noted before the script decides, which is why declined requests show up in
    // urls() too. The script's result is passed on: true takes the request, false declines it.
    bool shouldWaitForLoading(const std::shared_ptr<LoadingRequest>& request) override {
        onQueue_ = onQueue_ && queue_->isCurrent();
        {
            // The lock guards the list alone and is released before the script runs, so a script
            // that takes long does not hold up a test reading urls().
            const std::lock_guard guard(lock_);
            urls_.push_back(request->url());
        }
        return script_(request);
    }
    std::vector<QString> urls() const {
        const std::lock_guard guard(lock_);
        return urls_;
    }
    // Also true when no call has come at all, so it means something only together with a check of
    // urls().
    bool alwaysOnQueue() const { return onQueue_; }

private:
    Script script_;
    std::shared_ptr<SerialQueue> queue_;
    mutable std::mutex lock_;
    std::vector<QString> urls_;
    std::atomic<bool> onQueue_{true};
};

// Blocks the calling thread until the answer is in. A Host entry among the headers replaces the
// one that would follow from the address, which the refusal test uses.
HttpResponse get(const QUrl& url, std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
    HttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    request.timeout = 20s;
    return Http::fetch(request);
}

class ResourceLoaderTest : public ::testing::Test {
protected:
    // The delegate and the loader get the same queue, so alwaysOnQueue() checks the right thread.
    // Installing again for a scheme puts the new delegate in place of the old one.
    std::shared_ptr<ScriptedDelegate> install(const QString& scheme,
                                              ScriptedDelegate::Script script) {
        auto queue = std::make_shared<SerialQueue>("orvane.test");
        auto delegate = std::make_shared<ScriptedDelegate>(std::move(script), queue);
        loader.setDelegate(scheme, delegate, queue);
        installed.push_back(delegate); // the loader only holds it weakly
        return delegate;
    }
    // The content type matters: it marks the body as a playlist, whose addresses the loader maps.
    // Returning true lets a script end with a call to this.
    static bool playlist(const std::shared_ptr<LoadingRequest>& request, const char* text) {
        request->finishLoading(text, ResourceLoader::playlistContentType);
        return true;
    }

    ResourceLoader loader;
    // Keeps the delegates alive for the length of the test; without it each would expire when
    // install()'s result is thrown away, and requests would be answered with 404.
    std::vector<std::shared_ptr<ScriptedDelegate>> installed;
};

} // namespace

TEST_F(ResourceLoaderTest, ServesDelegateAnswersAndMapsTheAddressesInsidePlaylists) {
    const auto delegate = install(QStringLiteral("orvane-test"), [](const auto& request) {
        if (request->url().endsWith(QLatin1String("master.m3u8")))
            return playlist(request,
                            "#EXTM3U\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"orvane-test://AbC_x-9/a.m3u8\"\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=1\r\n"
                            "orvane-test://AbC_x-9/v.m3u8\r\n"
                            "https://site.example/orvane-test://kept.m3u8\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=2\n"
                            "orvane-other://not-ours/v.m3u8\n");
        request->finishLoading("plain bytes", "application/octet-stream");
        return true;
    });

    // The custom scheme and host become path segments after the token. In the path the host keeps
    // its capitals, which a real URL host would lose, as AbC_x-9 shows.
    const QUrl master = loader.playerURL(QStringLiteral("orvane-test://AbC_x-9/master.m3u8"));
    ASSERT_TRUE(master.isValid());
    EXPECT_EQ(master.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(master.port(), loader.port());
    EXPECT_TRUE(master.path().endsWith(QLatin1String("/orvane-test/AbC_x-9/master.m3u8")))
        << master.path().toStdString();

    const HttpResponse response = get(master);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("content-type"), ResourceLoader::playlistContentType);
    EXPECT_EQ(response.header("cache-control"), "no-store");
    // Maps a one-letter address and cuts that letter off, which leaves the part shared by all
    // mapped addresses without the test having to know the token.
    const QByteArray base = loader.playerURL(QStringLiteral("orvane-test://x")).toEncoded();
    const QByteArray prefix = base.left(base.size() - 1); // ".../orvane-test/"
    EXPECT_EQ(response.body, "#EXTM3U\n"
                             "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"" +
                                 prefix +
                                 "AbC_x-9/a.m3u8\"\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=1\r\n" +
                                 prefix +
                                 "AbC_x-9/v.m3u8\r\n"
                                 "https://site.example/orvane-test://kept.m3u8\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=2\n"
                                 "orvane-other://not-ours/v.m3u8\n");

    // A mapped address leads back to the same delegate with its own form.
    const HttpResponse media = get(QUrl(QString::fromUtf8(prefix + "AbC_x-9/v.m3u8")));
    EXPECT_EQ(media.status, 200);
    EXPECT_EQ(media.body, "plain bytes"); // not a playlist: never rewritten
    // The delegate must see the custom form both times, never the loopback address the player
    // used.
    EXPECT_EQ(delegate->urls(),
              (std::vector<QString>{QStringLiteral("orvane-test://AbC_x-9/master.m3u8"),
                                    QStringLiteral("orvane-test://AbC_x-9/v.m3u8")}));
    EXPECT_TRUE(delegate->alwaysOnQueue());

    const auto log = loader.accessLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].url, QStringLiteral("orvane-test://AbC_x-9/master.m3u8"));
    EXPECT_EQ(log[0].method, QStringLiteral("GET"));
    EXPECT_EQ(log[0].status, 200);
    // The log counts the bytes sent after mapping, which differ from the length of the text the
    // delegate supplied.
    EXPECT_EQ(log[0].bytes, response.body.size());
    EXPECT_TRUE(log[0].error.isEmpty());
    EXPECT_EQ(log[1].url, QStringLiteral("orvane-test://AbC_x-9/v.m3u8"));
}

TEST_F(ResourceLoaderTest, KeepsQueriesAndTheCaseOfTheHostInBothDirections) {
    // The body echoes the address the delegate was given, so comparing it with the original checks
    // the whole way through the server and back.
    install(QStringLiteral("orvane-test"), [](const auto& request) {
        request->finishLoading(request->url().toUtf8(), "text/plain");
        return true;
    });
    // The query holds an encoded address with its own %26 and %3D. Decoding them on the way would
    // turn y=2 into a second parameter, so they must pass through untouched.
    const QString custom = QStringLiteral(
        "orvane-test://YouTube/master.m3u8?u=https%3A%2F%2Fa.example%2Fp%3Fx%3D1%26y%3D2");
    const QUrl player = loader.playerURL(custom);
    EXPECT_EQ(loader.resourceURL(player), custom);
    EXPECT_EQ(get(player).body, custom.toUtf8());

    // An unregistered scheme and a text without any scheme both give an invalid QUrl, so callers
    // have to test isValid(). In the other direction, an address with a foreign port and something
    // else in the token's place gives nullopt.
    EXPECT_FALSE(loader.playerURL(QStringLiteral("orvane-unknown://x/master.m3u8")).isValid());
    EXPECT_FALSE(loader.playerURL(QStringLiteral("no scheme at all")).isValid());
    EXPECT_EQ(loader.resourceURL(QUrl(QStringLiteral("http://127.0.0.1:1/other/orvane-test/x"))),
              std::nullopt);
}

TEST_F(ResourceLoaderTest, RefusesRequestsWithoutTokenHostOrRegisteredScheme) {
    const auto delegate = install(QStringLiteral("orvane-test"), [](const auto& request) {
        if (request->url().contains(QLatin1String("decline")))
            return false;
        return playlist(request, "#EXTM3U\n");
    });
    const QUrl good = loader.playerURL(QStringLiteral("orvane-test://v/master.m3u8"));
    const QString port = QString::number(loader.port());
    struct Case {
        const char* what;
        QUrl url;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        int status;
    };
    // The order counts: entries 3 and 6 of the access log are looked up by position below, so a
    // new case belongs at the end. Both Host cases use the good address with its token and must
    // still get 403, even localhost with the right port, since only the numeric address is
    // accepted.
    const std::vector<Case> cases = {
        {"the good address", good, {}, 200},
        {"no token",
         QUrl(QStringLiteral("http://127.0.0.1:%1/orvane-test/v/master.m3u8").arg(port)),
         {},
         404},
        {"another token",
         QUrl(QStringLiteral(
                  "http://127.0.0.1:%1/00112233445566778899aabbccddeeff/orvane-test/v/master.m3u8")
                  .arg(port)),
         {},
         404},
        {"a name in Host", good, {{"Host", "localhost:" + port.toUtf8()}}, 403},
        {"a foreign Host", good, {{"Host", "evil.example"}}, 403},
        {"a scheme without delegate",
         loader.playerURL(QStringLiteral("orvane-test://v/x"))
             .toString()
             .replace(QLatin1String("/orvane-test/"), QLatin1String("/orvane-none/")),
         {},
         404},
        {"a declined request",
         loader.playerURL(QStringLiteral("orvane-test://v/decline.m3u8")),
         {},
         404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get(c.url, c.headers).status, c.status) << c.what;

    // Only the good address and the declined one reached the delegate.
    EXPECT_EQ(delegate->urls().size(), 2u);
    const auto log = loader.accessLog();
    // Refused requests are logged as well, one entry for each case.
    ASSERT_EQ(log.size(), cases.size());
    EXPECT_EQ(log[3].status, 403);
    // The address carried a valid token, so the log can give its custom form although the Host was
    // refused.
    EXPECT_EQ(log[3].url, QStringLiteral("orvane-test://v/master.m3u8"));
    EXPECT_EQ(log[6].error, QStringLiteral("declined"));
    // The token is the server's only secret: never in the log.
    const QString token = good.path().section(QLatin1Char('/'), 1, 1);
    // The path starts with a slash, so section 0 is empty and section 1 is the token. Checking its
    // length first makes sure that the search below looks for the token and not for some other
    // segment.
    ASSERT_EQ(token.size(), 32);
    for (const auto& entry : log)
        EXPECT_FALSE(entry.url.contains(token)) << entry.url.toStdString();
}

TEST_F(ResourceLoaderTest, ADelegateThatIsGoneDeclinesAndOnlyGetAndHeadAreServed) {
    auto queue = std::make_shared<SerialQueue>("orvane.test");
    {
        // This block holds the only strong reference, so the delegate is gone when it ends. The
        // scheme stays registered and playerURL still gives an address, but a request for it must
        // be answered like a declined one.
        auto delegate = std::make_shared<ScriptedDelegate>([](const auto&) { return true; }, queue);
        loader.setDelegate(QStringLiteral("orvane-test"), delegate, queue);
    }
    const QUrl url = loader.playerURL(QStringLiteral("orvane-test://v/master.m3u8"));
    EXPECT_EQ(get(url).status, 404);

    // Port and token belong to the loader and not to the delegate, so the url made earlier works
    // again with the new delegate.
    install(QStringLiteral("orvane-test"),
            [](const auto& request) { return playlist(request, "#EXTM3U\n"); });
    // Leaves only the path, token included, as the target for requests written by hand.
    const std::string target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    const auto head = fixtures::loopbackRequest(loader.port(), "HEAD", target);
    EXPECT_EQ(head.status, 200);
    // The length of "#EXTM3U\n", seven characters and a line feed: HEAD must report what GET would
    // send while leaving the body out.
    EXPECT_EQ(head.headers.at("content-length"), "8");
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(fixtures::loopbackRequest(loader.port(), "POST", target, "x").status, 405);
    EXPECT_EQ(fixtures::loopbackRequest(loader.port(), "DELETE", target).status, 405);
}

TEST_F(ResourceLoaderTest, AnswersMayComeLaterFromAnyThreadAndOnlyTheFirstCounts) {
    // Scripts run one at a time on the delegate's queue, so waiting inside one would keep the
    // others from being taken. Each request is therefore handed to a thread of its own and the
    // script returns at once. The lock is needed because the queue adds threads while the test's
    // thread clears them.
    std::vector<std::jthread> answerers;
    std::mutex answerersLock;
    std::atomic<int> secondAnswersTaken{0};
    // No request is answered before all eight have been taken: served one
    // after another, the first would wait in vain and none would find the
    // others there.
    std::atomic<int> taken{0};
    std::atomic<int> answeredWithAllTaken{0};
    install(QStringLiteral("orvane-test"), [&](const std::shared_ptr<LoadingRequest>& request) {
        const std::lock_guard guard(answerersLock);
        ++taken;
        answerers.emplace_back([request, &secondAnswersTaken, &taken, &answeredWithAllTaken] {
            // The deadline ends the wait if the requests never come in together, so the test then
            // fails on its counts instead of hanging.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (taken.load() < 8 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            if (taken.load() == 8)
                ++answeredWithAllTaken;
            // The first answer settles the request. The second call must return false and leave
            // the response alone, so clients see the 404 and its message, not "late".
            request->finishLoading(404, QStringLiteral("No such playlist"));
            if (request->finishLoading("late", "text/plain"))
                ++secondAnswersTaken;
        });
        return true;
    });

    // Eight requests at once, answered only when all are in: served side by
    // side, not one after another.
    std::vector<std::jthread> clients;
    std::atomic<int> notFound{0};
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&, i] {
            const HttpResponse response =
                get(loader.playerURL(QStringLiteral("orvane-test://v/%1.m3u8").arg(i)));
            if (response.status == 404 && response.body == "No such playlist")
                ++notFound;
        });
    // Destroying a jthread joins it, so all eight clients have their answers before the counters
    // are read.
    clients.clear();
    EXPECT_EQ(answeredWithAllTaken.load(), 8);
    EXPECT_EQ(notFound.load(), 8);
    EXPECT_EQ(secondAnswersTaken.load(), 0);
    const std::lock_guard guard(answerersLock);
    // The threads use counters declared after the vector, which are destroyed before it, so they
    // must be joined here and not left to the end of the scope.
    answerers.clear();
}

TEST_F(ResourceLoaderTest, ARequestNobodyAnswersTimesOut) {
    // Holding the request keeps it from being dropped while the loader waits, so the time-out is
    // what has to end it.
    std::shared_ptr<LoadingRequest> kept;
    install(QStringLiteral("orvane-test"), [&](const std::shared_ptr<LoadingRequest>& request) {
        kept = request; // taken, never finished
        return true;
    });
    // Set before the request is sent, and far below the 20 seconds get() allows, so the 504 comes
    // from the loader and not from the client giving up.
    loader.setAnswerTimeout(300ms);
    const HttpResponse response =
        get(loader.playerURL(QStringLiteral("orvane-test://v/master.m3u8")));
    EXPECT_EQ(response.status, 504);
    EXPECT_EQ(loader.accessLog().back().status, 504);
}

TEST(ResourceLoaderLifetime, StopsPromptlyWhileARequestWaits) {
    auto loader = std::make_unique<ResourceLoader>();
    auto queue = std::make_shared<SerialQueue>("orvane.test");
    auto delegate = std::make_shared<ScriptedDelegate>([](const auto&) { return true; }, queue);
    loader->setDelegate(QStringLiteral("orvane-test"), delegate, queue);
    const QUrl url = loader->playerURL(QStringLiteral("orvane-test://v/master.m3u8"));
    // The server goes away under this request, so get() may throw. An exception leaving the
    // thread's function would end the whole program, hence the catch.
    std::jthread client([url] {
        try {
            get(url);
        } catch (const HttpError&) {
        }
    });
    // Gives the request time to reach the delegate; without it the loader could be gone before
    // there is anything to wait for.
    std::this_thread::sleep_for(300ms);
    const auto started = std::chrono::steady_clock::now();
    // The limit of 10 seconds below is shorter than the client's own 20, so the client giving up
    // cannot be what ended the wait.
    loader.reset();
    // The request would otherwise wait out the answer time-out of minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(ResourceLoaderLifetime, StopsPromptlyWithAnIdleKeptAliveConnection) {
    auto loader = std::make_unique<ResourceLoader>();
    auto queue = std::make_shared<SerialQueue>("orvane.test");
    auto delegate = std::make_shared<ScriptedDelegate>(
        [](const auto& request) {
            request->finishLoading("#EXTM3U\n", ResourceLoader::playlistContentType);
            return true;
        },
        queue);
    loader->setDelegate(QStringLiteral("orvane-test"), delegate, queue);
    // Two answers in a row; the client keeps the connection for the next one.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(get(loader->playerURL(QStringLiteral("orvane-test://v/master.m3u8"))).status,
                  200);
    // The clock starts after both answers, so only the destruction is measured.
    const auto started = std::chrono::steady_clock::now();
    loader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(SerialQueue, RunsWorkInOrderOnItsThreadAndSurvivesItsOwnWork) {
    std::vector<int> seen;
    std::atomic<bool> onQueue{true};
    {
        auto queue = std::make_shared<SerialQueue>("orvane.a-very-long-label");
        // The work captures a plain pointer, so it does not own the queue and the end of the block
        // really lets go of it. Item 50 throws after adding its number: the exception must be
        // swallowed and the rest still run, which is why all 100 numbers are expected.
        for (int i = 0; i < 100; ++i)
            queue->post([&seen, &onQueue, i, q = queue.get()] {
                onQueue = onQueue && q->isCurrent();
                seen.push_back(i);
                if (i == 50)
                    throw std::runtime_error("dropped");
            });
        EXPECT_FALSE(queue->isCurrent());
    } // drains before it goes
    // The vector has no lock; reading it is sound only because destroying the queue has finished
    // its work first.
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(onQueue);

    // The last owner may let go from the queue's own work.
    std::atomic<bool> ran{false};
    auto owner = std::make_shared<SerialQueue>("orvane.self");
    // Taken before the owner is moved into the work, since afterwards the test has no other way to
    // reach the queue.
    SerialQueue* raw = owner.get();
    raw->post([owner = std::move(owner), &ran]() mutable {
        // Releases the last reference on the queue's own thread, so the queue is destroyed there
        // and must not wait for that thread to end. The next line uses only the captured reference
        // to ran, which does not depend on the queue.
        owner.reset();
        ran = true;
    });
    // Polls for about a second, 200 times 5 ms, because nothing is left to join once the queue has
    // been given away.
    for (int i = 0; i < 200 && !ran; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(ran);
}
