/*
 * Decodes the start of given media files one after another and prints a line for each in the order
 * given. Each path goes through the decoder and the intactness test of Downloads, and probeLine
 * joins both results into text. Nothing is judged here: a file that fails still gets its line,
 * with the status the decoder returned.
 */
#include "SelfTest/ProbeMode.h"

#include "Downloads/Downloads.h"
#include "SelfTest/CheckReporter.h"

#include <QFileInfo>
#include <array>
#include <charconv>

namespace orvane::SelfTest {

// A path that itself contains a colon cannot be passed, as it would be split in two.
QStringList probePaths(const QString& value) {
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString levelText(float level) {
    // The shortest form of a float needs at most about 15 characters, as in -1.17549435e-38, so 32
    // leave ample room.
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), level);
    if (error != std::errc())
        return QStringLiteral("nan");
    QString text = QString::fromLatin1(buffer.data(), int(end - buffer.data()));
    // to_chars writes a whole number without a fraction ("0"); the level is a
    // floating-point value and reads as one.
    const bool plainDigits = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
                             !text.contains(QLatin1Char('n')); // inf, nan
    if (plainDigits)
        text += QStringLiteral(".0");
    return text;
}

// The arguments are filled in by a single arg call, which does not search inserted text for
// markers, so a file name containing %2 is printed unchanged.
QString probeLine(const QString& path, bool intact, const DecodeResult& decoded) {
    return QStringLiteral("SELFTEST probe %1: intact %2 \u00b7 %3 frames \u00b7 level %4 \u00b7 %5")
        .arg(QFileInfo(path).fileName(), intact ? QStringLiteral("true") : QStringLiteral("false"),
             QString::number(decoded.frames), levelText(decoded.rms), decoded.status);
}

// Paths and decoder are taken by value because the coroutine outlives the call expression; out
// must stay open until it has finished.
QCoro::Task<> probe(QStringList paths, std::shared_ptr<trelix::FFmpeg> ffmpeg, std::FILE* out) {
    const CheckReporter printer(out);
    for (const QString& path : paths) {
        auto decoding = decodes(ffmpeg, path, 20);
        const DecodeResult decoded = co_await std::move(decoding);
        printer.print(probeLine(path, Downloads::isIntact(path), decoded));
    }
}

} // namespace orvane::SelfTest
