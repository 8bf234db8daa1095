// The pictures the timeline shows under the pointer: a frame decoded from a
// downloaded file (through the transcoding service's ffmpeg), or a tile cut
// out of the site's storyboard sprite sheets. Sheets are decoded once, kept
// in a bounded cache, and fetched once however many tiles wait for them.
//
// Main thread only; decoding and fetching run on workers.
#pragma once

#include "Models/Storyboard.h"

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace trelix {
class FFmpeg;
}

namespace orvane {

class PreviewImages : public QObject {
    Q_OBJECT
public:
    // Gives the transcoding client frames are decoded through; asked on every
    // frame request, so the application can hand over its download manager's.
    using Transcoder = std::function<std::shared_ptr<trelix::FFmpeg>()>;

    static constexpr int sheetLimit = 120;
    static constexpr int frameWidth = 320;
    static constexpr int frameHeight = 180;
    // A sheet is a few hundred kilobytes; anything far larger is not one.
    static constexpr qint64 sheetBodyLimit = 8LL * 1024 * 1024;
    static constexpr qint64 sheetPixelLimit = 32LL * 1024 * 1024;

    // The application's instance, decoding through a transcoding client of
    // its own until setTranscoder() names the application's.
    static PreviewImages& shared();

    explicit PreviewImages(Transcoder transcoder, QObject* parent = nullptr);
    ~PreviewImages() override;

    void setTranscoder(Transcoder transcoder) { transcoder_ = std::move(transcoder); }

    // The frame of the file at (or within 3 s of) seconds, scaled down to fit
    // 320 × 180 with its aspect kept and upright; none on any failure.
    QCoro::Task<std::optional<QImage>> frame(QString file, double seconds);
    // The storyboard tile for seconds; none when the storyboard has nothing
    // to show or its sheet cannot be had.
    QCoro::Task<std::optional<QImage>> tile(Storyboard storyboard, double seconds);

    // The files a frame generator was set up for (one per file, kept).
    int generatorCount() const { return static_cast<int>(generators_.size()); }

private:
    struct FrameGenerator;
    struct SheetFetch;

    QCoro::Task<std::optional<QImage>> sheet(QString url);
    const FrameGenerator& generator(const QString& file);

    Transcoder transcoder_;
    QCache<QString, QImage> sheets_{sheetLimit};
    QHash<QString, std::shared_ptr<SheetFetch>> inFlight_;
    std::map<QString, std::unique_ptr<FrameGenerator>> generators_;
};

} // namespace orvane
