/*
 * Reads the codec and height of an MP4's first video track from its box tree. The file is opened
 * once, the first "vide" track is picked, and two helpers read its sample table and its header. A
 * missing code means no result at all, while a missing height still leaves a usable one.
 */
#include "Downloads/VideoCodec.h"

#include "Downloads/MovieBox.h"

#include <cstdlib>

namespace orvane {
namespace {

using Box = MovieBox::Box;

std::optional<QString> sampleEntryCode(const MovieBox& movie, const Box& track) {
    // stsd: version and flags, entry count, then the first entry's size and type.
    const std::optional<Box> descriptions = movie.descend(track, {"mdia", "minf", "stbl", "stsd"});
    // Sixteen bytes reach just to the end of the first entry's type, so the reads at 4 and 12 stay
    // inside the box.
    if (!descriptions || descriptions->end - descriptions->payload < 16 ||
        movie.number(descriptions->payload + 4, 4) == 0)
        return std::nullopt;
    const QByteArray code = movie.data().mid(static_cast<qsizetype>(descriptions->payload + 12), 4);
    for (const char byte : code)
        if (static_cast<unsigned char>(byte) > 0x7f)
            return QStringLiteral("?");
    QString text = QString::fromLatin1(code);
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

std::optional<std::int64_t> trackHeight(const MovieBox& movie, const Box& track) {
    const std::optional<Box> header = movie.child(track, "tkhd");
    if (!header || header->end - header->payload < 4)
        return std::nullopt;
    // The height closes the header: 16.16 fixed point after the matrix.
    const int version =
        static_cast<unsigned char>(movie.data()[static_cast<qsizetype>(header->payload)]);
    // Version 1 stores two times and the duration in 8 bytes instead of 4, which moves the height
    // 12 bytes on.
    const std::uint64_t at = header->payload + (version == 1 ? 92 : 80);
    if (at + 4 > header->end)
        return std::nullopt;
    const auto fixed = static_cast<std::int32_t>(static_cast<std::uint32_t>(movie.number(at, 4)));
    // The fraction is dropped: 0x04380000 is 70778880, and divided by 65536 gives 1080. Widening
    // first keeps the absolute value of the lowest 32-bit number in range.
    return std::llabs(static_cast<long long>(fixed)) / 65536;
}

} // namespace

std::optional<VideoCodec> VideoCodec::read(const QString& path) {
    const std::optional<MovieBox> movie = MovieBox::read(path);
    if (!movie)
        return std::nullopt;
    for (const Box& track : movie->tracks()) {
        if (movie->handler(track) != "vide")
            continue;
        const std::optional<QString> code = sampleEntryCode(*movie, track);
        // The first video track decides: later ones are not tried.
        if (!code)
            return std::nullopt;
        return VideoCodec{*code, trackHeight(*movie, track)};
    }
    return std::nullopt;
}

} // namespace orvane
