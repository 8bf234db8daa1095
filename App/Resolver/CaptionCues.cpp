#include "Resolver/CaptionCues.h"

#include "Platform/Http/HttpClient.h"
#include "Platform/Json/Json.h"
#include "Resolver/CaptionText.h"
#include "Resolver/SegmentedCaptions.h"

#include <QRegularExpression>
#include <QUrl>

namespace orvane::Resolver {
namespace {

// The site's JSON timed text, only the keys the cues need.
struct TimedTextPiece {
    std::optional<QString> utf8;
    static TimedTextPiece fromJson(const json::ObjectReader& r) {
        return TimedTextPiece{r.optional<QString>("utf8")};
    }
};

struct TimedTextEvent {
    std::optional<double> startMs, durationMs;
    std::optional<std::vector<TimedTextPiece>> pieces;
    static TimedTextEvent fromJson(const json::ObjectReader& r) {
        return TimedTextEvent{
            .startMs = r.optional<double>("tStartMs"),
            .durationMs = r.optional<double>("dDurationMs"),
            .pieces = r.optional<std::vector<TimedTextPiece>>("segs"),
        };
    }
};

struct TimedText {
    std::vector<TimedTextEvent> events;
    static TimedText fromJson(const json::ObjectReader& r) {
        return TimedText{r.required<std::vector<TimedTextEvent>>("events")};
    }
};

// An event without a duration stays up this long.
constexpr double defaultEventMs = 3000;

bool isBlank(QStringView line) {
    for (QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

QString cleanedCueText(QString text) {
    // Voice, class, ruby and karaoke time tags.
    thread_local const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    text.remove(tag);
    // "&amp;" first, so "&amp;lt;" reads as "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return text.trimmed();
}

// Clock text such as 01:02:03.500, 02:03.5, 7.25 or 00:00:01,250.
std::optional<double> cueTime(QStringView text) {
    const QStringList pieces = CaptionText::trimmedSpacesAndTabs(text).toString().split(
        QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    double total = 0;
    for (QString piece : pieces) {
        piece.replace(QLatin1Char(','), QLatin1Char('.'));
        const std::optional<double> value = CaptionText::decimalNumber(piece);
        if (!value)
            return std::nullopt;
        total = total * 60 + *value;
    }
    return total;
}

// Only the last cue is compared: the same text right after it (within
// 50 ms) lengthens it instead of repeating it.
void appendMerging(std::vector<CaptionCue>& out, CaptionCue cue) {
    if (!out.empty() && out.back().text == cue.text && cue.start <= out.back().end + 0.05) {
        out.back().end = std::max(out.back().end, cue.end);
        return;
    }
    out.push_back(std::move(cue));
}

} // namespace

BadServerResponse::BadServerResponse(int status)
    : std::runtime_error("The server sent a bad response (HTTP status " + std::to_string(status) +
                         ")."),
      status_(status) {}

std::vector<CaptionCue> timedTextCues(const QByteArray& body) {
    const TimedText document = json::decode<TimedText>(body);
    std::vector<CaptionCue> out;
    for (const TimedTextEvent& event : document.events) {
        if (!event.pieces || !event.startMs)
            continue;
        QString text;
        for (const TimedTextPiece& piece : *event.pieces)
            if (piece.utf8)
                text += *piece.utf8;
        // The site sends pure line-break events between lines.
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        const double start = *event.startMs;
        out.push_back({start / 1000, (start + event.durationMs.value_or(defaultEventMs)) / 1000,
                       std::move(text)});
    }
    return out;
}

std::vector<CaptionCue> vttCues(const QString& text) {
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = unified.split(QLatin1Char('\n'));
    const QLatin1String arrow("-->");

    std::vector<CaptionCue> out;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString& line = lines[i];
        const qsizetype at = line.indexOf(arrow);
        if (at < 0) {
            ++i;
            continue;
        }
        const QStringView startText = QStringView(line).left(at);
        // Cue settings (position, alignment) follow the end time after a blank.
        const QStringList rest =
            line.mid(at + arrow.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ++i;
        QStringList textLines;
        while (i < lines.size() && !isBlank(lines[i]))
            textLines.append(lines[i++]);

        const std::optional<double> start = cueTime(startText);
        const std::optional<double> end =
            rest.isEmpty() ? std::nullopt : cueTime(QStringView(rest.first()));
        if (!start || !end)
            continue;
        QString cueText = cleanedCueText(textLines.join(QLatin1Char('\n')));
        if (cueText.isEmpty())
            continue;
        appendMerging(out, CaptionCue{*start, *end, std::move(cueText)});
    }
    return out;
}

QCoro::Task<std::vector<CaptionCue>> cues(QString url, std::optional<QString> format,
                                          std::stop_token stop) {
    HttpRequest request;
    request.url = QUrl(url);
    request.stop = stop;
    auto fetching = Http::fetchAsync(std::move(request));
    const HttpResponse response = co_await fetching;
    if (response.status != 200)
        throw BadServerResponse(response.status);

    if (format != QLatin1String("vtt"))
        co_return timedTextCues(response.body);
    const QString text = QString::fromUtf8(response.body);
    if (!text.startsWith(QLatin1String("#EXTM3U")))
        co_return vttCues(text);
    auto segmented = segmentedVTT(text, QUrl(url), stop);
    co_return co_await segmented;
}

} // namespace orvane::Resolver
