// Resolution through the real engine server (Debian's yt-dlp, run from the
// bundle) of pages the loopback server serves: whatever a sloppy page makes
// the engine send, the application reads it or reports it, and keeps running.
#include "FakeEngineFolder.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "Resolver/Engine.h"
#include "Resolver/Resolution.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace orvane;

namespace {

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    Engine& realEngine() {
        engine = Engine::create(
            orvane::testing::bundledEngineSetup(QStringLiteral(ORVANE_BUNDLE_DIR), root));
        return *engine;
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir root;
    fixtures::FixtureServer web{fixtures::MediaFixtures::get().dir()};
    std::shared_ptr<Engine> engine;
};

// A video page whose structured data holds a number no 64-bit field can.
std::string pageWithStructuredData(const std::string& contentUrl, const std::string& counts) {
    return "<html><head><title>Big numbers</title><script type=\"application/ld+json\">"
           "{\"@context\": \"https://schema.org\", \"@type\": \"VideoObject\", "
           "\"name\": \"Big numbers\", \"duration\": \"PT4S\", \"contentUrl\": \"" +
           contentUrl + "\", " + counts + "}</script></head><body></body></html>";
}

TEST_F(RealEngineTest, APageWithAnOverlongCountResolvesToItsVideo) {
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
    Engine& real = realEngine();
    const std::string contentUrl = web.url("/progressive.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name + ".html";
        web.addRoute({.path = path, .body = pageWithStructuredData(contentUrl, c.counts)});
        auto outcome = orvane::testing::finish(
            Resolver::resolve(QString::fromStdString(web.url(path)), real), 120000);
        ASSERT_TRUE(outcome.value) << outcome.errorText();
        EXPECT_EQ(outcome.value->meta.title, QStringLiteral("Big numbers"));
        EXPECT_EQ(outcome.value->meta.duration, 4);
        EXPECT_EQ(outcome.value->stream.url, QString::fromStdString(contentUrl));
    }
}

} // namespace
