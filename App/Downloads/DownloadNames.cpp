/*
 * Builds file names within a byte budget: filename() and clipFilename() first measure their fixed
 * parts, then give the remaining room to prefix(), which shortens what cleaned() returns. Since
 * the id or start time and the extension are set aside beforehand, a long title cannot push them
 * out. Sizes are counted in UTF-8 bytes although QString holds UTF-16. plain() stands apart and
 * rewords known ffmpeg errors.
 */
#include "Downloads/DownloadNames.h"

#include "Models/Formatters.h"
#include "Platform/Core/FileNameCharacters.h"

#include <QStringView>
#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {

// The tab needs its own test because Unicode classes it as a control character, not a space
// separator; no-break and ideographic spaces are covered by the category.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || u_charType(c.unicode()) == U_SPACE_SEPARATOR;
}

int utf8Bytes(QStringView text) {
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                 QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is one code point of 4 bytes, so both units are consumed here.
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate becomes U+FFFD
    }
    return bytes;
}

QString stamp(double seconds) {
    QString text = fmtTime(seconds);
    text.replace(QLatin1Char(':'), QLatin1Char('.'));
    return text;
}

} // namespace

QString DownloadNames::cleaned(const QString& title) {
    QString text = title;
    for (QChar& c : text)
        if (becomesBlankInFileName(c.unicode()))
            c = QLatin1Char(' ');
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (isBlank(text[begin]) || text[begin] == QLatin1Char('.')))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString DownloadNames::prefix(const QString& text, int maxCharacters, int maxBytes) {
    if (maxCharacters <= 0 || maxBytes <= 0 || text.isEmpty())
        return QString();
    const icu::UnicodeString unicode(reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    qsizetype kept = 0;
    if (U_SUCCESS(status) && characters) {
        characters->setText(unicode);
        int count = 0;
        for (int32_t boundary = characters->next();
             boundary != icu::BreakIterator::DONE && count < maxCharacters;
             boundary = characters->next(), ++count) {
            // Boundaries are UTF-16 offsets, so the bytes are measured anew from the start. A
            // character that does not fit is left out whole: "aé" with 2 bytes allowed gives "a",
            // since both would take 3.
            if (utf8Bytes(QStringView(text).left(boundary)) > maxBytes)
                break;
            kept = boundary;
        }
    } else {
        // Without ICU's rules, whole code points at least.
        int count = 0;
        qsizetype at = 0;
        while (at < text.size() && count < maxCharacters) {
            qsizetype next = at + 1;
            if (text[at].isHighSurrogate() && next < text.size() && text[next].isLowSurrogate())
                ++next;
            if (utf8Bytes(QStringView(text).left(next)) > maxBytes)
                break;
            kept = at = next;
            ++count;
        }
    }
    return text.left(kept);
}

// An 11-character ASCII id makes a suffix of 18 bytes and leaves 222, so a title in two-byte
// letters stops at 111 characters, before the limit of 120.
QString DownloadNames::filename(const VideoMeta& meta) {
    const QString suffix = QStringLiteral(" [") + meta.id + QStringLiteral("].mp4");
    const int room = std::max(0, maxNameBytes - utf8Bytes(suffix));
    return prefix(cleaned(meta.title), 120, room) + suffix;
}

QString DownloadNames::clipFilename(const VideoMeta& meta, const QString& label, double from) {
    const QString separator = QStringLiteral(" \u2014 ");
    const QString ending = QStringLiteral(" (") + stamp(from) + QStringLiteral(").mp4");
    const int room = std::max(0, maxNameBytes - utf8Bytes(separator) - utf8Bytes(ending));
    // The label is cut first and the title gets what it leaves. With an 11-byte ending the room is
    // 224; a label of 60 three-byte characters takes 180, leaving the title 44 bytes, or 14 such
    // characters.
    const QString labelPart = prefix(cleaned(label), 60, room);
    const QString titlePart = prefix(cleaned(meta.title), 80, room - utf8Bytes(labelPart));
    return titlePart + separator + labelPart + ending;
}

QString DownloadNames::plain(const QString& error) {
    const QString lowered = error.toLower();
    if (lowered.contains(QLatin1String("not currently supported in container")) ||
        lowered.contains(QLatin1String("could not find tag for codec")))
        return QStringLiteral("this video's format can't be saved as an MP4.");
    // The system's bare "No space left on device", with whatever path
    // ffmpeg put before it.
    if (lowered.contains(QLatin1String("no space left on device")))
        return QStringLiteral("there's no space left on the disk.");
    // ffmpeg's read time-out of a remote input, with its address before it.
    if (lowered.contains(QLatin1String("connection timed out")))
        return QStringLiteral("the server stopped sending.");
    return error;
}

} // namespace orvane
