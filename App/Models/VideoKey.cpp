#include "Models/VideoKey.h"

#include "Models/VideoSite.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <openssl/evp.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane::VideoKey {

namespace {

constexpr qsizetype youTubeIdLength = 11;
constexpr qsizetype maxLocalIdLength = 64;

bool isIdCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'-';
}

bool isPlainLocalId(QStringView id) {
    if (id.isEmpty() || id.size() > maxLocalIdLength)
        return false;
    for (QChar c : id)
        if (!isIdCharacter(c))
            return false;
    return true;
}

// First 6 bytes of SHA-256 over the UTF-8 text, as 12 lower-case hex digits.
QString shortDigest(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(utf8.constData(), static_cast<size_t>(utf8.size()), digest, &length,
                   EVP_sha256(), nullptr) != 1 ||
        length < 6)
        // The digest cannot fail for in-memory data with the built-in
        // provider; an empty local id would make a malformed key.
        qFatal("SHA-256 is unavailable");
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(12);
    for (int i = 0; i < 6; ++i) {
        out.append(QLatin1Char(hex[digest[i] >> 4]));
        out.append(QLatin1Char(hex[digest[i] & 0x0f]));
    }
    return out;
}

} // namespace

bool isYouTube(const QString& text) {
    if (text.size() != youTubeIdLength)
        return false;
    for (QChar c : text)
        if (!isIdCharacter(c))
            return false;
    return true;
}

QString siteWord(const QString& extractor) {
    icu::UnicodeString lowered(reinterpret_cast<const char16_t*>(extractor.utf16()),
                               static_cast<int32_t>(extractor.size()));
    // The root locale: no Turkish dotless i or other tailoring, whatever the
    // process locale is.
    lowered.toLower(icu::Locale::getRoot());
    QString out;
    for (int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
        const UChar32 c = lowered.char32At(i);
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) {
            const char32_t scalar = static_cast<char32_t>(c);
            out.append(QString::fromUcs4(&scalar, 1));
        }
    }
    return out;
}

QString make(const std::optional<QString>& extractor, const QString& id) {
    QString word = siteWord(extractor.value_or(QStringLiteral("web")));
    if (word == QLatin1StringView("youtube") && isYouTube(id))
        return id;
    if (word.isEmpty())
        word = QStringLiteral("web");
    const QString local = isPlainLocalId(id) ? id : shortDigest(id);
    return word + QLatin1Char('.') + local;
}

bool isWellFormed(const QString& text) {
    if (isYouTube(text))
        return true;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString word = text.left(dot);
    // A site word is already lower-case and made only of letters and numbers,
    // so reducing it again changes nothing; "/", NUL, "." and control
    // characters never survive the reduction.
    return isPlainLocalId(QStringView(text).mid(dot + 1)) && siteWord(word) == word;
}

std::optional<QString> site(const QString& key) {
    if (isYouTube(key))
        return std::nullopt;
    for (QStringView piece : QStringView(key).split(QLatin1Char('.'), Qt::SkipEmptyParts))
        return piece.toString();
    return std::nullopt;
}

QString source(const QString& key, const std::optional<QString>& page) {
    if (isYouTube(key))
        return QStringLiteral("https://") + VideoSite::webHost + QStringLiteral("/watch?v=") + key;
    return page.value_or(key);
}

QString link(const QString& key, const std::optional<QString>& page, std::optional<double> at) {
    if (!isYouTube(key))
        return page.value_or(key);
    QString out = QStringLiteral("https://") + VideoSite::shortLinkHost + QLatin1Char('/') + key;
    if (at && std::isfinite(*at) && *at >= 5) {
        // Times beyond the integer range are clamped rather than overflowing.
        const double whole = std::trunc(*at);
        const auto seconds = whole >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                                             : static_cast<std::int64_t>(whole);
        out += QStringLiteral("?t=") + QString::number(seconds);
    }
    return out;
}

namespace {

// The thumbnail host's origin. A test run names a loopback stand-in in the
// same variable the sync's thumbnail fetches read, so that no run reaches
// the real host.
QString thumbnailBase() {
    const QByteArray overridden = qgetenv("ORVANE_THUMBNAIL_BASE");
    if (!overridden.isEmpty())
        return QString::fromUtf8(overridden);
    return QStringLiteral("https://") + VideoSite::thumbnailHost;
}

} // namespace

std::optional<QUrl> thumbURL(const QString& key, const std::optional<QString>& thumbnail) {
    if (isYouTube(key))
        return QUrl(thumbnailBase() + QStringLiteral("/vi/") + key +
                    QStringLiteral("/mqdefault.jpg"));
    if (!thumbnail || thumbnail->isEmpty())
        return std::nullopt;
    QUrl url(*thumbnail, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace orvane::VideoKey
