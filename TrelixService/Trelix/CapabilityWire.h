// Reading the capability listings the service returns: checks the reply,
// decodes every top-level member by the listing's wire shape and builds the
// records of the member asked for. Failures are
// FFmpegError::unexpectedResponse with the request word in the text.
//
// Internal to the client library.
#pragma once

#include "Trelix/Capabilities.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell {
class Object;
}

namespace trelix {

class CapabilityWire {
public:
    static std::vector<Codec> codecs(const linkwell::Object& reply, std::string_view word);
    // Encoders or decoders, under key.
    static std::vector<Coder> coders(const linkwell::Object& reply, std::string_view word,
                                     const std::string& key);
    // Formats, muxers, demuxers and devices all come under "formats".
    static std::vector<ContainerFormat> containerFormats(const linkwell::Object& reply,
                                                         std::string_view word);
    static std::vector<Filter> filters(const linkwell::Object& reply, std::string_view word);
    static std::vector<PixelFormat> pixelFormats(const linkwell::Object& reply,
                                                 std::string_view word);
    static std::vector<SampleFormat> sampleFormats(const linkwell::Object& reply,
                                                   std::string_view word);
    static ChannelLayouts channelLayouts(const linkwell::Object& reply, std::string_view word);
    static Protocols protocols(const linkwell::Object& reply, std::string_view word);
    static std::vector<std::string> bitstreamFilters(const linkwell::Object& reply,
                                                     std::string_view word);
    static std::vector<NamedColor> colors(const linkwell::Object& reply, std::string_view word);
    static std::string license(const linkwell::Object& reply, std::string_view word);

private:
    static Codec codec(const nlohmann::json& entry, const std::string& where);
    static Coder coder(const nlohmann::json& entry, const std::string& where);
    static ContainerFormat containerFormat(const nlohmann::json& entry, const std::string& where);
    static Filter filter(const nlohmann::json& entry, const std::string& where);
    static PixelFormat pixelFormat(const nlohmann::json& entry, const std::string& where);
    static SampleFormat sampleFormat(const nlohmann::json& entry, const std::string& where);
    static ChannelLayout channelLayout(const nlohmann::json& entry, const std::string& where);
    static ChannelLayouts layouts(const nlohmann::json& value, const std::string& where);
    static Protocols protocolLists(const nlohmann::json& value, const std::string& where);
    static NamedColor namedColor(const nlohmann::json& entry, const std::string& where);
};

} // namespace trelix
