/*
 * Turns conversions, probes, free argument lists and raw video decodes into requests for ffmpeg or
 * ffprobe. Each file opened here is registered under a random token; the token goes into the
 * arguments and the handle into a parallel list. Output files are opened without truncation,
 * compared with the inputs and only then emptied, so an output that is also an input is refused
 * before its contents are lost. Files created along the way are remembered as placeholders and
 * removed if building fails; otherwise they are handed over with the finished request.
 */
#include "Trelix/RequestBuilder.h"

#include "Linkwell/UniqueFd.h"
#include "Trelix/DecimalText.h"
#include "Trelix/FFmpegError.h"
#include "Trelix/RawVideoDecode.h"
#include "Trelix/RemoteInput.h"
#include "Trelix/StreamArguments.h"
#include "TrelixServiceFramework/UUID.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace trelix {
namespace {

namespace fs = std::filesystem;
using linkwell::FileHandle;
using linkwell::UniqueFd;

// The extension in lower case without its dot: "Clip.MP4" gives "mp4", a name without an extension
// gives an empty string.
std::string loweredExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A directory entry at the path, a dangling link included.
bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool allowsFastStart(const Output& output, const std::string& muxer) {
    if (!output.container)
        return muxer == "mp4" || muxer == "mov" || muxer == "ipod";
    switch (output.container->kind()) {
    case Container::mp4:
    case Container::mov:
    case Container::m4a:
        return true;
    case Container::custom:
        return muxer == "mp4" || muxer == "mov" || muxer == "ipod";
    default:
        return false;
    }
}

// ffmpeg applies these options to the next file named, so the same pair limits the input when
// placed before -i and the output when placed among the output options.
void appendTimeRange(std::vector<std::string>& arguments, const std::optional<TimeRange>& range) {
    if (!range)
        return;
    if (range->start) {
        arguments.emplace_back("-ss");
        arguments.push_back(decimal_text::shortest(*range->start));
    }
    if (range->duration) {
        arguments.emplace_back("-t");
        arguments.push_back(decimal_text::shortest(*range->duration));
    }
}

std::string quotedLoudness(const LoudnessNormalization& loudness) {
    return "\"" + loudness.filterArgument(std::nullopt) + "\"";
}

} // namespace

// An explicit container wins over the extension. If neither decides, building stops here, since
// ffmpeg is given a descriptor and has no file name from which to choose a muxer.
std::string RequestBuilder::container(const Output& output) {
    if (output.container)
        return output.container->muxerName();
    static const std::map<std::string, std::string> byExtension = {
        {"mp4", "mp4"},  {"m4v", "mp4"}, {"mov", "mov"}, {"mkv", "matroska"}, {"webm", "webm"},
        {"m4a", "ipod"}, {"wav", "wav"}, {"mp3", "mp3"}, {"flac", "flac"},    {"aac", "adts"},
    };
    auto it = byExtension.find(loweredExtension(output.url));
    if (it == byExtension.end())
        throw FFmpegError::indeterminateContainer(output.url);
    return it->second;
}

// Decides which complex filter graph ffmpeg gets and which maps go with it. Without loudness, the
// caller's graph passes through and the maps stay empty. With loudness, a graph is generated,
// which rules out a caller's graph, stream maps on that output and a second output. Loudness on a
// stream override is refused before either case.
RequestBuilder::Graph RequestBuilder::filterGraph(const Conversion& conversion, const Pass& pass) {
    for (const auto& output : conversion.outputs)
        for (const auto& override : output.streamOverrides)
            if (const auto* audio = std::get_if<AudioSettings>(&override.settings);
                audio && audio->loudness)
                throw FFmpegError::unsupportedSetting(
                    "Loudness normalisation cannot be set on a StreamOverride, because the filter "
                    "graph it needs would have to name every other stream of the output. Set it "
                    "on Output.audio, which covers every audio stream, or put " +
                    quotedLoudness(*audio->loudness) + " into a filterGraph of your own.");

    auto loud =
        std::find_if(conversion.outputs.begin(), conversion.outputs.end(),
                     [](const Output& output) { return output.audio && output.audio->loudness; });
    if (loud == conversion.outputs.end()) {
        Graph graph;
        if (conversion.filterGraph)
            graph.text = conversion.filterGraph->description;
        return graph;
    }
    const LoudnessNormalization& loudness = *loud->audio->loudness;
    if (conversion.filterGraph || !loud->streamMaps.empty())
        throw FFmpegError::conflictingFilterGraph(
            "Loudness normalisation is built from a filter, so it cannot be combined with a "
            "filter graph or stream maps you wrote yourself. Put " +
            quotedLoudness(loudness) + " into your own graph instead.");
    if (conversion.outputs.size() > 1)
        throw FFmpegError::conflictingFilterGraph(
            "Loudness normalisation applies to one output; this conversion has " +
            decimal_text::integer(static_cast<std::int64_t>(conversion.outputs.size())) + ".");

    Graph graph;
    // The text has the shape [0:a]filter[aout], so the filtered audio can be mapped by its label.
    // The measuring pass adds print_format=json, which makes the filter print its measurements in
    // that form.
    graph.text = "[0:a]" + loudness.filterArgument(pass.loudness) +
                 (pass.measuresLoudness ? ":print_format=json" : "") + "[aout]";
    // An explicit map turns off ffmpeg's own stream selection, so video must be mapped as well;
    // the question mark tolerates an input without video.
    if (!(loud->video && loud->video->isDisabled))
        graph.maps.push_back(StreamMap::specifier("0:v?"));
    graph.maps.push_back(StreamMap::specifier("[aout]"));
    return graph;
}

RequestBuilder::Built RequestBuilder::request(const Conversion& conversion) {
    return request(conversion, Pass{});
}

// The order of steps matters. Containers are resolved before any file is opened, so an unknown
// extension fails without side effects. All inputs and outputs must be open before they can be
// compared, and truncation comes last. A failure inside the try block removes the files created so
// far.
RequestBuilder::Built RequestBuilder::request(const Conversion& conversion, const Pass& pass) {
    std::vector<std::string> muxers;
    for (const auto& output : conversion.outputs)
        muxers.push_back(container(output));

    RequestBuilder builder;
    auto& arguments = builder.arguments_;
    if (conversion.overwriteExisting) {
        arguments.emplace_back("-y");
    } else {
        // ffmpeg will see only descriptors and cannot notice an existing destination by name, so
        // the check happens here, before the outputs are created.
        for (const auto& output : conversion.outputs)
            if (entryExists(output.url))
                throw FFmpegError::destinationExists(output.url);
    }
    if (pass.measuresLoudness) {
        arguments.emplace_back("-loglevel");
        arguments.emplace_back("repeat+level+info");
    }
    arguments.insert(arguments.end(), conversion.additionalGlobalOptions.begin(),
                     conversion.additionalGlobalOptions.end());

    try {
        for (const auto& input : conversion.inputs)
            builder.appendInput(input);
        Graph graph = filterGraph(conversion, pass);
        if (graph.text) {
            arguments.emplace_back("-filter_complex");
            arguments.push_back(*graph.text);
        }
        for (std::size_t k = 0; k < conversion.outputs.size(); ++k) {
            const Output& output = conversion.outputs[k];
            // Generated maps come only with a loudness graph, which allows a single output, so the
            // first output is the only one that can need them.
            const auto& maps = k == 0 && !graph.maps.empty() ? graph.maps : output.streamMaps;
            builder.appendOutput(output, muxers[k], pass, maps);
        }
        // A pass that discards its output opens /dev/null without adding it to writeHandles_, so
        // these two steps then have nothing to compare or empty.
        builder.refuseOverwritingInputs();
        builder.truncateOutputs();
    } catch (...) {
        builder.discardPlaceholders();
        throw;
    }
    return builder.finish("-ffmpeg");
}

// Input options must precede their -i. A remote input keeps its URL, while a local file is opened
// here and reached through the fd: protocol with its token.
void RequestBuilder::appendInput(const Input& input) {
    if (input.hardwareAcceleration) {
        arguments_.emplace_back("-hwaccel");
        arguments_.push_back(input.hardwareAcceleration->word());
    }
    if (input.readAtNativeRate)
        arguments_.emplace_back("-re");
    if (input.format) {
        arguments_.emplace_back("-f");
        arguments_.push_back(*input.format);
    }
    appendTimeRange(arguments_, input.timeRange);
    arguments_.insert(arguments_.end(), input.additionalOptions.begin(),
                      input.additionalOptions.end());
    if (!input.source.isFile()) {
        // Last, so that nothing in the additional options can widen it.
        auto safety = remote_input::options(input);
        arguments_.insert(arguments_.end(), safety.begin(), safety.end());
        arguments_.emplace_back("-i");
        arguments_.push_back(input.url());
        return;
    }
    if (!input.headers.empty())
        throw FFmpegError::unsupportedSetting("Request headers apply to remote inputs only; " +
                                              input.source.path().filename().string() +
                                              " is a local file.");
    std::string token = tokenForReading(input.source.path());
    arguments_.insert(arguments_.end(), {"-fd", token, "-i", "fd:"});
}

// Writes the options of one output, with the destination last because ffmpeg applies options to
// the file that follows them. The overrides come after the general settings, so the more specific
// choice takes effect.
void RequestBuilder::appendOutput(const Output& output, const std::string& muxer, const Pass& pass,
                                  const std::vector<StreamMap>& maps) {
    for (const auto& map : maps) {
        arguments_.emplace_back("-map");
        arguments_.push_back(map.mapText());
    }
    stream_arguments::appendVideo(arguments_, output.video, "v", pass.number);
    stream_arguments::appendAudio(arguments_, output.audio, "a");
    stream_arguments::appendSubtitles(arguments_, output.subtitles, "s");
    stream_arguments::appendOverrides(arguments_, output.streamOverrides, pass.number);
    appendTimeRange(arguments_, output.timeRange);
    if (pass.logToken) {
        arguments_.emplace_back("-passlogfile");
        arguments_.push_back(*pass.logToken);
    }
    if (output.frameLimit) {
        arguments_.emplace_back("-frames:v");
        arguments_.push_back(decimal_text::integer(*output.frameLimit));
    }
    for (const auto& [key, value] : output.metadata) {
        arguments_.emplace_back("-metadata");
        arguments_.push_back(key + "=" + value);
    }

    // This pass keeps the stream settings but sends the result through the null muxer. The real
    // destination is not opened, so no placeholder appears and an existing file keeps its
    // contents.
    if (pass.discardsOutput) {
        arguments_.insert(arguments_.end(), {"-f", "null"});
        arguments_.insert(arguments_.end(), output.additionalOptions.begin(),
                          output.additionalOptions.end());
        UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!null)
            throw FFmpegError::inaccessibleFile(
                "/dev/null", FileError::make(FileError::fileWriteNoPermission, errno));
        std::string token = registerHandle(FileHandle::adopt(std::move(null)));
        arguments_.insert(arguments_.end(), {"-fd", token, "fd:"});
        return;
    }
    if (output.optimizeForStreaming && allowsFastStart(output, muxer))
        arguments_.insert(arguments_.end(), {"-movflags", "+faststart"});
    arguments_.insert(arguments_.end(), {"-f", muxer});
    arguments_.insert(arguments_.end(), output.additionalOptions.begin(),
                      output.additionalOptions.end());
    std::string token = tokenForWriting(output.url);
    arguments_.insert(arguments_.end(), {"-fd", token, "fd:"});
}

// The handle is kept twice: with its path, for the later comparison with the outputs, and in the
// list that goes out with the request.
std::string RequestBuilder::tokenForReading(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw FFmpegError::inaccessibleFile(
            file, FileError::make(FileError::fileReadNoPermission, errno));
    auto handle = FileHandle::adopt(std::move(fd));
    readHandles_.push_back({handle, file});
    return registerHandle(std::move(handle));
}

// There is no O_TRUNC, because the file may still turn out to be one of the inputs. Existence is
// looked up before the open, since O_CREAT would hide the difference; only a file that was missing
// becomes a placeholder and may be deleted on failure.
std::string RequestBuilder::tokenForWriting(const fs::path& file) {
    const bool existed = entryExists(file);
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd)
        throw FFmpegError::inaccessibleFile(
            file, FileError::make(FileError::fileWriteNoPermission, errno));
    if (!existed)
        placeholders_.push_back(file);
    auto handle = FileHandle::adopt(std::move(fd));
    writeHandles_.push_back({handle, file});
    return registerHandle(std::move(handle));
}

// Both lists grow together, so tokens_[i] belongs to handles_[i]; adding to one alone would break
// the pairing.
std::string RequestBuilder::registerHandle(FileHandle handle) {
    std::string token = FFmpegRequest::token(UUID::random());
    tokens_.push_back(token);
    handles_.push_back(std::move(handle));
    return token;
}

// Runs while an exception is being handled, so removal errors are ignored and the original failure
// stays the one reported.
void RequestBuilder::discardPlaceholders() {
    for (const auto& placeholder : placeholders_) {
        std::error_code ignored;
        fs::remove(placeholder, ignored);
    }
    placeholders_.clear();
}

// Device and inode identify a file whatever its path, so a hard link or symbolic link to an input
// is recognised too. This applies even when overwriting is allowed. A descriptor that fstat cannot
// examine is skipped.
void RequestBuilder::refuseOverwritingInputs() const {
    for (const auto& output : writeHandles_) {
        struct stat written {};
        if (::fstat(output.handle.fd(), &written) != 0)
            continue;
        for (const auto& input : readHandles_) {
            struct stat read {};
            if (::fstat(input.handle.fd(), &read) == 0 && read.st_dev == written.st_dev &&
                read.st_ino == written.st_ino)
                throw FFmpegError::destinationExists(output.path);
        }
    }
}

// Without this, a 4 MB result written over a 10 MB file would keep the old last 6 MB. It must run
// after refuseOverwritingInputs, or an input named as output would be emptied.
void RequestBuilder::truncateOutputs() const {
    for (const auto& output : writeHandles_)
        if (::ftruncate(output.handle.fd(), 0) != 0)
            throw FFmpegError::inaccessibleFile(
                output.path, FileError::make(FileError::fileWriteNoPermission, errno));
}

// Moves the members out, so the builder must not be used afterwards and no longer removes the
// placeholders itself.
RequestBuilder::Built RequestBuilder::finish(std::string verb) {
    return Built{FFmpegRequest(std::move(verb), std::move(arguments_)), std::move(tokens_),
                 std::move(handles_), std::move(placeholders_)};
}

RequestBuilder::Built RequestBuilder::probeRequest(const fs::path& file,
                                                   const ProbeOptions& options) {
    RequestBuilder builder;
    builder.arguments_ = options.arguments();
    std::string token = builder.tokenForReading(file);
    builder.arguments_.insert(builder.arguments_.end(), {"-fd", token, "-i", "fd:"});
    return builder.finish("-ffprobe");
}

// Replaces each argument that equals a listed path with its descriptor form and passes the others
// through. With in.mov for reading and out.mp4 for writing, "-i in.mov out.mp4" becomes "-fd T1 -i
// fd: -fd T2 fd:". The whole string must match, so a path spelled differently from the list stays
// as it is.
RequestBuilder::Built RequestBuilder::raw(std::string verb,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<fs::path>& reading,
                                          const std::vector<fs::path>& writing) {
    RequestBuilder builder;
    std::map<std::string, std::string> tokenOfPath;
    // Opening for reading creates no files, so this can stay outside the try block.
    for (const auto& file : reading)
        tokenOfPath[file.string()] = builder.tokenForReading(file);
    try {
        for (const auto& file : writing)
            if (!tokenOfPath.count(file.string()))
                tokenOfPath[file.string()] = builder.tokenForWriting(file);

        for (const auto& argument : arguments) {
            auto it = tokenOfPath.find(argument);
            if (it == tokenOfPath.end()) {
                builder.arguments_.push_back(argument);
            } else if (!builder.arguments_.empty() && builder.arguments_.back() == "-i") {
                // The -i already copied is taken back, because -fd is an option of the input and
                // has to stand before it.
                builder.arguments_.pop_back();
                builder.arguments_.insert(builder.arguments_.end(),
                                          {"-fd", it->second, "-i", "fd:"});
            } else {
                builder.arguments_.insert(builder.arguments_.end(), {"-fd", it->second, "fd:"});
            }
        }
        builder.refuseOverwritingInputs();
        builder.truncateOutputs();
    } catch (...) {
        builder.discardPlaceholders();
        throw;
    }
    return builder.finish(std::move(verb));
}

RequestBuilder::Decode RequestBuilder::rawVideoDecode(const fs::path& source,
                                                      const RawVideoDecodeOptions& options) {
    RequestBuilder builder;
    std::string sourceToken = builder.tokenForReading(source);
    linkwell::PipePair pipe;
    try {
        pipe = linkwell::makePipe();
    } catch (const std::system_error& error) {
        // Without a pipe the frames have nowhere to go.
        throw FFmpegError::inaccessibleFile(
            source, FileError::make(FileError::fileReadNoPermission, error.code().value()));
    }
    // Only the write end goes into the request; the read end is returned beside it, for the caller
    // to take frames from.
    std::string pipeToken = builder.registerHandle(FileHandle::adopt(std::move(pipe.write)));
    // One mapped stream, a fixed size and rgb24 give frames of width * height * 3 bytes, the
    // length RawVideoDecode::readFrame counts on to find where each frame ends.
    builder.arguments_ = {"-fd",
                          sourceToken,
                          "-i",
                          "fd:",
                          "-map",
                          "0:" + decimal_text::integer(options.streamIndex),
                          "-an",
                          "-sn",
                          "-dn",
                          "-r",
                          decimal_text::shortest(options.frameRate),
                          "-s",
                          options.frameSize.argument(),
                          "-pix_fmt",
                          "rgb24",
                          "-f",
                          "rawvideo",
                          "pipe:" + pipeToken};
    return Decode{builder.finish("-ffmpeg"), FileHandle::adopt(std::move(pipe.read))};
}

} // namespace trelix
