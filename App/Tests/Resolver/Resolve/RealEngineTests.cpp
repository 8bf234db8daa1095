// Resolution through the real engine server (Debian's yt-dlp, run from the
// bundle) of pages the loopback server serves: whatever a sloppy page makes
// the engine send, the application reads it or reports it, and keeps running.
#include "FakeEngineFolder.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "Resolver/Engine.h"
#include "Resolver/Resolution.h"
#include "Resolver/ResolverError.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>

using namespace orvane;

namespace {

// Gives each test its own application object, temporary folder, web server and, on request,
// engine. The engine is a real one, so what it says about a page is not fixed by the test.
class RealEngineTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no engine is started without
    // a folder.
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // The member keeps the engine alive for the reference returned. Call this once per test: a
    // second call replaces the engine, and the first reference may dangle.
    Engine& realEngine() {
        engine = Engine::create(
            orvane::testing::bundledEngineSetup(QStringLiteral(ORVANE_BUNDLE_DIR), root));
        return *engine;
    }

    // QCoreApplication keeps a reference to argc, so argc has to be declared before it and outlive
    // it. Members are destroyed in reverse order, so this fixture lets go of the engine first,
    // then the server, the folder and the application.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir root;
    // Serves the media fixtures' folder, which is where /progressive.mp4 comes from without a
    // route of its own.
    fixtures::FixtureServer web{fixtures::MediaFixtures::get().dir()};
    std::shared_ptr<Engine> engine;
};

// A video page whose structured data holds a number no 64-bit field can.
std::string pageWithStructuredData(const std::string& contentUrl, const std::string& counts) {
    // counts is pasted in as raw JSON after a comma, so it must be a complete member such as
    // "interactionCount": 9 with no comma after it. The duration PT4S is the ISO 8601 form of the
    // 4 seconds the test expects.
    return "<html><head><title>Big numbers</title><script type=\"application/ld+json\">"
           "{\"@context\": \"https://schema.org\", \"@type\": \"VideoObject\", "
           "\"name\": \"Big numbers\", \"duration\": \"PT4S\", \"contentUrl\": \"" +
           contentUrl + "\", " + counts + "}</script></head><body></body></html>";
}

TEST_F(RealEngineTest, APageWithAnOverlongCountResolvesToItsVideo) {
    // The largest 64-bit number has 20 digits and the largest double 309, so 400 digits fit
    // neither.
    const std::string digits(400, '9');
    struct Case {
        const char* name;
        std::string counts;
    };
    const Case cases[] = {
        {"view count", "\"interactionCount\": " + digits},
        {"comment count",
         "\"interactionStatistic\": {\"@type\": \"InteractionCounter\", \"interactionType\": "
         "\"https://schema.org/CommentAction\", \"userInteractionCount\": " +
             digits + "}"},
    };
    // Both cases share one engine, so the second also shows that it survived the first.
    Engine& real = realEngine();
    const std::string contentUrl = web.url("/progressive.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name + ".html";
        web.addRoute({.path = path, .body = pageWithStructuredData(contentUrl, c.counts)});
        auto outcome = orvane::testing::finish(
            Resolver::resolve(QString::fromStdString(web.url(path)), real), 120000);
        ASSERT_TRUE(outcome.value) << outcome.errorText();
        // Title, duration and address come from the same structured data as the huge number, so
        // that number must not cost the rest of the record.
        EXPECT_EQ(outcome.value->meta.title, QStringLiteral("Big numbers"));
        EXPECT_EQ(outcome.value->meta.duration, 4);
        EXPECT_EQ(outcome.value->stream.url, QString::fromStdString(contentUrl));
    }
}

// A loopback port on which nothing listens: taken, then given back.
int closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves port 0, which asks the system to pick a free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Stays 9 if a socket call below fails.
    int port = 9;
    // The order matters: bind() needs a valid socket, and getsockname() can report the chosen port
    // only after the bind. listen() is not called, so a connection to the port is refused.
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return port;
}

// What the user reads when a link fails, for what the engine really says
// about pages that fail in the common ways; the engine's whole text stays
// in the error for the log.
TEST_F(RealEngineTest, FailingPagesReadAsPlainSentences) {
    web.addRoute({.path = "/words.html",
                  .body = "<html><head><title>Words</title></head><body><p>No video in "
                          "sight.</p></body></html>"});
    // The faults' bodies differ from the expected sentences. "Not Found" has to come from the HTTP
    // status, not from the "Not here" on the page.
    web.addFault({.path = "/missing.html", .status = 404, .body = "<h1>Not here</h1>"});
    web.addFault({.path = "/broken.html", .status = 500, .body = "<h1>Oops</h1>"});
    const QString refused = QStringLiteral("http://127.0.0.1:%1/clip.html").arg(closedPort());
    const auto at = [this](const char* path) { return QString::fromStdString(web.url(path)); };
    const struct {
        const char* what;
        QString link;
        QString shown;
    } cases[] = {
        {"404", at("/missing.html"),
         QStringLiteral("Unable to download webpage: HTTP Error 404: Not Found")},
        {"500", at("/broken.html"),
         QStringLiteral("Unable to download webpage: HTTP Error 500: Internal Server Error")},
        {"refused", refused,
         QStringLiteral("Can't reach 127.0.0.1. Check your internet connection.")},
        {"no video", at("/words.html"), QStringLiteral("No videos found at that link.")},
    };
    Engine& real = realEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = orvane::testing::finish(Resolver::resolve(c.link, real), 120000);
        ASSERT_TRUE(outcome.error) << "resolved";
        const std::optional<ResolverError> error = outcome.errorAs<ResolverError>();
        ASSERT_TRUE(error) << outcome.errorText();
        const QString shown = Resolver::friendly(outcome.error);
        EXPECT_EQ(shown, c.shown) << error->payload().toStdString();
        // These are traces of the engine's internals: its prefix, the generic tag and item name,
        // Python error texts in angle brackets, and the request to report a bug. If the engine
        // rewords a message, the comparison above fails as well; this loop shows whether internals
        // leaked to the user.
        for (const char* engineWords : {"ERROR", "[generic]", "None:", "caused by", "<", "yt-dlp",
                                        "github", "Errno", "report"})
            EXPECT_FALSE(shown.contains(QLatin1String(engineWords))) << shown.toStdString();
        EXPECT_TRUE(error->payload().startsWith(QLatin1String("ERROR: ")))
            << "the log keeps the engine's own text: " << error->payload().toStdString();
        // The link must come back exactly as it was given, since friendly() takes the host for
        // "Can't reach" from it.
        EXPECT_EQ(error->link(), c.link);
    }
}

} // namespace
