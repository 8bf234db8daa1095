// The movie box ("moov") of an MP4 file, read whole (it is bounded in size)
// and walked without decoding anything: the tracks it lists, their handler,
// timing and sample count. What the codec reader and the check of a
// finished remux read of a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace orvane {

class MovieBox {
public:
    // One box inside the movie box's bytes: where its payload lies.
    struct Box {
        QByteArray type;
        std::uint64_t payload = 0; // offset of the payload
        std::uint64_t end = 0;     // offset just past the box
    };

    // The file's movie box, found by a walk over its top-level boxes; none
    // for a file that is no box sequence, has none, or one beyond the bound.
    static std::optional<MovieBox> read(const QString& path);

    // The boxes inside parent, in order, up to the first that does not fit.
    std::vector<Box> children(const Box& parent) const;
    std::optional<Box> child(const Box& parent, const char* type) const;
    // A path of nested boxes below parent.
    std::optional<Box> descend(Box parent, std::initializer_list<const char*> path) const;
    // The "trak" boxes, in order.
    std::vector<Box> tracks() const;

    // The track's handler type ("vide", "soun", …); empty when unreadable.
    QByteArray handler(const Box& track) const;
    // The track's media duration in seconds (its media header's duration
    // over its time scale); none when the header is missing or unreadable.
    std::optional<double> mediaSeconds(const Box& track) const;
    // How many samples the track's sample table lists; 0 when unreadable.
    std::uint64_t sampleCount(const Box& track) const;

    // count bytes at offset as a big-endian number; the caller checks that
    // they lie inside the data.
    std::uint64_t number(std::uint64_t offset, int count) const;
    const QByteArray& data() const { return data_; }

private:
    explicit MovieBox(QByteArray data) : data_(std::move(data)) {}
    Box whole() const;

    QByteArray data_;
};

} // namespace orvane
