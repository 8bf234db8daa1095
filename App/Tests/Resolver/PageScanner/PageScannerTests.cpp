// The web page scanner: its pure parts by table, and whole scans of fixture
// pages served over loopback HTTP (and from local files) by the real scan
// helper in its web view.
#include "Resolver/PageScanner/HarvestScript.h"
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/PageScanner.h"
#include "Resolver/PageScanner/ScanView.h"
#include "Resolver/PageScanner/ScanWire.h"
#include "Resolver/ResolverError.h"
#include "ScannerTestSupport.h"

#include <QTcpServer>
#include <QVariantList>
#include <QVariantMap>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

void PrintTo(const PageScanner::Link& link, std::ostream* out) {
    *out << "{" << link.url.toStdString() << ", "
         << (link.text ? '"' + link.text->toStdString() + '"' : std::string("none")) << ", "
         << (link.image ? link.image->toStdString() : std::string("none")) << "}";
}

namespace {

using testing::runToEnd;
using Link = PageScanner::Link;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PageScannerCanonical, KeysByTable) {
    const struct {
        const char* link;
        const char* key;
    } cases[] = {
        // Every form of link to one video of the main site.
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=5", "yt:dQw4w9WgXcQ"},
        {"https://youtu.be/dQw4w9WgXcQ?si=abc", "yt:dQw4w9WgXcQ"},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "yt:dQw4w9WgXcQ"},
        {"https://m.youtube.com/shorts/dQw4w9WgXcQ", "yt:dQw4w9WgXcQ"},
        {"https://www.youtube.com/live/dQw4w9WgXcQ?feature=share", "yt:dQw4w9WgXcQ"},
        {"dQw4w9WgXcQ", "yt:dQw4w9WgXcQ"},
        // The same path on another site is an ordinary link.
        {"https://example.com/watch?v=dQw4w9WgXcQ", "https://example.com/watch?v=dQw4w9WgXcQ"},
        // Fragment and tracking items go; the host is lower-cased, the path not.
        {"https://News.Example.COM/a/B?id=7&utm_source=x&fbclid=y&gclid=z&ref=r#top",
         "https://news.example.com/a/B?id=7"},
        {"https://example.com/a?utm_source=x&utm_medium=y#frag", "https://example.com/a"},
        {"https://example.com/a?b=2&utm_medium=m&a=1", "https://example.com/a?b=2&a=1"},
        {"https://example.com/a?", "https://example.com/a"},
        {"https://example.com/path#", "https://example.com/path"},
        // Names are compared exactly.
        {"https://example.com/a?UTM_source=x&Ref=1&referrer=2&xfbclid=3",
         "https://example.com/a?UTM_source=x&Ref=1&referrer=2&xfbclid=3"},
        // The remaining query is left as it was written.
        {"https://example.com/a?q=a%20b+c&utm_x=1&empty=",
         "https://example.com/a?q=a%20b+c&empty="},
        {"https://example.com/a?q=a%20b+c", "https://example.com/a?q=a%20b+c"},
        // Text that is no URL is its own key.
        {"not a link", "not a link"},
        {"http://[::1", "http://[::1"},
        {"", ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(PageScanner::canonical(QString::fromUtf8(row.link)), QString::fromUtf8(row.key))
            << row.link;
}

QVariantMap harvested(const char* url, const char* text = "", const char* image = "") {
    return QVariantMap{{QStringLiteral("url"), QString::fromUtf8(url)},
                       {QStringLiteral("text"), QString::fromUtf8(text)},
                       {QStringLiteral("image"), QString::fromUtf8(image)}};
}

TEST(PageScannerHarvest, KeepsOnlyObjectsWithWebAddresses) {
    QVariantMap numberURL = harvested("");
    numberURL[QStringLiteral("url")] = 7;
    QVariantMap noText{{QStringLiteral("url"), QStringLiteral("https://a.test/2")}};
    const QVariantList answer{
        harvested("https://a.test/1", "One", "https://a.test/1.jpg"),
        harvested("mailto:x@a.test", "Mail"),
        harvested("javascript:void(0)", "Script"),
        harvested("HTTPS://a.test/upper", "Prefix is case-sensitive"),
        harvested("httpx://a.test/lookalike", "Another scheme"),
        harvested("http-old://a.test/lookalike", "Another scheme"),
        numberURL,
        noText,
        harvested("http://a.test/3", "", "data:image/png;base64,AAAA"),
        harvested("http://a.test/4", "Four", "//a.test/relative.jpg"),
    };
    EXPECT_THAT(HarvestScript::links(answer),
                ElementsAre(Link{"https://a.test/1", "One", "https://a.test/1.jpg"},
                            Link{"https://a.test/2", std::nullopt, std::nullopt},
                            Link{"http://a.test/3", std::nullopt, std::nullopt},
                            Link{"http://a.test/4", "Four", std::nullopt}));
}

TEST(PageScannerHarvest, AnythingButAnArrayOfObjectsGivesNothing) {
    EXPECT_THAT(HarvestScript::links(QVariant()), IsEmpty());
    EXPECT_THAT(HarvestScript::links(QStringLiteral("https://a.test/1")), IsEmpty());
    EXPECT_THAT(HarvestScript::links(QVariant(harvested("https://a.test/1"))), IsEmpty());
    EXPECT_THAT(HarvestScript::links(QVariantList{QVariant(harvested("https://a.test/1")),
                                                  QStringLiteral("https://a.test/2")}),
                IsEmpty());
    EXPECT_THAT(HarvestScript::links(QVariantList{}), IsEmpty());
}

TEST(PageScannerHarvest, LabelsAreCutAtTwoHundredCharacters) {
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four code units
    const QString long300 = QString(QStringLiteral("a")).repeated(300);
    QVariantMap emoji = harvested("https://a.test/e");
    emoji[QStringLiteral("text")] = thumbs.repeated(201);
    QVariantMap plain = harvested("https://a.test/p");
    plain[QStringLiteral("text")] = long300;
    QVariantMap exact = harvested("https://a.test/x");
    exact[QStringLiteral("text")] = long300.left(200);
    const auto links = HarvestScript::links(QVariantList{emoji, plain, exact});
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].text, thumbs.repeated(200));
    EXPECT_EQ(links[1].text, long300.left(200));
    EXPECT_EQ(links[2].text, long300.left(200));
}

TEST(PageScannerRequestFilter, LocalPagesReadOnlyThemselves) {
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/srv/pages/saved.html"));
    const QUrl web(QStringLiteral("https://a.test/page"));
    const struct {
        const char* request;
        bool fromLocal;
        bool fromWeb;
    } cases[] = {
        {"https://a.test/x.js", true, true},
        {"http://127.0.0.1:8000/x", true, true},
        {"file:///srv/pages/saved.html", true, false},
        {"file:///srv/pages/saved.html?x=1#top", true, false},
        {"file:///srv/pages/./saved.html", true, false},
        {"file:///srv/pages/beside.js", false, false},
        {"file:///etc/passwd", false, false},
        {"file://otherhost/srv/pages/saved.html", false, false},
        {"ftp://a.test/file", false, false},
        {"orvane-dash://video/x", false, false},
        {"chrome://settings", false, false},
    };
    for (const auto& row : cases) {
        const QUrl request(QString::fromUtf8(row.request));
        EXPECT_EQ(ScanRequestFilter::allows(request, page), row.fromLocal) << row.request;
        EXPECT_EQ(ScanRequestFilter::allows(request, web), row.fromWeb) << row.request;
    }
}

class PageScannerTest : public testing::PageServerTest {
protected:
    testing::Outcome<PageScanner::Page> scan(QUrl url, double settle = 0.5, double timeout = 15) {
        return runToEnd<PageScanner::Page>(
            [&, url]() { return scanner.scan(url, settle, timeout); });
    }
    std::vector<Link> linksOf(const testing::Outcome<PageScanner::Page>& outcome) {
        EXPECT_TRUE(outcome.value) << outcome.errorText();
        return outcome.value ? outcome.value->links : std::vector<Link>{};
    }

    PageScanner scanner;
};

TEST_F(PageScannerTest, HarvestsEveryKindOfLinkOncePerKey) {
    const auto outcome = scan(url("/picks.html"), 1.0);
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    EXPECT_EQ(outcome.value->title, QStringLiteral("Video picks"));
    const QString b = base();
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    EXPECT_THAT(
        outcome.value->links,
        ElementsAre(
            // The first of two links to one article, kept as written.
            Link{b + "/article?id=7&utm_source=feed&fbclid=abc#comments", "Read the article", {}},
            // Its short link and embed are the same video.
            Link{"https://www.youtube.com/watch?v=dQw4w9WgXcQ&utm_source=news",
                 "Watch on the site",
                 {}},
            Link{b + "/clip/1", "Clip one", b + "/thumbs/1.png"},
            Link{b + "/clip/2", "Clip two", {}}, // a data picture is no address
            Link{b + "/clip/3", {}, {}},         // no label
            Link{b + "/clip/4", thumbs.repeated(200), {}},
            Link{b + "/player/9", "Other player", {}},
            Link{b + "/media/clip.mp4", "Embedded clip", {}},
            Link{b + "/media/a.mp4", "Video picks", b + "/posters/a.jpg"},
            Link{b + "/media/b.mp4", "Video picks", b + "/posters/b.jpg"},
            Link{b + "/media/b.webm", "Video picks", b + "/posters/b.jpg"},
            Link{"https://www.youtube.com/watch?v=aqz-KE-bpKQ", "Play the trailer", {}},
            Link{"https://www.youtube.com/watch?v=M7lc1UVf-VE", "Lazy embed", {}},
            Link{b + "/added-by-script", "Added later", {}}));
}

TEST_F(PageScannerTest, HarvestsSettleTimeAfterTheLoadEnds) {
    server.addFault({.path = "/picks.html", .delaySeconds = 1.0});
    // The settle counts from the load's end: at least the page's delay and
    // the settle, and well before the time-out, which a scan that waited for
    // it would pass. The helper's own start, seconds on a busy machine, is
    // part of the time, so the time-out rather than a guess bounds it.
    constexpr double timeout = 30;
    const auto outcome = scan(url("/picks.html"), 1.5, timeout);
    EXPECT_THAT(linksOf(outcome), ::testing::SizeIs(14));
    EXPECT_GE(outcome.seconds, 2.5);
    EXPECT_LT(outcome.seconds, timeout);
}

TEST_F(PageScannerTest, PageStillLoadingAtTheTimeOutIsHarvestedThenStopped) {
    std::string body = "<!doctype html><html><head><title>Slow</title></head><body>"
                       "<a href=\"/early-1\">Early one</a><a href=\"/early-2\">Early two</a>\n";
    body += std::string(40000, ' ');
    body += "<a href=\"/late\">Late</a></body></html>";
    server.addRoute({.path = "/slow.html", .body = body});
    server.addFault({.path = "/slow.html", .bytesPerSecond = 2000});

    // The page takes twenty seconds to arrive. The time-out leaves the web
    // engine time to start and take the first bytes on a busy machine, and
    // the scan still ends long before the page would.
    constexpr double timeout = 6;
    const auto outcome = scan(url("/slow.html"), 0.3, timeout);
    const QString b = base();
    EXPECT_THAT(linksOf(outcome), ElementsAre(Link{b + "/early-1", "Early one", {}},
                                              Link{b + "/early-2", "Early two", {}}));
    EXPECT_EQ(outcome.value->title, QStringLiteral("Slow"));
    EXPECT_GE(outcome.seconds, timeout + 0.3);
    EXPECT_LT(outcome.seconds, 18.0);
    // The load is stopped by the clean-up: the server sees the client leave.
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            const auto requests = server.requestsTo("/slow.html");
            return requests.size() == 1 && requests[0].aborted;
        },
        20000));
}

TEST_F(PageScannerTest, UnreachablePageFailsWithTheNavigationError) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const auto outcome = scan(QUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(port)));
    const auto error = outcome.errorAs<NavigationError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->domain(), NavigationError::Domain::connection);
    EXPECT_EQ(error->message(), QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    EXPECT_EQ(Resolver::friendly(*error), QStringLiteral("Could not connect to the server."));
}

TEST_F(PageScannerTest, BrokenTransferFailsUnlessSomethingArrived) {
    const std::string head = "<!doctype html><title>Broken</title>"
                             "<a href=\"/first\">First</a><a href=\"/second\">Second</a>\n";
    server.addRoute({.path = "/broken.html",
                     .body = head + std::string(2000, ' ') + "<a href=\"/never\">Never</a>"});

    server.addFault({.path = "/broken.html", .shortBody = 0});
    const auto nothing = scan(url("/broken.html"), 0.2);
    EXPECT_TRUE(nothing.errorAs<NavigationError>()) << "a transfer broken before any byte";

    PageScanner second;
    // Trickled, so the page is committed before the transfer breaks however
    // busy the machine is; a break before the commit is the first case.
    server.addFault({.path = "/broken.html",
                     .shortBody = static_cast<std::int64_t>(head.size()),
                     .bytesPerSecond = 40});
    const QUrl broken = url("/broken.html");
    const auto partial = runToEnd<PageScanner::Page>([&] { return second.scan(broken, 0.2, 10); });
    EXPECT_THAT(linksOf(partial), ElementsAre(Link{base() + "/first", "First", {}},
                                              Link{base() + "/second", "Second", {}}));
}

TEST_F(PageScannerTest, FollowsRedirectsButNeverIntoLocalFiles) {
    server.addFault({.path = "/moved", .redirect = server.url("/picks.html")});
    EXPECT_THAT(linksOf(scan(url("/moved"))), ::testing::SizeIs(14));

    PageScanner second;
    server.addFault(
        {.path = "/sneaky",
         .redirect = "file://" + std::string(testing::scannerFixtures()) + "/local.html"});
    const QUrl sneaky = url("/sneaky");
    const auto outcome = runToEnd<PageScanner::Page>([&] { return second.scan(sneaky, 0.3, 10); });
    EXPECT_TRUE(outcome.errorAs<NavigationError>()) << "harvested from a redirect to a file";
}

TEST_F(PageScannerTest, LocalPageReadsNoOtherFile) {
    const QUrl page = QUrl::fromLocalFile(QString::fromUtf8(testing::scannerFixtures()) +
                                          QStringLiteral("/local.html"));
    const auto outcome = scan(page);
    EXPECT_THAT(linksOf(outcome),
                ElementsAre(Link{"http://127.0.0.1:9/saved-video", "A saved video", {}}));
    EXPECT_EQ(outcome.value->title, QStringLiteral("Saved page"));
}

TEST_F(PageScannerTest, RefusesOtherSchemesBeforeLoading) {
    for (const char* link :
         {"ftp://127.0.0.1/file.html", "about:blank", "data:text/html,<a>x</a>"}) {
        PageScanner fresh;
        const QUrl target(QString::fromUtf8(link));
        const auto outcome = runToEnd<PageScanner::Page>([&] { return fresh.scan(target, 0, 5); });
        const auto error = outcome.errorAs<NavigationError>();
        ASSERT_TRUE(error) << link;
        EXPECT_EQ(error->message(), QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME"));
    }
}

TEST_F(PageScannerTest, PageStuckInAScriptGivesNothingAndDoesNotHang) {
    const auto outcome = scan(url("/busy.html"), 0.2, 1.5);
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    EXPECT_THAT(outcome.value->links, IsEmpty());
    EXPECT_EQ(outcome.value->title, std::nullopt);
    EXPECT_LT(outcome.seconds, 10.0);
}

// A page can make its title and its labels as long as it likes; the scan
// hands on a few hundred characters of each, quickly. A megabyte is already
// thousands of times the cut, and the web engine parses it within the
// scan's time even on a machine busy with other tests (eight megabytes took
// it past twenty seconds there).
TEST_F(PageScannerTest, AHugeTitleAndLabelComeBackCut) {
    const std::string title(1024 * 1024, 'T');
    const std::string label(256 * 1024, 'L');
    server.addRoute({.path = "/huge-title.html",
                     .body = "<!doctype html><title>" + title + "</title><a href=\"/clip\">" +
                             label + "</a><a href=\"httpx://a.test/x\">Lookalike</a>"});
    const auto outcome = scan(url("/huge-title.html"), 0.2, 20);
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    EXPECT_EQ(outcome.value->title, QString(ScanWire::longestTitle, QLatin1Char('T')));
    EXPECT_THAT(outcome.value->links,
                ElementsAre(Link{base() + "/clip", QString(200, QLatin1Char('L')), {}}));
}

// The web engine fails a 404 answer, with or without a body, with its error
// page's template text as the message: the user reads a sentence instead.
TEST_F(PageScannerTest, AMissingPageFailsWithASentence) {
    for (const std::string& body : {std::string(), std::string("<h1>Gone</h1>")}) {
        SCOPED_TRACE(body);
        PageScanner fresh;
        server.addRoute({.path = "/gone.html", .body = body, .status = 404});
        const QUrl gone = url("/gone.html");
        const auto outcome = runToEnd<PageScanner::Page>([&] { return fresh.scan(gone, 0.2, 10); });
        const auto error = outcome.errorAs<NavigationError>();
        ASSERT_TRUE(error) << outcome.errorText();
        EXPECT_EQ(error->domain(), NavigationError::Domain::httpStatus);
        EXPECT_EQ(Resolver::friendly(*error),
                  QStringLiteral("The page could not be loaded (the server answered with status "
                                 "404)."));
    }
    // Whatever else the engine says, markup never reaches the user.
    const NavigationError templated(NavigationError::Domain::internal, -2,
                                    QStringLiteral("Failed: <strong jscontent=\"failedUrl\">"),
                                    QUrl(QStringLiteral("https://a.test/")));
    EXPECT_EQ(Resolver::friendly(templated), QStringLiteral("The page could not be loaded."));
}

TEST_F(PageScannerTest, EmptyTitleIsNone) {
    server.addRoute({.path = "/untitled.html", .body = "<a href=\"/only\">Only</a>"});
    const auto outcome = scan(url("/untitled.html"), 0.2);
    EXPECT_THAT(linksOf(outcome), ElementsAre(Link{base() + "/only", "Only", {}}));
    EXPECT_EQ(outcome.value->title, std::nullopt);
}

} // namespace
} // namespace orvane
