// The one sentence the user sees for a failure, and the error cases' own texts.
#include "FixtureServer.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Json/Json.h"
#include "ResolveTestSupport.h"
#include "Resolver/ResolverError.h"
#include "Resolver/UserLocale.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <gtest/gtest.h>
#include <stdexcept>
#include <tuple>

using namespace orvane;

namespace {

// The constants hold whole sentences and the tests compare them with EXPECT_EQ, so a reworded
// sentence in friendly(), down to its punctuation, has to be repeated here.
const QString signIn = QStringLiteral("This site needs a sign-in, which Orvane doesn't do.");
const QString noVideos = QStringLiteral("No videos found at that link.");
const QString isPrivate = QStringLiteral("This video is private.");
const QString ageRestricted = QStringLiteral(
    "This video is age-restricted. YouTube only shows it to signed-in adults, and Orvane doesn't "
    "sign in.");
const QString members = QStringLiteral("This video is for channel members only.");
const QString country = QStringLiteral("This video isn't available in your country.");
const QString unavailable =
    QStringLiteral("This video isn't available. It may have been removed or made private.");
const QString drm = QStringLiteral("This video is copy-protected (DRM), so Orvane can't play it.");
const QString bot =
    QStringLiteral("YouTube is asking to confirm you're not a bot. Try again in a few minutes.");
// The sentence for a failure that carries no link. With a link, the first half names the link's
// host instead, as UnreachableNamesTheSiteOfTheLink checks.
const QString unreachable = QStringLiteral("Can't reach YouTube. Check your internet connection.");
const QString noStream =
    QStringLiteral("YouTube didn't offer a stream Orvane can play for this video.");

// Builds the error without a link, so an unreachable failure gets the YouTube sentence. A test
// that needs another host has to call about() itself.
QString friendlyFailure(const QString& engineText) {
    return Resolver::friendly(ResolverError::failed(engineText));
}

} // namespace

// Every phrase of every row, in the engine's words and in other letter cases.
TEST(Friendly, EveryPhraseOfTheTable) {
    // Several rows share words and must still part ways. "Private video. Sign in if you've been
    // granted access" has to give the private sentence, not the sign-in one, and "Sign in to
    // confirm your age" and "Sign in to confirm you're not a bot" differ only after "confirm you".
    // A shorter phrase in the table would merge them.
    const std::pair<const char*, QString> cases[] = {
        {"ERROR: [generic] Unable to download: this site only works when logged-in", signIn},
        {"Use --cookies-from-browser or --cookies for the authentication", signIn},
        {"ERROR: [clipsite] 48213077: Login required to view this clip", signIn},
        {"This content Requires Authentication", signIn},
        {"Please provide account credentials", signIn},
        {"ERROR: [vimeo] This video is only available for registered users", signIn},
        {"ERROR: Unsupported URL: https://example.org/", noVideos},
        {"ERROR: [youtube] wKq3Hn0Ra7E: Private video. Sign in if you've been granted access",
         isPrivate},
        {"ERROR: [youtube] wKq3Hn0Ra7E: Sign in to confirm your age. This video may be "
         "inappropriate for some users.",
         ageRestricted},
        {"Age-restricted video", ageRestricted},
        {"This video may be inappropriate for some users", ageRestricted},
        {"ERROR: [youtube] wKq3Hn0Ra7E: This video is available to this channel's members on "
         "level: "
         "Members-only",
         members},
        {"Join this channel to get access to members-only content", members},
        {"The uploader has not made this video available in your country", country},
        {"This video is not available in your country", country},
        {"The rights holder has blocked it in your country on copyright grounds", country},
        {"This video has been removed by the uploader", unavailable},
        {"This account has been terminated", unavailable},
        {"This video is no longer available", unavailable},
        {"ERROR: [youtube] wKq3Hn0Ra7E: Video unavailable", unavailable},
        {"The page does not exist", unavailable},
        {"ERROR: [youtube] wKq3Hn0Ra7E: This video is DRM protected", drm},
        {"Content protected by Widevine", drm},
        {"ERROR: [youtube] wKq3Hn0Ra7E: Sign in to confirm you're not a bot", bot},
        {"ERROR: [youtube] wKq3Hn0Ra7E: Sign in to confirm you\u2019re not a bot", bot},
        {"<urlopen error timed out>", unreachable},
        {"[Errno 101] Network is unreachable", unreachable},
        {"nodename nor servname provided, or not known", unreachable},
        {"Failed to resolve 'www.youtube.com'", unreachable},
        {"[Errno 111] Connection refused", unreachable},
        {"The Internet connection appears to be offline.", unreachable},
        {"You are not connected to the internet", unreachable},
        {"ERROR: [youtube] wKq3Hn0Ra7E: Requested format is not available", noStream},
        {"no playable stream", noStream},
    };
    // One row holds the curly apostrophe U+2019, three bytes in UTF-8. Read as Latin-1 it would
    // become three characters and the bot phrase would no longer match.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(friendlyFailure(QString::fromUtf8(text)), expected) << text;
}

// Each of the first two texts holds phrases of two rows, and the earlier row has to win: "Private
// video" beats "removed", and "--cookies" beats "confirm your age". Moving a row of the table
// therefore changes what users read. In "addrmap" the letters d, r, m stand next to each other,
// which is enough for the copy-protection row.
TEST(Friendly, RowOrderAndSubstrings) {
    // Row 3 comes before row 7.
    EXPECT_EQ(friendlyFailure("Private video: it was removed"), isPrivate);
    // Row 1 comes before row 4.
    EXPECT_EQ(friendlyFailure("Sign in to confirm your age. Use --cookies"), signIn);
    // Three letters anywhere, inside a longer word too.
    EXPECT_EQ(friendlyFailure("Loading addrmap failed"), drm);
}

// No text here holds a phrase of the table, so friendly() falls back to the engine's own words
// without their lead-in. After a tag, a single word ending in a colon goes too, as in "[generic]
// None: Nothing to play". "Some sentence: with a colon" stays whole, because the part before its
// colon contains a space.
TEST(Friendly, StripsTheEnginePrefixOtherwise) {
    // The id wKq3Hn0Ra7E has 11 characters and is removed with or without a tag. Its first 10
    // characters alone are removed after a tag but kept without one, since any word followed by a
    // colon could then belong to the sentence. A bare "ERROR: " leaves an empty string.
    const std::pair<QString, QString> cases[] = {
        // After the extractor's tag, whatever it names the item by.
        {"ERROR: [clipsite] 48213077: Clip is still being processed",
         "Clip is still being processed"},
        {"ERROR: [youtube] wKq3Hn0Ra7E: The uploader is still processing it",
         "The uploader is still processing it"},
        {"ERROR: [generic] None: Nothing to play", "Nothing to play"},
        {"ERROR: [youtube] wKq3Hn0Ra7: Something odd", "Something odd"},
        {"ERROR: [youtube] Some sentence", "Some sentence"},
        {"ERROR: [youtube] Some sentence: with a colon", "Some sentence: with a colon"},
        // Without a tag only a video id, and an id of 10 characters is none.
        {"ERROR: wKq3Hn0Ra7E: Something odd", "Something odd"},
        {"ERROR: wKq3Hn0Ra7: Something odd", "wKq3Hn0Ra7: Something odd"},
        {"ERROR: Something odd", "Something odd"},
        // Only at the very start, and case-sensitively.
        {"Warning: ERROR: [youtube] odd", "Warning: ERROR: [youtube] odd"},
        {"error: [youtube] odd", "error: [youtube] odd"},
        {"ERROR: ", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(friendlyFailure(text), expected) << text.toStdString();
}

// What the engine adds for its own developers never reaches the user; the
// sentence before it does. The texts are the engine's, of the release in
// Debian and of later ones.
TEST(Friendly, TheEnginesSentenceWithoutWhatOnlyItsDevelopersCanUse) {
    // What is cut starts at "(caused by" or at the request to report the issue, and runs to the
    // end. The joining semicolon goes with it, so "Something broke; please report" gives
    // "Something broke", while the full stop of "Something broke. Please report" stays. In the SSL
    // row the urlopen wrapper, the bracketed code and the source position go as well, leaving
    // "wrong version number"; that row also shows that "urlopen error" alone must not count as
    // unreachable. When nothing is left after the cut, a general sentence takes its place.
    const std::pair<const char*, const char*> cases[] = {
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found "
         "(caused by <HTTPError 404: 'File not found'>); please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
         "template. Confirm you are on the latest version using  yt-dlp -U",
         "Unable to download webpage: HTTP Error 404: File not found"},
        {"ERROR: [generic] no-such-page: Unable to download webpage: HTTP Error 500: Internal "
         "Server Error (caused by <HTTPError 500: Internal Server Error>)",
         "Unable to download webpage: HTTP Error 500: Internal Server Error"},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [SSL: "
         "WRONG_VERSION_NUMBER] wrong version number (_ssl.c:992)> (caused by "
         "URLError(SSLError(1, '[SSL: WRONG_VERSION_NUMBER] wrong version number "
         "(_ssl.c:992)')))",
         "Unable to download webpage: wrong version number"},
        {"ERROR: [clipsite] 4821: Something broke; please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
         "template. Confirm you are on the latest version using  yt-dlp -U",
         "Something broke"},
        {"ERROR: [clipsite] 4821: Something broke. Please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues",
         "Something broke."},
        {"Unable to extract title <ExtractorError: no match>", "Unable to extract title"},
        {"ERROR: (caused by KeyError('formats'))", "Something went wrong."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(friendlyFailure(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

// A site that cannot be reached is named by the link's host; the video site
// by its name, also when the failure names no link at all.
TEST(Friendly, UnreachableNamesTheSiteOfTheLink) {
    // The matching phrase is "Connection refused". The "(caused by" part repeats it, but neither
    // that part nor the error number may show up in the sentence.
    const char* refused = "ERROR: [generic] None: Unable to download webpage: <urlopen error "
                          "[Errno 111] Connection refused> (caused by "
                          "URLError(ConnectionRefusedError(111, 'Connection refused')))";
    // This is how glibc words a failed name lookup. The macOS wording, "nodename nor servname
    // provided", is a row of the phrase table test above, so both have to be recognised.
    const char* unknownHost = "ERROR: [generic] None: Unable to download webpage: <urlopen error "
                              "[Errno -2] Name or service not known>";
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {refused, "http://127.0.0.1:9/page.html", "Can't reach 127.0.0.1."},
        {unknownHost, "https://example.org/watch/12", "Can't reach example.org."},
        {"Temporary failure in name resolution", "https://Clips.Example.NET/a",
         "Can't reach clips.example.net."},
        {"Read timed out", "https://www.youtube.com/watch?v=wKq3Hn0Ra7E", "Can't reach YouTube."},
        {refused, "https://m.youtube.com/shorts/wKq3Hn0Ra7E", "Can't reach YouTube."},
        {refused, "https://youtu.be/wKq3Hn0Ra7E", "Can't reach YouTube."},
        {refused, "https://www.youtube-nocookie.com/embed/wKq3Hn0Ra7E", "Can't reach YouTube."},
        {refused, "https://notyoutube.com/v/1", "Can't reach notyoutube.com."},
        {refused, "", "Can't reach YouTube."},
    };
    for (const auto& [text, link, reach] : cases) {
        // about() ties the link to the error, because the engine's text need not name the host:
        // both constants above say only what went wrong.
        const ResolverError error =
            ResolverError::failed(QString::fromUtf8(text)).about(QString::fromUtf8(link));
        EXPECT_EQ(Resolver::friendly(error),
                  QString::fromUtf8(reach) + QStringLiteral(" Check your internet connection."))
            << link;
        // Shortening happens in what friendly() returns. The error keeps the text as it came, also
        // after about() has added the link.
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(text)) << "the log keeps it all";
    }
}

// friendly() also takes errors that do not come from the engine: the other kinds of ResolverError,
// plain standard exceptions, decoding errors and exception pointers.
TEST(Friendly, OtherErrorTypes) {
    // The error kind and the engine text "no playable stream" lead to the same sentence, so it
    // makes no difference to the user which side noticed.
    EXPECT_EQ(Resolver::friendly(ResolverError::noPlayableStream()), noStream);
    // The payload names the missing tool for the program's own use; the sentence leaves it out.
    EXPECT_EQ(Resolver::friendly(ResolverError::toolMissing("yt-dlp")),
              "Orvane's video engine is missing or damaged. Please reinstall Orvane.");
    // Without a start time there is nothing to format, so a general sentence stands in.
    // UpcomingStart covers the case with a time.
    EXPECT_EQ(Resolver::friendly(ResolverError::upcoming(std::nullopt)),
              "This live stream or premiere hasn't started yet.");
    // The text of a plain exception goes through the same phrase table. "removed" is a phrase of
    // the unavailable row, so even "Disk removed" is reported as a missing video.
    EXPECT_EQ(Resolver::friendly(std::runtime_error("Disk removed")), unavailable);
    // This text matches no phrase and has no engine prefix, so it comes back unchanged.
    EXPECT_EQ(Resolver::friendly(std::runtime_error("Nothing matches")), "Nothing matches");

    // A decoding error is shown as its own description.
    try {
        // The second element is a string where an int is wanted, so the decoding has to throw.
        json::decode<std::vector<int>>(std::string_view("[1, \"two\"]"));
        // FAIL() returns from the test, so the exception pointer checks below do not run if the
        // decoding succeeds.
        FAIL() << "decoded";
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(Resolver::friendly(error), QString::fromUtf8(error.what()));
    }

    // Through an exception pointer, of any type.
    EXPECT_EQ(Resolver::friendly(std::make_exception_ptr(ResolverError::failed("Private video"))),
              isPrivate);
    // An int is not a std::exception and offers no text to show. The test asks only that the user
    // gets some sentence, not which one.
    EXPECT_FALSE(Resolver::friendly(std::make_exception_ptr(42)).isEmpty());
}

// Transfers that find no server or lose it, from the HTTP client against a
// real loopback server; other HTTP failures keep their own description.
TEST(Friendly, LostConnectionsAreUnreachable) {
    // The three faults stand for three ways to lose a transfer: a dropped connection, a body that
    // ends early and an answer that comes too late.
    fixtures::FixtureServer server;
    // The route and the fault below share the path /clip.mp4. With shortBody at 100 against a body
    // of 4096 bytes, the fetch has to fail instead of returning a partial file.
    server.addRoute({.path = "/clip.mp4", .body = std::string(4096, 'x')});
    server.addFault({.path = "/dropped.mp4", .drop = true});
    server.addFault({.path = "/clip.mp4", .shortBody = 100});
    server.addFault({.path = "/slow.mp4", .delaySeconds = 5});
    for (const char* path : {"/dropped.mp4", "/clip.mp4", "/slow.mp4"}) {
        HttpRequest request;
        request.url = QUrl(QString::fromStdString(server.url(path)));
        // At 300 ms the client gives up long before the 5 seconds of /slow.mp4 have passed, so
        // that path tests the timeout and the test stays short.
        request.timeout = std::chrono::milliseconds(300);
        try {
            Http::fetch(request);
            // ADD_FAILURE does not return, so the remaining paths are still tried after one
            // unexpected success.
            ADD_FAILURE() << path << " was fetched";
        } catch (const HttpError& error) {
            // The request went to the loopback server, yet the fixed sentence about YouTube is
            // expected: no link was attached to this error, and its address does not stand in for
            // one.
            EXPECT_EQ(Resolver::friendly(error), unreachable) << path << ": " << error.what();
        }
    }
    // A refused scheme is no connection failure.
    HttpRequest file;
    // The fetch has to fail because of the scheme. On most Linux systems this file exists, so a
    // client that did read local files would succeed and be caught by the ADD_FAILURE below.
    file.url = QUrl(QStringLiteral("file:///etc/hostname"));
    try {
        Http::fetch(file);
        ADD_FAILURE() << "file: was fetched";
    } catch (const HttpError& error) {
        // The error's own message is expected here. Turning every HttpError into the unreachable
        // sentence would blame the connection for a bad address.
        EXPECT_EQ(Resolver::friendly(error), error.message());
    }
}

TEST(ResolverErrorText, UpcomingStart) {
    // A default-constructed QLocale copies the current default. setDefault() acts on the whole
    // process, so the old value has to be put back at the end. The checks in between are EXPECT_
    // macros, which do not return; an ASSERT_ there could skip the restore and leave later tests
    // with US English.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Any instant of today's date shows only the time.
    const QDateTime noonToday(QDate::currentDate(), QTime(12, 0));
    const QString today =
        ResolverError::upcoming(Date::fromQDateTime(noonToday)).errorDescription();
    // Depending on its version, the locale data puts a plain space or the narrow no-break space
    // U+202F before "PM". The pattern names U+202F because \s matches only ASCII white space
    // unless Unicode properties are switched on.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^This premiere or live stream starts at 12:00[\\s\\x{202F}]PM\\.$"))
            .match(today)
            .hasMatch())
        << today.toStdString();
    // Another day shows the abbreviated date before the time.
    const QDateTime another(QDate(2023, 11, 14), QTime(22, 13));
    // 22:13 becomes 10:13 PM in the US format. The date lies in the past, so it cannot be today,
    // and the wording stays "starts at" all the same.
    const QString later = ResolverError::upcoming(Date::fromQDateTime(another)).errorDescription();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^This premiere or live stream starts at Nov 14, 2023, "
                                          "10:13[\\s\\x{202F}]PM\\.$"))
            .match(later)
            .hasMatch())
        << later.toStdString();
    QLocale::setDefault(saved);
}

// The default locale changes between the calls, and "de" has to follow it from "German" to
// "allemand". A name cached without its locale would fail here.
TEST(UserLocaleNames, LanguageNamesInTheCurrentLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(UserLocale::languageName("de"), QStringLiteral("German"));
    // A code with a region gives the language followed by the region in parentheses.
    EXPECT_EQ(UserLocale::languageName("pt-BR"), QStringLiteral("Portuguese (Brazil)"));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(UserLocale::languageName("de"), QStringLiteral("allemand"));
    // Codes the locale data has no name for.
    EXPECT_EQ(UserLocale::languageName("qaa"), std::nullopt);
    // An unknown code gives nullopt, not the code itself, so a caller can tell that there is no
    // name and choose its own fallback. The empty code is treated the same way.
    EXPECT_EQ(UserLocale::languageName("xx"), std::nullopt);
    EXPECT_EQ(UserLocale::languageName(""), std::nullopt);
    QLocale::setDefault(saved);
}

// The present moment is passed in as an argument, so the results do not depend on when the test
// runs.
TEST(UserLocaleRelative, LargestWholeUnitNamedWhereTheLanguageHasAName) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Noon, so that a few hours either way stay on the same day in any zone
    // the test runs in.
    const Date now = Date::fromQDateTime(QDateTime(QDate(2026, 3, 18), QTime(12, 0)));
    // Units are cut, not rounded: 20 days are 2.86 weeks and read "2 weeks ago", and 2 hours and
    // 59 seconds read "2 hours ago". A unit takes over at its full length, so 59 seconds stay
    // seconds and 60 become a minute. Where the language has a word for one unit away it is used,
    // as in "yesterday" or "last week"; minutes have none, hence "1 minute ago".
    const struct {
        // Negative values lie in the past, positive ones in the future.
        double secondsFromNow;
        const char* text;
    } cases[] = {
        {0, "now"},
        {-30, "30 seconds ago"},
        {-59, "59 seconds ago"},
        {-60, "1 minute ago"},
        {-2 * 3600 - 59, "2 hours ago"},
        {-86400, "yesterday"},
        {-2 * 86400, "2 days ago"},
        {-7 * 86400, "last week"},
        {-20 * 86400, "2 weeks ago"},
        {-40 * 86400, "last month"},
        {-400 * 86400, "last year"},
        {-800 * 86400, "2 years ago"},
        {3 * 3600, "in 3 hours"},
        {86400, "tomorrow"},
        {3 * 86400, "in 3 days"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserLocale::relativeText(now.addingSeconds(c.secondsFromNow), now),
                  QString::fromUtf8(c.text))
            << c.secondsFromNow;
    // The named forms come from the locale too: one day back is "gestern" in German, not a
    // translated count of days.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(UserLocale::relativeText(now.addingSeconds(-86400), now), QStringLiteral("gestern"));
    QLocale::setDefault(saved);
}
