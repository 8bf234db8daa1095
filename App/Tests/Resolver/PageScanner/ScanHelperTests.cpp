// The scanner's side of the scan helper: what travels between them, and how
// a scan ends when the helper cannot scan. Stand-in helpers are small shell
// programs written at test time; the real helper runs in PageScannerTests.
#include "Platform/Json/JsonCore.h"
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/PageScanner.h"
#include "Resolver/PageScanner/ScanWire.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <string>

namespace orvane {
namespace {

using Link = PageScanner::Link;
using testing::runToEnd;

// Two things are exercised here: ScanWire's encoding and decoding, called directly, and
// PageScanner running a separate helper process whose path it is given. The page built by
// samplePage serves both, first compared after a trip through the encoder and decoder, then
// printed by a shell script as its answer. StandInHelper writes such a script and scanWith runs
// one scan against it, giving back either the page or the error. The last test holds the scanner
// and its task itself, because it has to destroy the scanner while the scan is still running.
PageScanner::Page samplePage() {
    // The values are chosen to strain the encoding: non-ASCII text, quotes and an ampersand inside
    // an address, and links without text or image. The last label is 200 emoji, which is 400
    // UTF-16 units, so a limit of 200 counted in units instead of characters would refuse it.
    return {QStringLiteral("Clips \u00e9t\u00e9"),
            {Link{"https://a.test/1?x=1&y=\"2\"", "First clip", "https://a.test/1.png"},
             Link{"http://b.test/2", std::nullopt, std::nullopt},
             Link{"https://c.test/3", QStringLiteral("\U0001F44D").repeated(200), std::nullopt}}};
}

TEST(ScanWire, PagesAndFailuresTravelUnchanged) {
    const PageScanner::Page page = samplePage();
    const ScanWire::Reply pageReply = ScanWire::decodeReply(ScanWire::encodePage(page));
    const auto* decoded = std::get_if<PageScanner::Page>(&pageReply);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->title, page.title);
    EXPECT_EQ(decoded->links, page.links);

    // A page without a title has to come back with no title, not with an empty one.
    const ScanWire::Reply untitled = ScanWire::decodeReply(ScanWire::encodePage({}));
    ASSERT_TRUE(std::holds_alternative<PageScanner::Page>(untitled));
    EXPECT_EQ(std::get<PageScanner::Page>(untitled).title, std::nullopt);

    const NavigationError error(NavigationError::Domain::httpStatus, 404,
                                QStringLiteral("Not Found"),
                                QUrl(QStringLiteral("https://a.test/gone")));
    const ScanWire::Reply failure = ScanWire::decodeReply(ScanWire::encodeFailure(error));
    const auto* failed = std::get_if<NavigationError>(&failure);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->domain(), error.domain());
    EXPECT_EQ(failed->code(), 404);
    EXPECT_EQ(failed->message(), error.message());
    EXPECT_EQ(failed->url(), error.url());
    EXPECT_STREQ(failed->what(), error.what());

    // The space in the path and the fractional settle would show a lossy address or a number cut
    // to an integer.
    const ScanWire::Request request{QUrl(QStringLiteral("file:///srv/page one.html")), 2.5, 25};
    const ScanWire::Request back = ScanWire::decodeRequest(ScanWire::encodeRequest(request));
    EXPECT_EQ(back.url, request.url);
    EXPECT_EQ(back.settle, 2.5);
    EXPECT_EQ(back.timeout, 25);
}

TEST(ScanWire, RefusesWhatNoScanGives) {
    // One character past the 200 that samplePage's longest label uses; it serves both as a page
    // title and as a link's text.
    const std::string longLabel = std::string(201, 'x');
    // Each line breaks one rule, and a refusal is always a DecodeError. A reply holds a page or a
    // failure but not both, a page needs its links even when it has a title, link text may be
    // absent but not empty, and a failure's code must be a whole number.
    for (const std::string& line : {
             std::string(""),
             std::string("not json"),
             std::string("{}"),
             std::string(
                 R"j({"page":{"links":[]},"failure":{"domain":"dns","code":1,"message":""}})j"),
             std::string(R"j({"page":{"title":"t"}})j"),
             std::string(R"j({"page":{"links":[{"url":"javascript:void(0)"}]}})j"),
             std::string(R"j({"page":{"links":[{"url":"httpx://a.test"}]}})j"),
             std::string(R"j({"page":{"title":")j") + longLabel + R"j(","links":[]}})j",
             std::string(R"j({"page":{"links":[{"url":"https://a.test","text":""}]}})j"),
             std::string(R"j({"page":{"links":[{"url":"https://a.test","text":")j") + longLabel +
                 R"j("}]}})j",
             std::string(R"j({"page":{"links":[{"url":"https://a.test","image":"data:x"}]}})j"),
             std::string(R"j({"page":{"links":[{"url":7}]}})j"),
             std::string(R"j({"failure":{"domain":"elsewhere","code":1,"message":"m"}})j"),
             std::string(R"j({"failure":{"domain":"dns","code":1.5,"message":"m"}})j"),
         }) {
        EXPECT_THROW((void)ScanWire::decodeReply(QByteArray::fromStdString(line)),
                     json::DecodeError)
            << line;
    }
    // In turn: a negative settle, an empty address, and no timeout.
    for (const char* request : {R"j({"url":"https://a.test","settle":-1,"timeout":1})j",
                                R"j({"url":"","settle":1,"timeout":1})j",
                                R"j({"url":"https://a.test","settle":1})j"}) {
        EXPECT_THROW((void)ScanWire::decodeRequest(request), json::DecodeError) << request;
    }
}

TEST(ScanWire, RepliesAreBounded) {
    PageScanner::Page page;
    // The 15 characters of the prefix push this address past the limit, and the whole link is
    // dropped, since it is nothing without its address.
    page.links.push_back(Link{"https://a.test/" + QString(ScanWire::longestAddress, 'a'), {}, {}});
    // Here only the image address is too long, so the link stays and loses its image.
    page.links.push_back(
        Link{"https://a.test/kept", {}, "https://a.test/" + QString(ScanWire::longestAddress, 'p')});
    // With the kept link before them, these make mostLinks + 6 usable links, so the last six must
    // go.
    for (std::size_t i = 0; i < ScanWire::mostLinks + 5; ++i)
        page.links.push_back(Link{QStringLiteral("https://a.test/%1").arg(i), {}, {}});

    // A thumbs-up with a skin tone is one visible character made of two code points and four
    // UTF-16 units. Cutting the title by units or code points would keep too few of them, or split
    // one.
    page.title = QStringLiteral("\U0001F44D\U0001F3FD").repeated(5000);

    const PageScanner::Page bounded = ScanWire::bounded(page);
    EXPECT_EQ(bounded.title,
              QStringLiteral("\U0001F44D\U0001F3FD").repeated(ScanWire::longestTitle));
    ASSERT_EQ(bounded.links.size(), ScanWire::mostLinks);
    EXPECT_EQ(bounded.links[0], (Link{"https://a.test/kept", {}, {}}));
    EXPECT_EQ(bounded.links[1].url, QStringLiteral("https://a.test/0"));
    // What the helper sends, the scanner takes.
    EXPECT_NO_THROW((void)ScanWire::decodeReply(ScanWire::encodePage(bounded)));
}

// A stand-in helper: a shell program with the given body.
class StandInHelper {
public:
    // The file is closed before anyone runs it, because Linux refuses to execute a file still open
    // for writing. The first line names the shell, so the path can be started like any program.
    explicit StandInHelper(const std::string& body) {
        path_ = dir_.filePath(QStringLiteral("helper"));
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + QByteArray::fromStdString(body) + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString& path() const { return path_; }
    QString file(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private:
    // Removes the folder and the script when destroyed, so a StandInHelper has to outlive the scan
    // that uses it.
    QTemporaryDir dir_;
    QString path_;
};

// The scanner is local and captured by reference, which works because runToEnd returns only after
// the wait is over. The timeoutMs bounds that wait and is separate from the 5 given to the scan.
testing::Outcome<PageScanner::Page> scanWith(const QString& helper, int timeoutMs = 30000) {
    PageScanner scanner(helper);
    const QUrl page(QStringLiteral("https://a.test/page"));
    return runToEnd<PageScanner::Page>([&] { return scanner.scan(page, 0, 5); }, timeoutMs);
}

TEST(ScanHelperContract, AWellFormedAnswerIsTheScan) {
    const QByteArray reply = ScanWire::encodePage(samplePage());
    // The reply goes in as an argument to '%s', not as the format, so the backslashes of its JSON
    // escapes reach the scanner intact. The single quotes hold because the sample contains no
    // apostrophe. This helper reads one line and answers.
    StandInHelper helper("read request\nprintf '%s\\n' '" + reply.toStdString() + "'");
    const auto outcome = scanWith(helper.path());
    ASSERT_TRUE(outcome.value) << outcome.errorText();
    EXPECT_EQ(outcome.value->links, samplePage().links);

    // Unlike read, cat returns only at the end of input, so this helper answers only once its
    // input has been closed.
    StandInHelper failing("cat >/dev/null\nprintf '%s\\n' '" +
                          ScanWire::encodeFailure(NavigationError(NavigationError::Domain::dns,
                                                                  -105,
                                                                  "net::ERR_NAME_NOT_RESOLVED",
                                                                  QUrl("https://a.test/page")))
                              .toStdString() +
                          "'");
    const auto failed = scanWith(failing.path()).errorAs<NavigationError>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code(), -105);
    // The description comes from the domain and code, as the message sent was the bare
    // net::ERR_NAME_NOT_RESOLVED.
    EXPECT_EQ(failed->description(),
              QStringLiteral("A server with the specified hostname could not be found."));
}

TEST(ScanHelperContract, AHelperThatCannotScanEndsTheScanWithAnError) {
    // Used in the row that exits with 3, where a reply that would decode must still not count as a
    // scan.
    const std::string valid = ScanWire::encodePage(samplePage()).toStdString();
    const struct {
        const char* what;
        std::string body;
    } rows[] = {
        {"nothing written", "cat >/dev/null"},
        {"an answer that is no reply", "cat >/dev/null\necho '{\"links\":[]}'"},
        {"half a reply", "cat >/dev/null\nprintf '%s' '{\"page\":{\"links\":['"},
        {"a reply, then a failed exit", "cat >/dev/null\nprintf '%s\\n' '" + valid + "'\nexit 3"},
        {"a crash", "cat >/dev/null\nkill -SEGV $$"},
        {"a request it refuses", "cat >/dev/null\nexit 2"},
    };
    for (const auto& row : rows) {
        StandInHelper helper(row.body);
        const auto outcome = scanWith(helper.path());
        const auto error = outcome.errorAs<NavigationError>();
        ASSERT_TRUE(error) << row.what << ": " << outcome.errorText();
        EXPECT_EQ(error->domain(), NavigationError::Domain::internal) << row.what;
        // None of these helpers names an address, so the scanner has to supply the page it was
        // asked for.
        EXPECT_EQ(error->url(), QUrl(QStringLiteral("https://a.test/page"))) << row.what;
    }

    // Nothing starts at all here, and the message must say which program was meant.
    const auto missing = scanWith(QStringLiteral("/nonexistent/orvane-pagescan"));
    ASSERT_TRUE(missing.errorAs<NavigationError>()) << missing.errorText();
    EXPECT_THAT(missing.errorAs<NavigationError>()->message().toStdString(),
                ::testing::HasSubstr("/nonexistent/orvane-pagescan"));
}

TEST(ScanHelperContract, AScannerThatGoesAwayEndsItsHelper) {
    // $0 is the script's own path, so the number lands beside it. With exec, sleep takes over the
    // shell's process and keeps its number; otherwise ending the shell could leave sleep running
    // unnoticed.
    StandInHelper helper("echo $$ > \"$0.pid\"\nexec sleep 600");
    const QString pidFile = helper.path() + QStringLiteral(".pid");
    auto scanner = std::make_unique<PageScanner>(helper.path());
    const QUrl page(QStringLiteral("https://a.test/page"));
    QCoro::Task<PageScanner::Page> scanning = scanner->scan(page, 0, 5);
    // Waits for content, not existence, since the redirection creates the file before echo fills
    // it.
    ASSERT_TRUE(testing::waitUntil([&] { return QFile(pidFile).size() > 0; }, 10000));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    // Text that is no number gives 0, and kill with 0 would address the test's own process group.
    ASSERT_GT(pid, 0);

    // The task is still held and unfinished, so it must end with an error and not wait for ever.
    scanner.reset();
    const auto outcome = testing::finish(std::move(scanning), 10000);
    const auto error = outcome.errorAs<NavigationError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->message(), QStringLiteral("net::ERR_ABORTED"));
    // The helper would sleep for 600 seconds, so an end this early comes from the reset.
    EXPECT_LT(outcome.seconds, 5.0);
    // Reaped, so no process of that number is ours any more.
    EXPECT_TRUE(testing::waitUntil([&] { return ::kill(pid, 0) != 0; }, 5000));
}

} // namespace
} // namespace orvane
