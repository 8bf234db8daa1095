// The link detector of descriptions and comments, the rich text made from
// it, and which links may leave the application.
#include "PlayerScreen/Linkified.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

struct Case {
    const char* text;
    std::vector<std::pair<const char*, const char*>> links; // linked text, address
};

// Writes each link as "text -> address" so that one list comparison checks number, order, extent
// and address. toEncoded gives the address as it would be sent, with percent signs and the ASCII
// form of the host.
QStringList linkedTexts(const QString& text) {
    QStringList out;
    for (const TextLink& link : detectLinks(text))
        out << text.mid(link.start, link.length) + QStringLiteral(" -> ") +
                   QString::fromUtf8(link.url.toEncoded());
    return out;
}

} // namespace

TEST(Linkified, FindsWebAndMailLinksWithoutTrailingPunctuation) {
    const std::vector<Case> cases{
        {"no links here", {}},
        {"See https://example.com/a?b=1.",
         {{"https://example.com/a?b=1", "https://example.com/a?b=1"}}},
        {"(http://example.org/x)", {{"http://example.org/x", "http://example.org/x"}}},
        {"wiki https://en.wikipedia.org/wiki/Foo_(bar), ok",
         {{"https://en.wikipedia.org/wiki/Foo_(bar)", "https://en.wikipedia.org/wiki/Foo_(bar)"}}},
        {"visit www.example.com!", {{"www.example.com", "http://www.example.com"}}},
        {"write to me@example.com;", {{"me@example.com", "mailto:me@example.com"}}},
        {"two: https://a.example and https://b.example/p\nnext line",
         {{"https://a.example", "https://a.example"},
          {"https://b.example/p", "https://b.example/p"}}},
        {"not a host: www. or http:// or ftp://x.example", {}},
        {"HTTPS://UPPER.EXAMPLE/Path",
         {{"HTTPS://UPPER.EXAMPLE/Path", "https://upper.example/Path"}}},
        // The host ends at the first character no host name holds; a path
        // may hold anything but blanks.
        {"party at https://example.com\U0001F389 tonight",
         {{"https://example.com", "https://example.com"}}},
        {"www.example.org\U0001F600 yes", {{"www.example.org", "http://www.example.org"}}},
        {"https://example.com/ok\U0001F389",
         {{"https://example.com/ok\U0001F389", "https://example.com/ok%F0%9F%8E%89"}}},
        {"https://b\u00FCcher.example:8080/x",
         {{"https://b\u00FCcher.example:8080/x", "https://xn--bcher-kva.example:8080/x"}}},
    };
    // The label printed on failure is the input text, which tells the cases apart.
    for (const Case& c : cases) {
        QStringList expected;
        for (const auto& [text, url] : c.links)
            expected << QString::fromUtf8(text) + QStringLiteral(" -> ") + QString::fromUtf8(url);
        EXPECT_EQ(linkedTexts(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(Linkified, EscapesTheTextAndKeepsLineBreaks) {
    const QString html =
        linkified(QStringLiteral("<b>bold</b> & \"quoted\"\nhttps://example.com/?a=1&b=<2>"));
    // The link ends before the "<", so its address stops at b= and <2> follows as escaped text.
    // The ampersand is escaped both in the attribute and in the visible text.
    EXPECT_EQ(html, QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;<br>"
                                   "<a href=\"https://example.com/?a=1&amp;b=\">"
                                   "https://example.com/?a=1&amp;b=</a>&lt;2&gt;"));
    // A link cannot break out of its attribute.
    EXPECT_FALSE(linkified(QStringLiteral("https://x.example/\"onclick=1"))
                     .contains(QStringLiteral("\"onclick")));
}

// Web and mail schemes are let through and the others here are refused, among them the
// application's own orvane-seek and an empty address, which has no scheme.
TEST(Linkified, OnlyWebAndMailLinksLeave) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"https://example.com", true},   {"http://example.com", true},
        {"mailto:me@example.com", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"orvane-seek://12", false},
        {"ftp://example.com", false},    {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(isOpenableLink(QUrl(QString::fromUtf8(url))), allowed) << url;
        // openLink is called only for refused addresses, so running the test opens no browser or
        // mail program.
        if (!allowed) {
            EXPECT_FALSE(openLink(QUrl(QString::fromUtf8(url)))) << url;
        }
    }
}
