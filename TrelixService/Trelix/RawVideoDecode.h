// A video stream decoded to packed 24-bit RGB frames that the caller reads
// from a pipe: each frame width × height × 3 bytes (rows top to bottom,
// pixels left to right), with no header, separator or trailer.
#pragma once

#include "Linkwell/FileHandle.h"
#include "Trelix/FrameSize.h"
#include "Trelix/Job.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace trelix {

struct RawVideoDecodeOptions {
    // The stream's index over all streams of the source (a probe's index).
    std::int64_t streamIndex = 0;
    FrameSize frameSize;
    double frameRate = 0;

    // Width × height × 3; nothing when the options are out of range (a
    // negative index, a size or rate not above 0, a frame that does not fit
    // the 64-bit range).
    std::optional<std::int64_t> bytesPerFrame() const;
};

class RawVideoDecode {
public:
    RawVideoDecode(RawVideoDecodeOptions options, linkwell::FileHandle reader,
                   std::shared_ptr<Job> job)
        : options_(options), reader_(std::move(reader)), job_(std::move(job)) {}
    RawVideoDecode(const RawVideoDecode&) = delete;
    RawVideoDecode& operator=(const RawVideoDecode&) = delete;

    const RawVideoDecodeOptions& options() const { return options_; }
    // The pipe's reading end; it reaches its end once the task has written
    // its last frame.
    const linkwell::FileHandle& reader() const { return reader_; }
    const std::shared_ptr<Job>& job() const { return job_; }

    // Reads the next whole frame into frame (resized to bytesPerFrame);
    // false at the end of the frames, or when they end in a partial frame.
    bool readFrame(std::vector<std::uint8_t>& frame);

    // Only the first call has an effect.
    void cancel() { job_->cancel(); }
    // Waits for the job; throws its FFmpegError (cancelled after cancel()).
    void wait(std::stop_token stop = {}) { job_->value(std::move(stop)); }

private:
    RawVideoDecodeOptions options_;
    linkwell::FileHandle reader_;
    std::shared_ptr<Job> job_;
};

} // namespace trelix
