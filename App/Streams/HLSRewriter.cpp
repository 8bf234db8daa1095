#include "Streams/HLSRewriter.h"

#include "Library/Log.h"
#include "Platform/Http/HttpClient.h"
#include "Streams/StreamError.h"
#include "Streams/Throughput.h"

#include <QStringDecoder>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <limits>

namespace orvane {
namespace {

struct Line {
    QString text;
    QString end; // the line break that ended it, empty for the last line
};

bool isLineBreak(char16_t c) {
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A carriage return and line feed end one line together, so a playlist
// written with CRLF reads as the same lines as one written with LF.
std::vector<Line> splitLines(const QString& text) {
    std::vector<Line> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        const qsizetype breakLength =
            c == u'\r' && i + 1 < n && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
        lines.push_back({text.mid(start, i - start), text.mid(i, breakLength)});
        i += breakLength - 1;
        start = i + 1;
    }
    if (start < n)
        lines.push_back({text.mid(start), {}});
    return lines;
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters an address may hold as they stand: the unreserved and reserved
// ones, and "%" where it opens an escape.
bool standsInAddress(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c == u'%')
        return i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
    if (c.unicode() > 0x7e)
        return true; // left to the URL parser, which knows hosts from paths
    return c.isLetterOrNumber() || QStringView(u"-._~:/?#[]@!$&'()*+,;=").contains(c);
}

// The address as a browser reads it from a page: the ASCII characters a
// strict parser refuses ("|", a blank, "{}", "^", a "%" that opens no escape)
// percent-encoded, blanks around it dropped.
QString encodedAddress(const QString& uri) {
    const QString trimmed = uri.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (standsInAddress(trimmed, i))
            out += trimmed[i];
        else
            out += QString::fromLatin1(QUrl::toPercentEncoding(trimmed.mid(i, 1)));
    }
    return out;
}

QString absolute(const QString& uri, const QUrl& base) {
    return HLSRewriter::absoluteAddress(uri, base);
}

QString absolutizeURIAttribute(const QString& line, const QUrl& base) {
    if (!line.startsWith(QLatin1Char('#')))
        return line;
    const QString opening = QStringLiteral("URI=\"");
    const qsizetype at = line.indexOf(opening);
    if (at < 0)
        return line;
    const qsizetype valueAt = at + opening.size();
    const qsizetype closing = line.indexOf(QLatin1Char('"'), valueAt);
    if (closing < 0)
        return line;
    return line.left(valueAt) + absolute(line.mid(valueAt, closing - valueAt), base) +
           line.mid(closing);
}

// Only web addresses reach the player: a site's playlist could otherwise
// make it open local files (file:) or inline content (data:).
bool isWebAddress(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && Http::isWebScheme(url) && !url.host().isEmpty();
}

bool isAttributeNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// Every URI attribute of a tag line holds a web address. Each "URI=" that
// starts a name is checked, wherever it stands, so that no reading of the
// attribute list (players differ on separators) finds an address not seen
// here; "X-OTHER-URI=" is another attribute.
bool hasOnlyWebURIAttributes(const QString& line) {
    const QLatin1String key("URI=");
    for (qsizetype at = line.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = line.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        if (at > 0 && isAttributeNameCharacter(line[at - 1]))
            continue;
        qsizetype begin = at + key.size();
        qsizetype end = begin;
        if (begin < line.size() && line[begin] == QLatin1Char('"')) {
            ++begin;
            end = line.indexOf(QLatin1Char('"'), begin);
            if (end < 0)
                end = line.size();
        } else {
            while (end < line.size() && line[end] != QLatin1Char(',') && !line[end].isSpace())
                ++end;
        }
        if (!isWebAddress(line.mid(begin, end - begin)))
            return false;
    }
    return true;
}

// A key tag of METHOD=NONE names no key: it ends the encryption that key
// tags before it began, so the segments after it are clear. Writers give it URI="" or
// none at all; whatever it carries is no address to fetch, so it stays as
// the bare tag. Dropped, the segments after it would read as encrypted.
std::optional<QString> clearKeyTag(const QString& line) {
    for (const QLatin1String name :
         {QLatin1String("#EXT-X-KEY:"), QLatin1String("#EXT-X-SESSION-KEY:")})
        if (line.startsWith(name) &&
            HLSRewriter::Variant::attr(line, QStringLiteral("METHOD")) == QLatin1String("NONE"))
            return name + QStringLiteral("METHOD=NONE");
    return std::nullopt;
}

// A tag line as the player gets it: its URI absolute, or none when an
// address in it is no web address.
std::optional<QString> keptTag(const QString& line, const QUrl& base) {
    if (std::optional<QString> clear = clearKeyTag(line))
        return clear;
    QString tag = absolutizeURIAttribute(line, base);
    if (!hasOnlyWebURIAttributes(tag))
        return std::nullopt;
    return tag;
}

bool isVariantTag(const QString& line) {
    return line.startsWith(QLatin1String("#EXT-X-STREAM-INF"));
}

// Where one #EXT-X-STREAM-INF entry lies among the lines.
struct VariantLines {
    std::size_t tag = 0;
    std::size_t address = 0;
};

// The variant entries of a playlist's lines, in order. A tag's address is
// the first line after it that is neither blank nor a comment or tag (other
// tags may stand between the two); a tag that meets another variant tag or
// the end first has no address and no entry.
std::vector<VariantLines> variantLines(const std::vector<Line>& lines) {
    std::vector<VariantLines> found;
    bool open = false; // a tag waits for its address
    std::size_t tag = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        if (isVariantTag(line)) {
            open = true;
            tag = i;
        } else if (open && !isBlank(line) && !line.startsWith(QLatin1Char('#'))) {
            found.push_back({tag, i});
            open = false;
        }
    }
    return found;
}

HLSRewriter::Variant variantOf(const std::vector<Line>& lines, const VariantLines& at,
                               const QUrl& base) {
    return {lines[at.tag].text, absolute(lines[at.address].text, base)};
}

// A variant the player could be sent to; one that is not is logged, so that
// a variant missing from a choice can be told from one never offered.
bool isPlayable(const HLSRewriter::Variant& variant) {
    if (isWebAddress(variant.uri) && hasOnlyWebURIAttributes(variant.tag))
        return true;
    Log::info(
        QStringLiteral("HLS variant left out, not a web address: %1").arg(variant.uri.left(200)));
    return false;
}

// A playlist without variants (a media playlist, or an empty master) keeps
// its lines and breaks, but its relative addresses would resolve against the
// loopback address: they are made absolute too. A segment whose address is
// not a web address goes, together with its duration and byte range.
QString absolutizeMediaPlaylist(const std::vector<Line>& lines, const QUrl& base) {
    std::vector<std::pair<QString, QString>> kept;
    std::size_t segmentStart = 0; // where the tags of the next segment begin
    for (const Line& line : lines) {
        if (isBlank(line.text)) {
            kept.emplace_back(line.text, line.end);
        } else if (line.text.startsWith(QLatin1Char('#'))) {
            if (std::optional<QString> tag = keptTag(line.text, base))
                kept.emplace_back(std::move(*tag), line.end);
        } else {
            const QString address = absolute(line.text, base);
            if (isWebAddress(address)) {
                kept.emplace_back(address, line.end);
            } else {
                const auto ownsSegment = [](const std::pair<QString, QString>& piece) {
                    return piece.first.startsWith(QLatin1String("#EXTINF")) ||
                           piece.first.startsWith(QLatin1String("#EXT-X-BYTERANGE"));
                };
                kept.erase(std::remove_if(kept.begin() + static_cast<std::ptrdiff_t>(segmentStart),
                                          kept.end(), ownsSegment),
                           kept.end());
            }
            segmentStart = kept.size();
        }
    }
    QString out;
    for (const auto& [text, end] : kept)
        out += text + end;
    return out;
}

std::optional<std::int64_t> decimal(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    const bool negative = text[0] == QLatin1Char('-');
    if (negative || text[0] == QLatin1Char('+'))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// Codecs that carry sound only, which do not name a variant.
bool isSoundCodec(QStringView entry) {
    for (const char* sound : {"mp4a", "ac-3", "ec-3", "ac-4", "opus", "Opus", "fLaC", "flac",
                              "vorbis", "alac", "dtsc", "dtse", "dtsh", "dtsl", "mp3", ".mp3"})
        if (entry.startsWith(QLatin1String(sound)))
            return true;
    return false;
}

QList<QStringView> codecEntries(const QString& codecs) {
    QList<QStringView> entries;
    for (const QStringView entry : QStringView(codecs).split(QLatin1Char(',')))
        if (const QStringView trimmed = entry.trimmed(); !trimmed.isEmpty())
            entries.push_back(trimmed);
    return entries;
}

} // namespace

std::optional<QString> HLSRewriter::Variant::attr(const QString& line, const QString& name) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const qsizetype n = line.size();
    const auto skipBlanks = [&](qsizetype i) {
        while (i < n && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
            ++i;
        return i;
    };
    qsizetype i = colon + 1;
    // Attribute by attribute, so that a name is only ever matched where an
    // attribute starts: BANDWIDTH never inside AVERAGE-BANDWIDTH, and never
    // inside a quoted value. Some writers put a blank after each comma, so
    // blanks around names and unquoted values do not count.
    while (i < n) {
        const qsizetype nameStart = i;
        while (i < n && line[i] != QLatin1Char('=') && line[i] != QLatin1Char(','))
            ++i;
        const QStringView attribute = QStringView(line).mid(nameStart, i - nameStart).trimmed();
        std::optional<QString> value;
        if (i < n && line[i] == QLatin1Char('=')) {
            i = skipBlanks(i + 1);
            const qsizetype valueStart = i;
            qsizetype closing = -1;
            if (i < n && line[i] == QLatin1Char('"'))
                closing = line.indexOf(QLatin1Char('"'), i + 1);
            if (closing >= 0) {
                i = closing + 1;
                value = line.mid(valueStart, i - valueStart);
            } else {
                while (i < n && line[i] != QLatin1Char(','))
                    ++i;
                value = line.mid(valueStart, i - valueStart).trimmed();
            }
        }
        if (value && attribute == name) {
            qsizetype first = 0;
            qsizetype last = value->size();
            while (first < last && value->at(first) == QLatin1Char('"'))
                ++first;
            while (last > first && value->at(last - 1) == QLatin1Char('"'))
                --last;
            return value->mid(first, last - first);
        }
        while (i < n && line[i] != QLatin1Char(','))
            ++i;
        ++i; // past the comma
    }
    return std::nullopt;
}

std::int64_t HLSRewriter::Variant::height() const {
    const std::optional<QString> resolution = attr(tag, QStringLiteral("RESOLUTION"));
    if (!resolution)
        return 0;
    const QStringList pieces = resolution->split(QLatin1Char('x'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 0;
    return decimal(pieces.back()).value_or(0);
}

std::int64_t HLSRewriter::Variant::bandwidth() const {
    const std::optional<QString> value = attr(tag, QStringLiteral("BANDWIDTH"));
    if (!value)
        return 0;
    // Some writers put a fraction on the rate ("2560000.4"); players read
    // its whole bits per second, so a variant is not taken for one of no rate.
    QStringView whole(*value);
    if (const qsizetype point = whole.indexOf(QLatin1Char('.')); point > 0) {
        const QStringView fraction = whole.mid(point + 1);
        if (!fraction.isEmpty() && std::all_of(fraction.begin(), fraction.end(),
                                               [](QChar c) { return c >= u'0' && c <= u'9'; }))
            whole = whole.left(point);
    }
    return decimal(whole).value_or(0);
}

bool HLSRewriter::Variant::listsH264(const QString& codecs) {
    return listsCodec(codecs, QLatin1String("avc1")) || listsCodec(codecs, QLatin1String("avc3"));
}

bool HLSRewriter::Variant::isSDR() const {
    const std::optional<QString> range = attr(tag, QStringLiteral("VIDEO-RANGE"));
    return !range || *range == QLatin1String("SDR");
}

QString HLSRewriter::absoluteAddress(const QString& uri, const QUrl& base) {
    if (uri.isEmpty())
        return uri;
    if (const QUrl url(uri, QUrl::StrictMode); url.isValid())
        return url.isRelative() ? base.resolved(url).toString(QUrl::FullyEncoded) : uri;
    const QString encoded = encodedAddress(uri);
    const QUrl repaired(encoded, QUrl::StrictMode);
    if (!repaired.isValid())
        return uri;
    return repaired.isRelative() ? base.resolved(repaired).toString(QUrl::FullyEncoded) : encoded;
}

QString HLSRewriter::Variant::codecs() const {
    return attr(tag, QStringLiteral("CODECS")).value_or(QString());
}

bool HLSRewriter::Variant::listsCodec(const QString& codecs, QLatin1StringView fourCC) {
    const QList<QStringView> entries = codecEntries(codecs);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [fourCC](QStringView entry) { return entry.startsWith(fourCC); });
}

bool HLSRewriter::Variant::hasCodec(QLatin1StringView fourCC) const {
    return listsCodec(codecs(), fourCC);
}

QString HLSRewriter::Variant::label() const {
    const QString list = codecs();
    const QList<QStringView> entries = codecEntries(list);
    const auto named = std::find_if_not(entries.cbegin(), entries.cend(), isSoundCodec);
    const QString entry = named != entries.cend() ? named->toString() : list;
    const QStringList pieces = entry.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString codec = pieces.isEmpty() ? QString() : pieces.front();
    return QString::number(height()) + QStringLiteral("p ") + codec + QLatin1Char(' ') +
           QString::number(bandwidth() / 1000) + QStringLiteral("kbps");
}

HLSRewriter& HLSRewriter::shared() {
    static const std::shared_ptr<HLSRewriter> rewriter = create(ResourceLoader::shared());
    return *rewriter;
}

std::shared_ptr<HLSRewriter> HLSRewriter::create(ResourceLoader& loader, Options options) {
    std::shared_ptr<HLSRewriter> rewriter(new HLSRewriter(loader, std::move(options)));
    loader.setDelegate(QString::fromLatin1(scheme), rewriter, rewriter->queue_);
    return rewriter;
}

HLSRewriter::HLSRewriter(ResourceLoader& loader, Options options)
    : loader_(loader), options_(std::move(options)),
      queue_(std::make_shared<SerialQueue>(queueLabel)) {
    if (!options_.hardwareDecode)
        options_.hardwareDecode = platformHardwareDecode;
}

QString HLSRewriter::privateURL(const QUrl& source) {
    return QString::fromLatin1(scheme) + QStringLiteral("://youtube/master.m3u8?u=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(source.toEncoded())));
}

LoaderAsset HLSRewriter::asset(const QUrl& source) {
    if (!source.isValid() || !Http::isWebScheme(source))
        throw StreamError(StreamError::Kind::badURL,
                          QStringLiteral("Not an http or https playlist address"));
    {
        const std::lock_guard guard(lock_);
        const QByteArray key = source.toEncoded();
        if (registered_.insert(key).second) {
            registrationOrder_.push_back(key);
            while (registrationOrder_.size() > registrationLimit) {
                registered_.erase(registrationOrder_.front());
                registrationOrder_.pop_front();
            }
        }
    }
    const QString url = privateURL(source);
    return LoaderAsset{url, loader_.playerURL(url)};
}

std::optional<QString> HLSRewriter::lastChoice() const {
    const std::lock_guard guard(lock_);
    return lastChoice_;
}

bool HLSRewriter::shouldWaitForLoading(const std::shared_ptr<LoadingRequest>& request) {
    const QString& url = request->url();
    if (!url.startsWith(QString::fromLatin1(scheme) + QLatin1Char(':')))
        return false;
    const qsizetype queryAt = url.indexOf(QLatin1Char('?'));
    if (queryAt < 0)
        return false;
    QString query = url.mid(queryAt + 1);
    if (const qsizetype fragment = query.indexOf(QLatin1Char('#')); fragment >= 0)
        query.truncate(fragment);
    std::optional<QString> value;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8()) !=
            QLatin1String("u"))
            continue;
        if (equals >= 0)
            value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        break; // the first item named u counts
    }
    if (!value || value->isEmpty())
        return false;
    const QUrl source = QUrl::fromEncoded(value->toUtf8(), QUrl::StrictMode);
    if (!source.isValid() || !Http::isWebScheme(source))
        return false;
    {
        const std::lock_guard guard(lock_);
        if (!registered_.contains(source.toEncoded()))
            return false;
    }
    const std::int64_t budget =
        options_.startBudget ? options_.startBudget() : Throughput::startBudget();
    const bool vp9InHardware = options_.hardwareDecode("vp09");
    std::weak_ptr<HLSRewriter> weakSelf = weak_from_this();

    Http::workerPool()->start([request, source, budget, vp9InHardware, weakSelf] {
        HttpRequest fetch;
        fetch.url = source;
        // The platform session's defaults: no limit on the whole transfer,
        // a minute without data ends it.
        fetch.timeout = std::chrono::milliseconds(0);
        fetch.stallTimeout = std::chrono::seconds(60);
        HttpResponse response;
        try {
            response = Http::fetch(fetch);
        } catch (const HttpError& error) {
            request->finishLoading(502, error.message());
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(response.body);
        if (decoder.hasError() || response.status != 200 ||
            !text.startsWith(QLatin1String("#EXTM3U"))) {
            const StreamError error =
                response.status != 200
                    ? StreamError::badServerResponse(response.status)
                    : StreamError(StreamError::Kind::badServerResponse,
                                  QStringLiteral("The answer is not a playlist"));
            request->finishLoading(502, error.message());
            return;
        }
        Rewrite rewritten = rewrite(text, source, budget, vp9InHardware);
        if (const auto self = weakSelf.lock()) {
            const std::lock_guard guard(self->lock_);
            self->lastChoice_ = rewritten.label;
        }
        Log::info(QStringLiteral("HLS start variant %1 (budget %2 kbps)")
                      .arg(rewritten.label, QString::number(budget / 1000)));
        request->finishLoading(rewritten.text.toUtf8(), ResourceLoader::playlistContentType);
    });
    return true;
}

std::vector<HLSRewriter::Variant> HLSRewriter::variants(const QString& text, const QUrl& base) {
    std::vector<Variant> found;
    const std::vector<Line> lines = splitLines(text);
    for (const VariantLines& at : variantLines(lines))
        if (Variant variant = variantOf(lines, at, base); isPlayable(variant))
            found.push_back(std::move(variant));
    return found;
}

std::vector<HLSRewriter::Variant> HLSRewriter::audioRenditions(const QString& text,
                                                               const QUrl& base) {
    std::vector<Variant> found;
    for (const Line& line : splitLines(text)) {
        if (!line.text.startsWith(QLatin1String("#EXT-X-MEDIA")) ||
            Variant::attr(line.text, QStringLiteral("TYPE")) != QStringLiteral("AUDIO"))
            continue;
        const std::optional<QString> uri = Variant::attr(line.text, QStringLiteral("URI"));
        if (!uri) {
            found.push_back({line.text, {}});
            continue;
        }
        // Checked as the player would read it, with its address absolute.
        Variant rendition{line.text, absolute(*uri, base)};
        if (isWebAddress(rendition.uri) &&
            hasOnlyWebURIAttributes(absolutizeURIAttribute(line.text, base)))
            found.push_back(std::move(rendition));
    }
    return found;
}

HLSRewriter::Rewrite HLSRewriter::rewrite(const QString& text, const QUrl& base,
                                          std::int64_t startBudget, bool vp9InHardware) {
    const std::vector<Line> lines = splitLines(text);
    const std::vector<VariantLines> entries = variantLines(lines);
    if (entries.empty())
        return {absolutizeMediaPlaylist(lines, base), QStringLiteral("no variants")};

    QStringList head;
    std::vector<Variant> all;
    auto entry = entries.cbegin();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        if (entry != entries.cend() && i == entry->tag) {
            if (Variant variant = variantOf(lines, *entry, base); isPlayable(variant))
                all.push_back(std::move(variant));
            continue;
        }
        if (entry != entries.cend() && i == entry->address) {
            ++entry;
            continue;
        }
        // A variant tag that another one followed before any address: kept,
        // it would take the address of a line that follows it here.
        if (entry != entries.cend() && isVariantTag(line))
            continue;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            if (std::optional<QString> tag = keptTag(line, base))
                head << *tag;
        } else if (const QString address = absolute(line, base); isWebAddress(address)) {
            head << address;
        }
    }

    // The height the start may have: that of the best AVC variant (up to
    // 1080 lines) within the budget, else of the lightest one.
    const Variant* capVariant = nullptr;
    const Variant* lightest = nullptr;
    for (const Variant& variant : all) {
        if (!variant.isH264() || variant.height() > 1080)
            continue;
        if (variant.bandwidth() <= startBudget &&
            (!capVariant || variant.bandwidth() > capVariant->bandwidth()))
            capVariant = &variant;
        if (!lightest || variant.bandwidth() < lightest->bandwidth())
            lightest = &variant;
    }
    if (!capVariant)
        capVariant = lightest;
    const std::int64_t cap = capVariant ? capVariant->height() : 720;

    using namespace Qt::StringLiterals;
    const std::array order = vp9InHardware ? std::array{"vp09"_L1, "avc1"_L1, "av01"_L1, "hvc1"_L1}
                                           : std::array{"avc1"_L1, "vp09"_L1, "av01"_L1, "hvc1"_L1};
    std::vector<const Variant*> picks;
    for (const QLatin1StringView codec : order) {
        std::vector<const Variant*> candidates;
        // A variant that lists several video codecs is picked once.
        const bool h264 = codec == "avc1"_L1;
        for (const Variant& variant : all)
            if ((h264 ? variant.isH264() : variant.hasCodec(codec)) &&
                std::find(picks.cbegin(), picks.cend(), &variant) == picks.cend())
                candidates.push_back(&variant);
        if (candidates.empty())
            continue;
        std::optional<std::int64_t> atOrBelow;
        std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
        for (const Variant* variant : candidates) {
            const std::int64_t h = variant->height();
            if (h <= cap && (!atOrBelow || h > *atOrBelow))
                atOrBelow = h;
            smallest = std::min(smallest, h);
        }
        const std::int64_t target = atOrBelow.value_or(smallest);
        // Standard range first: a PQ or HLG picture shown where high dynamic
        // range is not understood looks washed out.
        const Variant* pick = nullptr;
        for (const Variant* variant : candidates) {
            if (variant->height() != target)
                continue;
            if (!pick || (variant->isSDR() && !pick->isSDR()) ||
                (variant->isSDR() == pick->isSDR() && variant->bandwidth() > pick->bandwidth()))
                pick = variant;
        }
        picks.push_back(pick);
    }

    QString out = head.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const auto append = [&out](const Variant& variant) {
        out += variant.tag + QLatin1Char('\n') + variant.uri + QLatin1Char('\n');
    };
    QStringList labels;
    for (const Variant* pick : picks) {
        append(*pick);
        labels << pick->label();
    }
    // Entries that share an address but differ in their attributes (the same
    // video with another audio group) are variants of their own; only a
    // repeat of a pick's whole entry goes.
    for (const Variant& variant : all)
        if (std::none_of(picks.begin(), picks.end(), [&](const Variant* pick) {
                return pick->uri == variant.uri && pick->tag == variant.tag;
            }))
            append(variant);
    return {out, labels.join(QStringLiteral(" | "))};
}

} // namespace orvane
