// The self-test's media decode check: how many pictures the first video
// stream gives and how loud the first audio stream is over the first seconds
// of a file, decoded by ffmpeg through the transcoding client.
#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace trelix {
class FFmpeg;
}

namespace orvane {

struct DecodeResult {
    int frames = 0; // decoded pictures of the first video stream
    float rms = 0;  // root mean square of the first audio stream's samples; 0 without any
    QString status; // "ok", "no reader", "can't read", "failed" or the job's error
    bool operator==(const DecodeResult&) const = default;
};

namespace SelfTest {

// Decodes the first `seconds` of the file (to its end when shorter). The
// audio is decoded to interleaved 32-bit float samples at the stream's own
// rate and channels; each sample is squared in float and summed in double.
// Never fails: a file that cannot be opened as media gives "no reader"; a
// decode that cannot start gives the job's error, else "can't read"; one that
// stops part way its error, else "failed", with what was counted until then.
// The decoding runs on a worker; its scratch files live in the private
// temporary folder and are removed.
QCoro::Task<DecodeResult> decodes(std::shared_ptr<trelix::FFmpeg> ffmpeg, QString file,
                                  double seconds);
// The same, blocking the calling thread.
DecodeResult decodeNow(const std::shared_ptr<trelix::FFmpeg>& ffmpeg, const QString& file,
                       double seconds);

} // namespace SelfTest
} // namespace orvane
