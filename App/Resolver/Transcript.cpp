#include "Resolver/Transcript.h"

#include "Resolver/UserLocale.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>

namespace orvane::Resolver {
namespace {

constexpr double paragraphSeconds = 15;
constexpr qsizetype paragraphCharacters = 240;

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Spaces, tabs and the other space separators; line breaks are no blanks here.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString paragraphText(QString buffer) {
    buffer.replace(QLatin1Char('\n'), QLatin1Char(' '));
    qsizetype first = 0;
    qsizetype last = buffer.size();
    while (first < last && isBlank(buffer[first]))
        ++first;
    while (last > first && isBlank(buffer[last - 1]))
        --last;
    return buffer.mid(first, last - first);
}

void close(std::vector<TranscriptLine>& out, const QString& buffer, double start) {
    QString text = paragraphText(buffer);
    if (text.isEmpty())
        return;
    out.push_back({static_cast<std::int64_t>(out.size()), start, std::move(text)});
}

// The query with every "tlang" item replaced by one naming target, the other
// items kept as they are, in their order. A translated track is the site's
// JSON timed text, so a source served in another format (a WebVTT source, or
// a URL asking for one) gets its "fmt" items replaced by "fmt=json3": the
// translation is then served in the format the translated track claims.
QString withTargetLanguage(const QUrl& url, const QString& target, bool sourceIsWebVTT) {
    struct Item {
        QString text, name, value;
    };
    std::vector<Item> query;
    if (!url.query().isEmpty()) {
        for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&')))
            query.push_back({item, QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8()),
                             QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 1).toUtf8())});
    }
    const bool askForJSON = sourceIsWebVTT || std::any_of(query.begin(), query.end(), [](const Item& i) {
                                return i.name == QLatin1String("fmt") && i.value != QLatin1String("json3");
                            });
    QStringList items;
    for (const Item& item : query)
        if (item.name != QLatin1String("tlang") && !(askForJSON && item.name == QLatin1String("fmt")))
            items.append(item.text);
    if (askForJSON)
        items.append(QStringLiteral("fmt=json3"));
    items.append(QStringLiteral("tlang=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(target, QByteArrayLiteral("-_.~"))));
    QUrl translatedURL = url;
    translatedURL.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return translatedURL.toString(QUrl::FullyEncoded);
}

} // namespace

std::vector<TranscriptLine> paragraphs(const std::vector<CaptionCue>& cues) {
    std::vector<TranscriptLine> out;
    QString buffer;
    double start = -1;
    for (const CaptionCue& cue : cues) {
        if (start < 0)
            start = cue.start;
        if (cue.start - start > paragraphSeconds || graphemeCount(buffer) > paragraphCharacters) {
            close(out, buffer, start);
            buffer.clear();
            start = cue.start;
        }
        if (!buffer.isEmpty())
            buffer += QLatin1Char(' ');
        buffer += cue.text;
    }
    close(out, buffer, start);
    return out;
}

CaptionTrack translated(const CaptionTrack& source, const QString& target) {
    CaptionTrack track;
    track.lang = target + QStringLiteral("-from-") + source.lang;
    track.name =
        UserLocale::languageName(target).value_or(target) + QStringLiteral(" (auto-translated)");
    track.isAuto = true;
    const QUrl url(source.url, QUrl::StrictMode);
    // A WebVTT source would otherwise be fetched as WebVTT and parsed as the
    // site's JSON timed text.
    track.url = url.isValid() ? withTargetLanguage(url, target, source.format.has_value()) : source.url;
    if (track.url.isEmpty())
        track.url = source.url;
    track.format = std::nullopt;
    return track;
}

} // namespace orvane::Resolver
