// Turns a conversion, a probe, a raw request or a raw video decode into one
// request for the service: the argument list, in which every local file is
// an open handle behind a file token, and the handles themselves.
//
// Internal to the client library; callers go through FFmpeg.
#pragma once

#include "Linkwell/FileHandle.h"
#include "Trelix/Conversion.h"
#include "Trelix/LoudnessMeasurement.h"
#include "Trelix/ProbeOptions.h"
#include "TrelixServiceFramework/FFmpegRequest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

struct RawVideoDecodeOptions;

class RequestBuilder {
public:
    // The choices of one ffmpeg run of a conversion.
    struct Pass {
        // Written as "-pass:" for video settings marked two-pass.
        std::optional<std::int64_t> number;
        // A scratch token, written after "-passlogfile" for every output.
        std::optional<std::string> logToken;
        // Outputs go to the null muxer and /dev/null.
        bool discardsOutput = false;
        // Log at info level and have loudnorm print its measurement as JSON.
        bool measuresLoudness = false;
        // Measured values for the loudness filter.
        std::optional<LoudnessMeasurement> loudness;
    };

    // One built request. Handle i is the file of token i; the handles close
    // when the last copy of them goes.
    struct Built {
        FFmpegRequest request;
        std::vector<std::string> tokens;
        std::vector<linkwell::FileHandle> handles;
        // Output files this build created (removed again if the job fails
        // and leaves them empty).
        std::vector<std::filesystem::path> placeholders;
    };

    struct Graph {
        std::optional<std::string> text;
        // Replace the first output's own maps when not empty.
        std::vector<StreamMap> maps;
    };

    struct Decode {
        Built built;
        // The reading end of the frame pipe.
        linkwell::FileHandle reader;
    };

    // The "-ffmpeg" request of one run of a conversion. Existing outputs are
    // truncated only once the whole list is built; a failing build leaves
    // them as they were and removes the outputs it created.
    static Built request(const Conversion& conversion, const Pass& pass);
    // The single default pass.
    static Built request(const Conversion& conversion);
    // The muxer name of an output: its container's, else by file extension.
    static std::string container(const Output& output);
    // The conversion's own graph, or the loudness graph of its one output.
    static Graph filterGraph(const Conversion& conversion, const Pass& pass);

    // "-ffprobe" with the options' switches and the file behind a token.
    static Built probeRequest(const std::filesystem::path& file, const ProbeOptions& options);
    // The caller's own request word and arguments; every argument equal to a
    // path of reading or writing becomes that file's token.
    static Built raw(std::string verb, const std::vector<std::string>& arguments,
                     const std::vector<std::filesystem::path>& reading,
                     const std::vector<std::filesystem::path>& writing);
    // rgb24 frames of one stream written to a pipe whose writing end travels
    // with the request.
    static Decode rawVideoDecode(const std::filesystem::path& source,
                                 const RawVideoDecodeOptions& options);

private:
    RequestBuilder() = default;

    std::string tokenForReading(const std::filesystem::path& file);
    std::string tokenForWriting(const std::filesystem::path& file);
    std::string registerHandle(linkwell::FileHandle handle);
    void discardPlaceholders();
    // An output that is an input under another name would be truncated
    // before ffmpeg reads it.
    void refuseOverwritingInputs() const;
    void truncateOutputs() const;
    Built finish(std::string verb);

    void appendInput(const Input& input);
    void appendOutput(const Output& output, const std::string& muxer, const Pass& pass,
                      const std::vector<StreamMap>& maps);

    struct Opened {
        linkwell::FileHandle handle;
        std::filesystem::path path;
    };

    std::vector<std::string> arguments_;
    std::vector<std::string> tokens_;
    std::vector<linkwell::FileHandle> handles_;
    std::vector<std::filesystem::path> placeholders_;
    std::vector<Opened> readHandles_;
    std::vector<Opened> writeHandles_;
};

} // namespace trelix
