// What a client asks the service to run: the request word the task takes as
// its first argument and the arguments after it. Local files stand in the
// arguments as file tokens, scratch folders as scratch tokens; the service
// replaces them (the token alphabet below).
#pragma once

#include "Linkwell/Coding.h"
#include "TrelixServiceFramework/UUID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelix {

class FFmpegRequest : public linkwell::Codable {
public:
    static constexpr std::string_view tokenPrefix = "\x01trelix.fd.";
    static constexpr std::string_view tokenTerminator = "\x01";
    static constexpr std::string_view scratchTokenPrefix = "\x01trelix.scratch.";
    static constexpr std::string_view scratchRetainedMarker = "keep.";

    FFmpegRequest(std::string request, std::vector<std::string> arguments);

    // "-ffmpeg", "-ffprobe", "-version", a listing word, …
    const std::string& request() const { return request_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // The file token of one open handle: it may stand alone as an argument or
    // inside a longer one; the service puts the task's descriptor number in
    // its place.
    static std::string token(const UUID& uuid);
    // The scratch token of one scratch folder; it stands as a whole argument.
    // retained: the folder survives a successful job.
    static std::string scratchToken(const UUID& uuid, bool retained);

    struct Scratch {
        std::string id; // the UUID text exactly as written in the token
        bool isRetained = false;
    };
    // Recognises a whole argument as a scratch token (its final U+0001 may be
    // missing); nothing for any other text, a malformed UUID included.
    static std::optional<Scratch> scratch(std::string_view argument);

    // Keyed coding; decoding is strict: it refuses an archive without a text
    // "request" or without a list of texts "arguments".
    static const linkwell::WireClass& codingClass();
    const linkwell::WireClass& wireClass() const override { return codingClass(); }
    void encode(linkwell::KeyedArchiver& archiver) const override;
    static std::optional<FFmpegRequest> decode(const linkwell::KeyedUnarchiver& unarchiver);

    bool operator==(const FFmpegRequest& other) const {
        return request_ == other.request_ && arguments_ == other.arguments_;
    }

private:
    std::string request_;
    std::vector<std::string> arguments_;
};

} // namespace trelix
