#include "Downloads/VideoCodec.h"

#include <QByteArray>
#include <QFile>
#include <array>
#include <cstdlib>

namespace orvane {
namespace {

// The movie box of a file this large is never read whole.
constexpr std::uint64_t mostMovieBytes = 64ull * 1024 * 1024;

std::uint64_t bigEndian(const char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// One box inside a buffer: where its payload lies.
struct Box {
    QByteArray type;
    std::uint64_t payload = 0; // offset of the payload in the buffer
    std::uint64_t end = 0;     // offset just past the box
};

// The boxes between begin and end of data, in order; stops at the first
// box that does not fit.
std::vector<Box> children(const QByteArray& data, std::uint64_t begin, std::uint64_t end) {
    std::vector<Box> boxes;
    std::uint64_t offset = begin;
    while (end - offset >= 8) {
        const char* at = data.constData() + offset;
        std::uint64_t size = bigEndian(at, 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (end - offset < 16)
                break;
            size = bigEndian(at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - offset;
        }
        if (size < header || size > end - offset)
            break;
        boxes.push_back({QByteArray(at + 4, 4), offset + header, offset + size});
        offset += size;
    }
    return boxes;
}

std::optional<Box> child(const QByteArray& data, const Box& parent, const char* type) {
    for (const Box& box : children(data, parent.payload, parent.end))
        if (box.type == type)
            return box;
    return std::nullopt;
}

// A path of nested boxes below parent.
std::optional<Box> descend(const QByteArray& data, Box parent,
                           std::initializer_list<const char*> path) {
    for (const char* type : path) {
        const std::optional<Box> next = child(data, parent, type);
        if (!next)
            return std::nullopt;
        parent = *next;
    }
    return parent;
}

// The movie box's bytes, found by a walk over the top-level boxes.
std::optional<QByteArray> movieBox(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto end = static_cast<std::uint64_t>(file.size());
    std::uint64_t offset = 0;
    while (end - offset >= 8) {
        std::array<char, 16> header{};
        if (!file.seek(static_cast<qint64>(offset)))
            return std::nullopt;
        const qint64 got = file.read(header.data(), header.size());
        if (got < 8)
            return std::nullopt;
        std::uint64_t size = bigEndian(header.data(), 4);
        if (size == 1) {
            if (got < 16)
                return std::nullopt;
            size = bigEndian(header.data() + 8, 8);
        } else if (size == 0) {
            size = end - offset;
        }
        if (size < 8 || size > end - offset)
            return std::nullopt;
        if (QByteArray(header.data() + 4, 4) == "moov") {
            if (size > mostMovieBytes || !file.seek(static_cast<qint64>(offset)))
                return std::nullopt;
            QByteArray box = file.read(static_cast<qint64>(size));
            if (static_cast<std::uint64_t>(box.size()) != size)
                return std::nullopt;
            return box;
        }
        offset += size;
    }
    return std::nullopt;
}

bool isVideoTrack(const QByteArray& data, const Box& track) {
    // hdlr: version and flags, pre_defined, then the handler type.
    const std::optional<Box> handler = descend(data, track, {"mdia", "hdlr"});
    return handler && handler->end - handler->payload >= 12 &&
           data.mid(static_cast<qsizetype>(handler->payload + 8), 4) == "vide";
}

std::optional<QString> sampleEntryCode(const QByteArray& data, const Box& track) {
    // stsd: version and flags, entry count, then the first entry's size and type.
    const std::optional<Box> descriptions = descend(data, track, {"mdia", "minf", "stbl", "stsd"});
    if (!descriptions || descriptions->end - descriptions->payload < 16 ||
        bigEndian(data.constData() + descriptions->payload + 4, 4) == 0)
        return std::nullopt;
    const QByteArray code = data.mid(static_cast<qsizetype>(descriptions->payload + 12), 4);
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

std::optional<std::int64_t> trackHeight(const QByteArray& data, const Box& track) {
    const std::optional<Box> header = child(data, track, "tkhd");
    if (!header || header->end - header->payload < 4)
        return std::nullopt;
    // The height closes the header: 16.16 fixed point after the matrix.
    const int version = static_cast<unsigned char>(data[static_cast<qsizetype>(header->payload)]);
    const std::uint64_t at = header->payload + (version == 1 ? 92 : 80);
    if (at + 4 > header->end)
        return std::nullopt;
    const auto fixed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(data.constData() + at, 4)));
    return std::llabs(static_cast<long long>(fixed)) / 65536;
}

} // namespace

std::optional<VideoCodec> VideoCodec::read(const QString& path) {
    const std::optional<QByteArray> movie = movieBox(path);
    if (!movie)
        return std::nullopt;
    const std::vector<Box> top = children(*movie, 0, static_cast<std::uint64_t>(movie->size()));
    if (top.empty())
        return std::nullopt;
    for (const Box& track : children(*movie, top.front().payload, top.front().end)) {
        if (track.type != "trak" || !isVideoTrack(*movie, track))
            continue;
        const std::optional<QString> code = sampleEntryCode(*movie, track);
        if (!code)
            return std::nullopt;
        return VideoCodec{*code, trackHeight(*movie, track)};
    }
    return std::nullopt;
}

} // namespace orvane
