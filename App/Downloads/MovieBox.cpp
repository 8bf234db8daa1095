/*
 * Finds the "moov" box of an MP4 file by hopping from box header to box header, loads that box
 * alone and answers questions from the bytes in memory. Boxes are handed round as offset ranges
 * into those bytes, so a Box has meaning only together with the MovieBox that produced it. A
 * caller starts with tracks() and passes a track to handler(), mediaSeconds() or sampleCount(),
 * which descend a fixed path and test the payload's length before reading it.
 */
#include "Downloads/MovieBox.h"

#include <QFile>
#include <array>

namespace orvane {
namespace {

// The movie box of a file this large is never read whole.
constexpr std::uint64_t mostMovieBytes = 64ull * 1024 * 1024;

// The cast to unsigned char matters: where char is signed, a byte of 0x80 or more would spread
// ones over the higher bits. The bytes 00 00 01 0C give 268.
std::uint64_t bigEndian(const char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

std::optional<MovieBox> MovieBox::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto end = static_cast<std::uint64_t>(file.size());
    std::uint64_t offset = 0;
    // The unsigned difference can't wrap, because each size is held to end - offset before it is
    // added. Fewer than 8 bytes left can't hold a header and end the walk.
    while (end - offset >= 8) {
        std::array<char, 16> header{};
        if (!file.seek(static_cast<qint64>(offset)))
            return std::nullopt;
        // Asks for 16 bytes to have a 64-bit size at hand, but 8 will do: a last box may be
        // nothing but its short header.
        const qint64 got = file.read(header.data(), header.size());
        if (got < 8)
            return std::nullopt;
        std::uint64_t size = bigEndian(header.data(), 4);
        // Size 1 means that the real size follows the type as 64 bits; size 0 means that the box
        // runs to the end of the file.
        if (size == 1) {
            if (got < 16)
                return std::nullopt;
            size = bigEndian(header.data() + 8, 8);
        } else if (size == 0) {
            size = end - offset;
        }
        if (size < 8 || size > end - offset)
            return std::nullopt;
        // Seeks back, as reading the header moved the position. The header is kept in the bytes,
        // which is why tracks() looks for "moov" as the first child of whole().
        if (QByteArray(header.data() + 4, 4) == "moov") {
            if (size > mostMovieBytes || !file.seek(static_cast<qint64>(offset)))
                return std::nullopt;
            QByteArray box = file.read(static_cast<qint64>(size));
            if (static_cast<std::uint64_t>(box.size()) != size)
                return std::nullopt;
            return MovieBox(std::move(box));
        }
        offset += size;
    }
    return std::nullopt;
}

std::uint64_t MovieBox::number(std::uint64_t offset, int count) const {
    return bigEndian(data_.constData() + offset, count);
}

MovieBox::Box MovieBox::whole() const {
    return {QByteArray(), 0, static_cast<std::uint64_t>(data_.size())};
}

// Sizes count from the start of the header: a child at offset 8 with size 108 and an 8-byte header
// gets payload 16 and end 116.
std::vector<MovieBox::Box> MovieBox::children(const Box& parent) const {
    std::vector<Box> boxes;
    const std::uint64_t end = parent.end;
    std::uint64_t offset = parent.payload;
    while (end - offset >= 8) {
        const char* at = data_.constData() + offset;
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
        // Compared with the header's own length, so that payload never lies beyond end and the
        // callers' end - payload can't wrap.
        if (size < header || size > end - offset)
            break;
        boxes.push_back({QByteArray(at + 4, 4), offset + header, offset + size});
        offset += size;
    }
    return boxes;
}

std::optional<MovieBox::Box> MovieBox::child(const Box& parent, const char* type) const {
    for (const Box& box : children(parent))
        if (box.type == type)
            return box;
    return std::nullopt;
}

// parent is a copy that moves one level down with each type; an empty path gives parent back.
std::optional<MovieBox::Box> MovieBox::descend(Box parent,
                                               std::initializer_list<const char*> path) const {
    for (const char* type : path) {
        const std::optional<Box> next = child(parent, type);
        if (!next)
            return std::nullopt;
        parent = *next;
    }
    return parent;
}

std::vector<MovieBox::Box> MovieBox::tracks() const {
    std::vector<Box> found;
    const std::vector<Box> top = children(whole());
    if (top.empty() || top.front().type != "moov")
        return found;
    for (const Box& box : children(top.front()))
        if (box.type == "trak")
            found.push_back(box);
    return found;
}

QByteArray MovieBox::handler(const Box& track) const {
    // hdlr: version and flags, pre_defined, then the handler type.
    const std::optional<Box> box = descend(track, {"mdia", "hdlr"});
    if (!box || box->end - box->payload < 12)
        return QByteArray();
    return data_.mid(static_cast<qsizetype>(box->payload + 8), 4);
}

std::optional<double> MovieBox::mediaSeconds(const Box& track) const {
    // mdhd: version and flags; creation and modification times, the time
    // scale and the duration, 32-bit in version 0 and 64-bit (but for the
    // scale) in version 1.
    const std::optional<Box> box = descend(track, {"mdia", "mdhd"});
    if (!box || box->end - box->payload < 4)
        return std::nullopt;
    const bool wide = static_cast<unsigned char>(data_[static_cast<qsizetype>(box->payload)]) == 1;
    // The fields before the scale take 4 + 4 + 4 = 12 bytes in version 0 and 4 + 8 + 8 = 20 in
    // version 1.
    const std::uint64_t scaleAt = box->payload + (wide ? 20 : 12);
    const int durationBytes = wide ? 8 : 4;
    if (scaleAt + 4 + static_cast<std::uint64_t>(durationBytes) > box->end)
        return std::nullopt;
    const std::uint64_t scale = number(scaleAt, 4);
    const std::uint64_t duration = number(scaleAt + 4, durationBytes);
    // All ones means "unknown" in both versions.
    const bool unknown = wide ? duration == ~0ull : duration == 0xFFFFFFFFull;
    if (scale == 0 || unknown)
        return std::nullopt;
    // A duration of 900000 at a scale of 90000 gives 10 seconds.
    return static_cast<double>(duration) / static_cast<double>(scale);
}

std::uint64_t MovieBox::sampleCount(const Box& track) const {
    // stsz and stz2 both end their fixed part with the sample count:
    // version and flags, a size (or reserved and field size), the count.
    for (const char* type : {"stsz", "stz2"}) {
        const std::optional<Box> box = descend(track, {"mdia", "minf", "stbl", type});
        if (box && box->end - box->payload >= 12)
            return number(box->payload + 8, 4);
    }
    return 0;
}

} // namespace orvane
