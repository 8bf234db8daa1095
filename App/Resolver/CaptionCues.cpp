#include "Resolver/CaptionCues.h"

#include "Platform/Http/HttpClient.h"
#include "Platform/Json/Json.h"
#include "Resolver/CharacterReferences.h"
#include "Resolver/SegmentedCaptions.h"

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

// White space as WebVTT counts it: ASCII only, so a no-break space is text
// (captions use it to keep a line that looks empty).
bool isVTTSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

QString trimmedVTTSpace(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isVTTSpace(text[first]))
        ++first;
    while (last > first && isVTTSpace(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// The text as the parser reads it: without a byte order mark, NUL as U+FFFD,
// and every line ending (CR LF, CR, LF) a line feed.
QString normalized(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = text.startsWith(QChar(0xFEFF)) ? 1 : 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\0') {
            out += QChar::ReplacementCharacter;
        } else {
            out += c;
        }
    }
    return out;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The digits at i, moving i past them; their count in digits.
qint64 digitsAt(QStringView text, qsizetype& i, qsizetype& digits) {
    const qsizetype from = i;
    qint64 value = 0;
    while (i < text.size() && isDigit(text[i])) {
        // Beyond 18 digits the value no longer matters, only that it is large.
        if (i - from < 18)
            value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    digits = i - from;
    return value;
}

// A timestamp at i ("hh:mm:ss.ttt" or "mm:ss.ttt"; hours of any number of
// digits, minutes and seconds of two, milliseconds of three), moving i past
// it.
std::optional<double> strictTimestampAt(QStringView text, qsizetype& i) {
    qsizetype digits = 0;
    if (i >= text.size() || !isDigit(text[i]))
        return std::nullopt;
    qint64 first = digitsAt(text, i, digits);
    const bool hours = digits != 2 || first > 59;
    if (i >= text.size() || text[i] != u':')
        return std::nullopt;
    ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return std::nullopt;
    qint64 second = digitsAt(text, i, digits);
    if (digits != 2)
        return std::nullopt;
    qint64 third = 0;
    if (hours || (i < text.size() && text[i] == u':')) {
        if (i >= text.size() || text[i] != u':')
            return std::nullopt;
        ++i;
        if (i >= text.size() || !isDigit(text[i]))
            return std::nullopt;
        third = digitsAt(text, i, digits);
        if (digits != 2)
            return std::nullopt;
    } else {
        third = second;
        second = first;
        first = 0;
    }
    if (i >= text.size() || text[i] != u'.')
        return std::nullopt;
    ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return std::nullopt;
    const qint64 milliseconds = digitsAt(text, i, digits);
    if (digits != 3 || second > 59 || third > 59)
        return std::nullopt;
    // Counted in milliseconds and divided once, so a time reads as the same
    // double as its decimal text would.
    return (double(first) * 3600000 + double(second) * 60000 + double(third) * 1000 +
            double(milliseconds)) /
           1000;
}

bool isTimeCharacter(QChar c) {
    return isDigit(c) || c == u':' || c == u'.' || c == u',';
}

// Caption files from other sites are not always quite WebVTT: a comma before
// the milliseconds, one digit of fraction, seconds alone. Their times still
// read, piece by piece between the colons, as value × 60 + next, so such
// captions show rather than silently vanish.
std::optional<double> lenientTimestampAt(QStringView text, qsizetype& i) {
    qsizetype end = i;
    while (end < text.size() && isTimeCharacter(text[end]))
        ++end;
    QString token = text.mid(i, end - i).toString();
    token.replace(u',', u'.');
    const QStringList pieces = token.split(u':', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    double value = 0;
    for (const QString& piece : pieces) {
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        value = value * 60 + number;
    }
    i = end;
    return value;
}

// The standard's form is read exactly; anything else gets the lenient reading.
std::optional<double> timestampAt(QStringView text, qsizetype& i) {
    qsizetype strictEnd = i;
    if (const std::optional<double> strict = strictTimestampAt(text, strictEnd);
        strict && (strictEnd >= text.size() || !isTimeCharacter(text[strictEnd]))) {
        i = strictEnd;
        return strict;
    }
    return lenientTimestampAt(text, i);
}

void skipVTTSpace(QStringView text, qsizetype& i) {
    while (i < text.size() && isVTTSpace(text[i]))
        ++i;
}

// The start and end of a timing line; what follows the end time is cue
// settings (position, alignment), which are not read.
std::optional<std::pair<double, double>> cueTimings(QStringView line) {
    qsizetype i = 0;
    skipVTTSpace(line, i);
    const std::optional<double> start = timestampAt(line, i);
    if (!start)
        return std::nullopt;
    skipVTTSpace(line, i);
    if (!line.mid(i).startsWith(QLatin1String("-->")))
        return std::nullopt;
    i += 3;
    skipVTTSpace(line, i);
    const std::optional<double> end = timestampAt(line, i);
    if (!end)
        return std::nullopt;
    return std::pair{*start, *end};
}

// The text a cue shows: its tags (voice, class, ruby, karaoke times)
// dropped, the text between them kept with its character references read.
QString cueText(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    const qsizetype n = raw.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = raw[i];
        if (c == u'<') {
            // A tag runs to its ">" or to the end of the text; a "&gt;" in
            // its annotation is no ">".
            const qsizetype close = raw.indexOf(u'>', i + 1);
            i = close < 0 ? n : close + 1;
        } else if (c == u'&') {
            if (const auto reference = CharacterReferences::at(raw, i)) {
                out += reference->characters;
                i += reference->length;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

struct RawCue {
    double start = 0;
    double end = 0;
    QString text;
};

// Reads one block (a cue, a note, a style or region block, or the lines
// after the header) from position, leaving position where the next block
// may start. Only an empty line ends a block, and a timing line that is not
// the block's first or second line starts a new one, so a cue never swallows
// the next.
std::optional<RawCue> blockAt(QStringView input, qsizetype& position, bool inHeader) {
    const QLatin1String arrow("-->");
    int lineCount = 0;
    qsizetype previous = position;
    QString buffer;
    bool seenArrow = false;
    std::optional<RawCue> cue;
    for (;;) {
        const qsizetype lineFeed = input.indexOf(u'\n', position);
        const bool seenEnd = lineFeed < 0;
        const QStringView line =
            input.mid(position, (seenEnd ? input.size() : lineFeed) - position);
        ++lineCount;
        position = seenEnd ? input.size() : lineFeed + 1;
        if (line.contains(arrow)) {
            if (inHeader || !(lineCount == 1 || (lineCount == 2 && !seenArrow))) {
                position = previous;
                break;
            }
            seenArrow = true;
            previous = position;
            if (const auto timings = cueTimings(line)) {
                cue = RawCue{timings->first, timings->second, {}};
                buffer.clear(); // what came before was the cue's identifier
            } else {
                cue.reset();
            }
        } else if (line.isEmpty()) {
            break;
        } else {
            if (!buffer.isEmpty())
                buffer += u'\n';
            buffer += line;
            previous = position;
        }
        if (seenEnd)
            break;
    }
    if (cue)
        cue->text = std::move(buffer);
    return cue;
}

void skipLineFeeds(QStringView input, qsizetype& position) {
    while (position < input.size() && input[position] == u'\n')
        ++position;
}

// The cues of a WebVTT file as its parser reads them, in file order; none
// for text without the "WEBVTT" signature.
std::vector<RawCue> fileCues(const QString& text) {
    const QString normalizedText = normalized(text);
    const QStringView input(normalizedText);
    const QLatin1String signature("WEBVTT");
    if (!input.startsWith(signature))
        return {};
    if (input.size() > signature.size()) {
        const QChar after = input[signature.size()];
        if (after != u' ' && after != u'\t' && after != u'\n')
            return {};
    }
    qsizetype position = input.indexOf(u'\n');
    if (position < 0 || ++position >= input.size())
        return {};
    if (input[position] != u'\n')
        blockAt(input, position, true); // the header's own lines
    else
        ++position;
    skipLineFeeds(input, position);
    std::vector<RawCue> cues;
    while (position < input.size()) {
        if (std::optional<RawCue> cue = blockAt(input, position, false))
            cues.push_back(std::move(*cue));
        skipLineFeeds(input, position);
    }
    return cues;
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
    std::vector<CaptionCue> out;
    for (RawCue& cue : fileCues(text)) {
        QString shown = trimmedVTTSpace(cueText(cue.text));
        if (shown.isEmpty())
            continue;
        appendMerging(out, CaptionCue{cue.start, cue.end, std::move(shown)});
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
