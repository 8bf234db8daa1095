/*
 * Holds the table of credited projects and finds the texts that belong to them among the bundle's
 * resources. A row stores only a relative path, in which a star may stand for a part of a folder
 * name that varies, such as a version. text() resolves that path against the resource folder when
 * asked and reads the file; ffmpegSource() reads one fixed file the same way. Nothing read is
 * cached, so each call reflects the files as they are, and each failure comes back as an empty
 * optional. The build stops unless the three settings checked below are defined.
 */
#include "Attributions.h"

#include "Platform/Places/Places.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef ORVANE_SOURCE_URL
#error "ORVANE_SOURCE_URL: the https address of Orvane's source, a build setting"
#endif
#ifndef ORVANE_ENGINE_PYTHON
#error "ORVANE_ENGINE_PYTHON: the python3.N folder laid out for the engine"
#endif
#ifndef ORVANE_URLLIB3_VERSION
#error "ORVANE_URLLIB3_VERSION: the urllib3 version whose licence is laid out"
#endif

namespace orvane::Attributions {
namespace {

// The transcoding helper runs Debian's ffmpeg and ffprobe as programs of
// their own, so the codec libraries live in Debian's FFmpeg, not in it.
const QString inDebiansFFmpeg =
    QStringLiteral("In Debian's ffmpeg, which the Cinderjob helper runs");

// Gives nothing for a missing path, a folder, or a file that cannot be opened. An empty file still
// gives a value, an empty string, so callers that test has_value() count it as present.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so this check keeps a cut-off text from
    // passing as the whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// The first entry of folder, in the order the file system lists them, that
// the pattern's text before and after its first "*" frames.
std::optional<QString> firstMatch(const QString& folder, const QString& pattern) {
    // The caller must pass a pattern that contains a star. "yt_dlp-*.dist-info" splits into the
    // prefix "yt_dlp-" and the suffix ".dist-info"; a second star would be matched literally as
    // part of the suffix.
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    const QString prefix = pattern.left(star);
    const QString suffix = pattern.mid(star + 1);
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    // Files and hidden entries are listed along with folders, so a match says nothing about its
    // kind; readText checks the final path.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        // The length test keeps prefix and suffix from sharing characters: "ab*bc" must not match
        // "abc", which has 3 characters where 4 are needed. The star may stand for nothing, so
        // "abbc" matches.
        if (name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix) &&
            name.endsWith(suffix))
            return name;
    }
    return std::nullopt;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The Acknowledgements tab shows the rows in this order.
const std::vector<Attribution>& all() {
    // Each row gives name, role, licence, address, file and note, in that order. Without a file
    // the row gets no Licence button, and without a note no note line. Files are relative to the
    // resource folder. The build settings must be string literals, since some are joined to
    // neighbouring literals to form a path.
    static const std::vector<Attribution> table{
        {QStringLiteral("TrelixService"),
         QStringLiteral("Downloads: packages streams into MP4 in a separate helper process"),
         QStringLiteral("MIT (sources and the built Cinderjob helper)"),
         QStringLiteral(ORVANE_SOURCE_URL), QStringLiteral("Licenses/TrelixService-NOTICE.txt"),
         QStringLiteral("Cinderjob contains no FFmpeg code: it runs Debian's ffmpeg and ffprobe as "
                        "separate programs, which keep their own licence (see FFmpeg). Its "
                        "complete source is the repository above. Orvane itself contains no "
                        "FFmpeg code.")},
        {QStringLiteral("FFmpeg"),
         QStringLiteral("Debian's ffmpeg and ffprobe, run by the Cinderjob helper"),
         QStringLiteral("GPL v2 or later (Debian's build)"), QStringLiteral("https://ffmpeg.org"),
         QStringLiteral("Licenses/FFmpeg-COPYING.txt"), std::nullopt},
        {QStringLiteral("x264 \u00b7 x265"), inDebiansFFmpeg, QStringLiteral("GPL v2 or later"),
         QStringLiteral("https://www.videolan.org/developers/x264.html"), std::nullopt,
         std::nullopt},
        {QStringLiteral("libvpx \u00b7 libaom \u00b7 Opus \u00b7 Ogg \u00b7 Vorbis"),
         inDebiansFFmpeg, QStringLiteral("BSD"), QStringLiteral(ORVANE_SOURCE_URL), std::nullopt,
         std::nullopt},
        {QStringLiteral("LAME"), inDebiansFFmpeg, QStringLiteral("LGPL v2 or later"),
         QStringLiteral("https://lame.sourceforge.io"), std::nullopt, std::nullopt},
        {QStringLiteral("yt-dlp"), QStringLiteral("Finds the video and audio streams"),
         QStringLiteral("Unlicense (public domain)"),
         QStringLiteral("https://github.com/yt-dlp/yt-dlp"),
         QStringLiteral("engine/site/yt_dlp-*.dist-info/licenses/LICENSE"), std::nullopt},
        // Not in Debian 12 and not shipped; the engine's own updates bring it.
        {QStringLiteral("yt-dlp-ejs"), QStringLiteral("Solves YouTube's player challenge"),
         QStringLiteral("Unlicense (public domain)"),
         QStringLiteral("https://github.com/yt-dlp/ejs"), std::nullopt, std::nullopt},
        {QStringLiteral("Python"), QStringLiteral("Runs the extractor"),
         QStringLiteral("PSF License"), QStringLiteral("https://www.python.org"),
         QStringLiteral("engine/python/lib/" ORVANE_ENGINE_PYTHON "/LICENSE.txt"),
         QStringLiteral("Debian's own build of Python (salsa.debian.org/cpython-team/python3).")},
        {QStringLiteral("Requests"), QStringLiteral("HTTP"), QStringLiteral("Apache 2.0"),
         QStringLiteral("https://github.com/psf/requests"),
         QStringLiteral("engine/site/requests-*.dist-info/licenses/LICENSE"), std::nullopt},
        {QStringLiteral("urllib3"), QStringLiteral("HTTP"), QStringLiteral("MIT"),
         QStringLiteral("https://github.com/urllib3/urllib3"),
         QStringLiteral("engine/site/urllib3-" ORVANE_URLLIB3_VERSION
                        ".dist-info/licenses/LICENSE.txt"),
         std::nullopt},
        {QStringLiteral("certifi"), QStringLiteral("Root certificates"), QStringLiteral("MPL 2.0"),
         QStringLiteral("https://github.com/certifi/python-certifi"),
         QStringLiteral("engine/site/certifi-*.dist-info/licenses/LICENSE"),
         QStringLiteral("Debian's package, which hands over the system's root certificates.")},
        {QStringLiteral("Brotli"), QStringLiteral("Compression"), QStringLiteral("MIT"),
         QStringLiteral("https://github.com/google/brotli"),
         QStringLiteral("engine/site/brotli-*.dist-info/licenses/LICENSE"), std::nullopt},
        {QStringLiteral("charset-normalizer"), QStringLiteral("Text encodings"),
         QStringLiteral("MIT"), QStringLiteral("https://github.com/jawah/charset_normalizer"),
         QStringLiteral("engine/site/charset_normalizer-*.dist-info/licenses/LICENSE"),
         std::nullopt},
        {QStringLiteral("idna"), QStringLiteral("Domain names"), QStringLiteral("BSD 3-clause"),
         QStringLiteral("https://github.com/kjd/idna"),
         QStringLiteral("engine/site/idna-*.dist-info/licenses/LICENSE.md"), std::nullopt},
        // The engine's own dependencies in Debian's yt-dlp.
        {QStringLiteral("Mutagen"), QStringLiteral("Writes metadata into downloaded files"),
         QStringLiteral("GPL v2 or later"), QStringLiteral("https://github.com/quodlibet/mutagen"),
         QStringLiteral("engine/site/mutagen-*.dist-info/licenses/COPYING"), std::nullopt},
        {QStringLiteral("PyCryptodome"), QStringLiteral("Decrypts encrypted streams"),
         QStringLiteral("BSD 2-clause \u00b7 public domain"),
         QStringLiteral("https://github.com/Legrandin/pycryptodome"),
         QStringLiteral("engine/site/pycryptodome-*.dist-info/licenses/LICENSE.rst"), std::nullopt},
        {QStringLiteral("websockets"), QStringLiteral("Live streams that use WebSockets"),
         QStringLiteral("BSD 3-clause"), QStringLiteral("https://github.com/python-websockets/websockets"),
         QStringLiteral("engine/site/websockets-*.dist-info/licenses/LICENSE"), std::nullopt},
        {QStringLiteral("SponsorBlock"), QStringLiteral("Sponsor and intro segments"),
         QStringLiteral("Data: CC BY-NC-SA 4.0"), QStringLiteral("https://sponsor.ajay.app"),
         std::nullopt, QStringLiteral("Uses SponsorBlock data from sponsor.ajay.app.")},
    };
    return table;
}

// Trimming drops the file's final line break, which would otherwise add an empty line to the
// label. A file of blanks alone gives an empty string, not an empty optional.
std::optional<QString> ffmpegSource() {
    const QString resources = Places::bundleResources();
    if (resources.isEmpty())
        return std::nullopt;
    const auto text = readText(resources + QStringLiteral("/Licenses/TrelixService-SOURCE.txt"));
    if (!text)
        return std::nullopt;
    return text->trimmed();
}

std::optional<QString> text(const QString& file) {
    return text(file, Places::bundleResources());
}

// Walks the path one component at a time, because a star can only be looked up once the folder
// before it is known. For "engine/site/idna-*.dist-info/licenses/LICENSE.md" it appends "engine"
// and "site", searches that folder for the third component, appends the real name found, say
// "idna-1.0.dist-info", then adds the last two and reads the file.
std::optional<QString> text(const QString& file, const QString& resources) {
    if (resources.isEmpty() || !QFileInfo(resources).isDir())
        return std::nullopt;
    QString path = resources;
    // Empty parts are skipped, so a leading or doubled slash changes nothing. An empty file leaves
    // path at the resource folder itself, which readText turns down.
    for (const QString& component : file.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!component.contains(QLatin1Char('*'))) {
            path += QLatin1Char('/') + component;
            continue;
        }
        // Plain components are appended unchecked; a missing one shows up here, when its folder
        // cannot be listed, or in readText at the end.
        const std::optional<QString> match = firstMatch(path, component);
        if (!match)
            return std::nullopt;
        path += QLatin1Char('/') + *match;
    }
    return readText(path);
}

} // namespace orvane::Attributions
