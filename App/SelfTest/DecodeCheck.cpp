/*
 * Measures whether a media file really decodes, by letting ffmpeg write its first pictures and
 * sound to two scratch files and then reading those. The probe decides which streams exist and so
 * which outputs are asked for; countFrames and measure turn the outputs into numbers, and the
 * job's outcome supplies the status. The scratch files live until decodeNow returns, which is
 * after they have been read. decodes is the same work moved to a worker thread.
 */
#include "SelfTest/DecodeCheck.h"

#include "Platform/Async/Worker.h"
#include "Platform/Places/Places.h"
#include "Trelix/FFmpeg.h"
#include "Trelix/FFmpegError.h"
#include "Trelix/Job.h"
#include "Trelix/MediaInfo.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace orvane::SelfTest {
namespace {

// A scratch file of the private temporary folder, removed when it goes.
class ScratchFile {
public:
    // The file is created here, empty, to reserve its name, so whatever writes to it later must be
    // willing to overwrite.
    explicit ScratchFile(const QString& suffix)
        : path_(Places::createUniqueFile(Places::temporary(), QStringLiteral("decode-"), suffix)
                    .path) {}
    ~ScratchFile() { QFile::remove(path_); }
    // A copy would remove the same file a second time, possibly while the other object still needs
    // it.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const QString& path() const { return path_; }
    std::string native() const { return path_.toStdString(); }

private:
    QString path_;
};

// framecrc writes one line per decoded picture after its "#" header lines.
int countFrames(const QString& listing) {
    QFile file(listing);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int frames = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            ++frames;
    }
    return frames;
}

struct Level {
    double sum = 0;
    qint64 samples = 0;
};

// Reads the samples in blocks, so no memory outside the file's data is read
// and a long stream is never held whole.
Level measure(const QString& samplesFile) {
    // A file that can't be opened gives zero samples, which the caller reads as no sound rather
    // than as an error.
    Level level;
    QFile file(samplesFile);
    if (!file.open(QIODevice::ReadOnly))
        return level;
    constexpr qint64 blockSamples = 1 << 16;
    std::vector<float> block(blockSamples);
    for (;;) {
        // One read asks for at most 65536 floats, 262144 bytes. Zero means the end and a negative
        // value an error; both end the loop with what was summed so far.
        const qint64 read = file.read(reinterpret_cast<char*>(block.data()),
                                      blockSamples * static_cast<qint64>(sizeof(float)));
        if (read <= 0)
            break;
        const qint64 n = read / static_cast<qint64>(sizeof(float));
        for (qint64 i = 0; i < n; ++i) {
            const float square =
                block[static_cast<std::size_t>(i)] * block[static_cast<std::size_t>(i)];
            level.sum += static_cast<double>(square);
        }
        level.samples += n;
        // A partial sample at the very end is dropped, as the byte count ÷ 4 says.
        if (read % static_cast<qint64>(sizeof(float)) != 0)
            break;
    }
    return level;
}

// A negative length becomes "0.000" and 20 becomes "20.000"; QString::number writes a decimal
// point in every locale, as ffmpeg expects.
std::string secondsText(double seconds) {
    return QString::number(std::max(seconds, 0.0), 'f', 3).toStdString();
}

} // namespace

DecodeResult decodeNow(const std::shared_ptr<trelix::FFmpeg>& ffmpeg, const QString& file,
                       double seconds) {
    std::optional<trelix::MediaInfo> info;
    if (QFileInfo(file).isFile()) {
        try {
            info = ffmpeg->probe(file.toStdString());
        } catch (const std::exception&) {
        }
    }
    // A path that is not a regular file and a probe that throws end alike here; a file that opens
    // but has neither picture nor sound is told apart below.
    if (!info)
        return DecodeResult{0, 0, QStringLiteral("no reader")};
    const bool hasVideo = !info->videoStreams().empty();
    const bool hasAudio = !info->audioStreams().empty();
    if (!hasVideo && !hasAudio)
        return DecodeResult{0, 0, QStringLiteral("can't read")};

    const ScratchFile pictures(QStringLiteral(".crc"));
    const ScratchFile samples(QStringLiteral(".f32"));
    std::vector<std::string> arguments{"-i", file.toStdString()};
    std::vector<std::filesystem::path> writing;
    if (hasVideo) {
        // ffmpeg applies options to the output file that follows them, so each output repeats its
        // own -map and -t. The -y is needed because the scratch file exists already, and framecrc
        // makes ffmpeg decode the pictures without storing them.
        arguments.insert(arguments.end(), {"-map", "0:v:0", "-t", secondsText(seconds), "-f",
                                           "framecrc", "-y", pictures.native()});
        writing.emplace_back(pictures.native());
    }
    if (hasAudio) {
        arguments.insert(arguments.end(), {"-map", "0:a:0", "-t", secondsText(seconds), "-c:a",
                                           "pcm_f32le", "-f", "f32le", "-y", samples.native()});
        writing.emplace_back(samples.native());
    }
    // The input and the outputs are also named to the job in separate lists, so an output added to
    // the arguments has to be added to writing too.
    const std::shared_ptr<trelix::Job> job =
        ffmpeg->run("-ffmpeg", arguments, {file.toStdString()}, writing);
    const trelix::JobOutcome outcome = job->outcome();

    DecodeResult result;
    result.frames = hasVideo ? countFrames(pictures.path()) : 0;
    const Level level = hasAudio ? measure(samples.path()) : Level{};
    // Samples 0.5 and -0.5 give a sum of 0.5, a mean of 0.25 and an rms of 0.5. Without samples
    // the division is skipped and rms stays 0.
    if (level.samples >= 1)
        result.rms = static_cast<float>(std::sqrt(level.sum / static_cast<double>(level.samples)));
    if (outcome.succeeded()) {
        result.status = QStringLiteral("ok");
        return result;
    }
    const QString description =
        QString::fromStdString(outcome.error()->errorDescription()).trimmed();
    // A failed job that still left a picture or a sample counts as started: its numbers are kept
    // beside the error. With nothing decoded only the error is returned.
    const bool started = result.frames > 0 || level.samples > 0;
    if (!started)
        return DecodeResult{0, 0,
                            description.isEmpty() ? QStringLiteral("can't read") : description};
    result.status = description.isEmpty() ? QStringLiteral("failed") : description;
    return result;
}

QCoro::Task<DecodeResult> decodes(std::shared_ptr<trelix::FFmpeg> ffmpeg, QString file,
                                  double seconds) {
    // Named, not a temporary of the co_await expression (g++ 12).
    auto decoding =
        runOnWorker([ffmpeg, file, seconds] { return decodeNow(ffmpeg, file, seconds); });
    DecodeResult result = co_await std::move(decoding);
    co_return result;
}

} // namespace orvane::SelfTest
