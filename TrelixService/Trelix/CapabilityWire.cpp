/*
 * Turns a listing reply into capability records. Each public method gives read() the request word,
 * the member wanted, a shape name for error texts and a decoder; read() checks the reply, runs
 * that decoder over the top-level members and returns the one asked for. The entry decoders fill a
 * record through text(), integer() and support(), passing down a location string that grows at
 * each level so a failure names its place. Inside, failures travel as DecodingFailure, which
 * read() turns into FFmpegError::unexpectedResponse. No state is kept between calls.
 */
#include "Trelix/CapabilityWire.h"

#include "Linkwell/Object.h"
#include "Trelix/FFmpegError.h"
#include "TrelixServiceFramework/JSONValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace trelix {
namespace {

using json = nlohmann::json;

// Thrown by the helpers and entry decoders and caught only in read(). A decoder run outside read()
// would let it reach the caller untranslated.
struct DecodingFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a reference into object, so the result must not outlive it. An explicit null counts as
// missing: {"format": null} and {} fail with the same text.
const json& required(const json& object, const char* key, const std::string& where) {
    // Without this test a non-object would be reported as a missing member, because find() returns
    // end() for it.
    if (!object.is_object())
        throw DecodingFailure(where + " is not an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw DecodingFailure(where + ": the member \"" + key + "\" is missing");
    return *it;
}

std::string text(const json& object, const char* key, const std::string& where) {
    const json& value = required(object, key, where);
    // Tested before get(), which would otherwise throw the JSON library's own type error, and
    // read() does not catch that.
    if (!value.is_string())
        throw DecodingFailure(where + ": the member \"" + key + "\" is not text");
    return value.get<std::string>();
}

std::int64_t integer(const json& object, const char* key, const std::string& where) {
    // An empty result becomes a failure rather than a 0, so a bad number cannot pass for a real
    // one.
    auto value = json_values::integer(required(object, key, where));
    if (!value)
        throw DecodingFailure(where + ": the member \"" + key + "\" is not an integer");
    return *value;
}

// All or nothing: one item that is not text fails the whole list. Order and repeats are kept, and
// an empty array gives an empty list.
std::vector<std::string> texts(const json& value, const std::string& where) {
    if (!value.is_array())
        throw DecodingFailure(where + " is not a list");
    std::vector<std::string> list;
    for (const auto& item : value) {
        if (!item.is_string())
            throw DecodingFailure(where + " holds something other than text");
        list.push_back(item.get<std::string>());
    }
    return list;
}

// Adds the member's name to the location, so a bad item is reported as, for example, entry 3,
// member "support" holds something other than text.
std::vector<std::string> texts(const json& object, const char* key, const std::string& where) {
    return texts(required(object, key, where), where + ", member \"" + std::string(key) + "\"");
}

// The words of one entry's "support" list. Matching is exact and case-sensitive, and words that no
// caller asks about are ignored, so an additional word does not break decoding.
struct Support {
    std::vector<std::string> words;
    bool has(std::string_view word) const {
        return std::find(words.begin(), words.end(), word) != words.end();
    }
    MediaKind kind() const {
        // The first match wins, whatever the order in the list: "audio" followed by "video" still
        // gives video. Either spelling of a kind gives the same result.
        if (has("video") || has("videoCodec"))
            return MediaKind::video;
        if (has("audio") || has("audioCodec"))
            return MediaKind::audio;
        if (has("subtitle") || has("subtitleCodec"))
            return MediaKind::subtitle;
        return MediaKind::unknown;
    }
};

// The list itself is required. An empty one is valid and leaves the kind unknown and the flags
// false.
Support support(const json& entry, const std::string& where) {
    return Support{texts(entry, "support", where)};
}

// Record cannot be deduced and must be named by the caller. Entries are numbered from 0, so a
// failure in the third element is reported as "entry 2", and it discards the records already
// decoded.
template <class Record, class Decode>
std::vector<Record> list(const json& value, const std::string& where, Decode decode) {
    if (!value.is_array())
        throw DecodingFailure(where + " is not a list");
    std::vector<Record> records;
    for (std::size_t i = 0; i < value.size(); ++i)
        records.push_back(decode(value[i], where + ", entry " + std::to_string(i)));
    return records;
}

// For a list one level further down, such as "individual" inside "layouts"; the additional key
// argument selects this overload.
template <class Record, class Decode>
std::vector<Record> list(const json& object, const char* key, const std::string& where,
                         Decode decode) {
    return list<Record>(required(object, key, where),
                        where + ", member \"" + std::string(key) + "\"", decode);
}

// Checks that the whole tree can be written as JSON, by recursion through nested objects and
// arrays. Plain scalars and null pass too, as do empty containers.
bool isJSONContainer(const json& value) {
    switch (value.type()) {
    case json::value_t::object:
    case json::value_t::array:
        for (const auto& item : value)
            if (!isJSONContainer(item))
                return false;
        return true;
    // JSON has no form for NaN or infinity, so one such number at any depth makes read() refuse
    // the reply as not JSON.
    case json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case json::value_t::discarded:
    case json::value_t::binary:
        return false;
    default:
        return true;
    }
}

// Keeps the part after the last dot for error texts: "a.b.C" gives "C", and a name without a dot
// is kept whole.
std::string typeName(const linkwell::Object& value) {
    std::string name(value.className());
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The checks of every listing reply; decode turns one member's value into
// the shape (throwing DecodingFailure), and every member must decode.
template <class Shape, class Decode>
Shape read(const linkwell::Object& reply, std::string_view word, const std::string& key,
           std::string_view shapeName, Decode decode) {
    const std::string request(word);
    // Tested first so that an absent reply gets its own message instead of "not JSON".
    if (reply.isNil())
        throw FFmpegError::unexpectedResponse(request + " returned nothing");
    std::optional<json> value;
    // Other kinds of object are never converted, which leaves value empty and leads to the "not
    // JSON" error. An array does get through, and is refused below because it is not an object.
    if (reply.asDictionary() || reply.asArray())
        value = reply.toJSON();
    if (!value || !isJSONContainer(*value))
        throw FFmpegError::unexpectedResponse(request + " returned " + typeName(reply) +
                                              ", not JSON");
    std::map<std::string, Shape> members;
    try {
        if (!value->is_object())
            throw DecodingFailure("the reply is not an object");
        // One decoder serves every member, so an extra member of another shape fails the reply:
        // {"codecs": [], "count": 3} stops at member "count" is not a list. emplace() is needed
        // because operator[] would default-construct the Shape, and the constructors of
        // ChannelLayouts and Protocols are private.
        for (const auto& [name, item] : value->items())
            members.emplace(name, decode(item, "member \"" + name + "\""));
    } catch (const DecodingFailure& failure) {
        // Puts the pieces together: a codec without a name gives did not decode as Array<Codec>:
        // member "codecs", entry 3: the member "format" is missing.
        throw FFmpegError::unexpectedResponse(request + " did not decode as " +
                                              std::string(shapeName) + ": " + failure.what());
    }
    // Looked up only after everything has decoded, so a malformed reply is reported as such even
    // when the key is absent too. An empty object ends here.
    auto it = members.find(key);
    if (it == members.end())
        throw FFmpegError::unexpectedResponse(request + " returned no \"" + key + "\"");
    // Moved out because the map is local and about to be destroyed; returning the element plainly
    // would copy the whole listing.
    return std::move(it->second);
}

// A listing whose member is a list of records, each decoded by decode.
template <class Record, class Decode>
std::vector<Record> readRecords(const linkwell::Object& reply, std::string_view word,
                                const std::string& key, std::string_view shapeName, Decode decode) {
    // Makes a member decoder out of an entry decoder: read() calls the lambda once per top-level
    // member, and list() calls decode once per entry.
    return read<std::vector<Record>>(
        reply, word, key, shapeName,
        [decode](const json& v, const std::string& w) { return list<Record>(v, w, decode); });
}

// Position i holds the word for the enumerator with value i; both functions below rely on that.
constexpr std::array<std::string_view, 4> mediaKindWords = {"video", "audio", "subtitle",
                                                            "unknown"};

} // namespace

std::string_view rawValue(MediaKind kind) {
    return mediaKindWords[static_cast<std::size_t>(kind)];
}

std::optional<MediaKind> mediaKind(std::string_view word) {
    // "audio" matches at index 1 and is cast to MediaKind::audio; "Audio" matches nothing and
    // gives an empty result.
    for (std::size_t i = 0; i < mediaKindWords.size(); ++i)
        if (mediaKindWords[i] == word)
            return static_cast<MediaKind>(i);
    return std::nullopt;
}

Codec CapabilityWire::codec(const json& entry, const std::string& where) {
    Codec record;
    record.name_ = text(entry, "format", where);
    record.description_ = text(entry, "description", where);
    // Read once and reused for the kind and the flags. A failure here or above throws, so no
    // half-filled record gets out.
    auto words = support(entry, where);
    record.kind_ = words.kind();
    record.canDecode_ = words.has("decoding");
    record.canEncode_ = words.has("encoding");
    record.isIntraFrameOnly_ = words.has("intraFrameOnlyCodec");
    record.isLossy_ = words.has("lossyCompression");
    record.isLossless_ = words.has("losslessCompression");
    return record;
}

// Encoders and decoders share this shape. The record does not say which of the two it is, so the
// caller has to know from the key it asked for.
Coder CapabilityWire::coder(const json& entry, const std::string& where) {
    Coder record;
    record.name_ = text(entry, "format", where);
    record.description_ = text(entry, "description", where);
    auto words = support(entry, where);
    record.kind_ = words.kind();
    record.frameThreads_ = words.has("frameLevelMultithreading");
    record.sliceThreads_ = words.has("sliceLevelMultithreading");
    record.experimental_ = words.has("experimentalCodec");
    record.horizontalBand_ = words.has("drawHorizontalBandSupported");
    record.directRendering_ = words.has("directRenderingMethod1Supported");
    return record;
}

ContainerFormat CapabilityWire::containerFormat(const json& entry, const std::string& where) {
    ContainerFormat record;
    record.name_ = text(entry, "format", where);
    record.description_ = text(entry, "description", where);
    auto words = support(entry, where);
    // The flags follow the entry's own words, not the listing that was requested, so a muxer
    // listing does not set canMux by itself.
    record.canMux_ = words.has("muxing");
    record.canDemux_ = words.has("demuxing");
    record.isDevice_ = words.has("device");
    return record;
}

Filter CapabilityWire::filter(const json& entry, const std::string& where) {
    Filter record;
    record.name_ = text(entry, "filter", where);
    record.description_ = text(entry, "description", where);
    // Kept as text and not parsed into input and output kinds.
    record.workflow_ = text(entry, "workflow", where);
    auto words = support(entry, where);
    record.timeline_ = words.has("timeline");
    record.slice_ = words.has("slice");
    return record;
}

PixelFormat CapabilityWire::pixelFormat(const json& entry, const std::string& where) {
    PixelFormat record;
    record.name_ = text(entry, "filter", where);
    record.componentCount_ = integer(entry, "components", where);
    record.bitsPerPixel_ = integer(entry, "bitsPerPixel", where);
    record.bitDepths_ = text(entry, "bitDepths", where);
    auto words = support(entry, where);
    record.canInput_ = words.has("input");
    record.canOutput_ = words.has("output");
    record.hardware_ = words.has("hardwareAccelerated");
    record.paletted_ = words.has("paletted");
    record.bitstream_ = words.has("bitstream");
    return record;
}

SampleFormat CapabilityWire::sampleFormat(const json& entry, const std::string& where) {
    SampleFormat record;
    record.name_ = text(entry, "name", where);
    record.bitDepth_ = integer(entry, "depth", where);
    return record;
}

ChannelLayout CapabilityWire::channelLayout(const json& entry, const std::string& where) {
    ChannelLayout record;
    record.name_ = text(entry, "name", where);
    record.description_ = text(entry, "description", where);
    return record;
}

// Here the member is an object holding two lists, so a failure's location reads like member
// "layouts", member "standard", entry 2.
ChannelLayouts CapabilityWire::layouts(const json& value, const std::string& where) {
    ChannelLayouts record;
    record.individual_ = list<ChannelLayout>(value, "individual", where, channelLayout);
    record.standard_ = list<ChannelLayout>(value, "standard", where, channelLayout);
    return record;
}

// Both directions are required, even when one of them is an empty list.
Protocols CapabilityWire::protocolLists(const json& value, const std::string& where) {
    Protocols record;
    record.input_ = texts(value, "input", where);
    record.output_ = texts(value, "output", where);
    return record;
}

NamedColor CapabilityWire::namedColor(const json& entry, const std::string& where) {
    NamedColor record;
    record.name_ = text(entry, "name", where);
    record.rgb_ = text(entry, "rgb", where);
    return record;
}

std::vector<Codec> CapabilityWire::codecs(const linkwell::Object& reply, std::string_view word) {
    // codec is private, but naming it inside a member function is allowed; the free template only
    // receives a pointer to it. The other listings work the same way.
    return readRecords<Codec>(reply, word, "codecs", "Array<Codec>", codec);
}

std::vector<Coder> CapabilityWire::coders(const linkwell::Object& reply, std::string_view word,
                                          const std::string& key) {
    // The key picks the member and must match exactly, otherwise read() fails with returned no
    // "key". The shape name appears only in error texts.
    return readRecords<Coder>(reply, word, key, "Array<Coder>", coder);
}

std::vector<ContainerFormat> CapabilityWire::containerFormats(const linkwell::Object& reply,
                                                              std::string_view word) {
    return readRecords<ContainerFormat>(reply, word, "formats", "Array<Format>", containerFormat);
}

std::vector<Filter> CapabilityWire::filters(const linkwell::Object& reply, std::string_view word) {
    return readRecords<Filter>(reply, word, "filters", "Array<Filter>", filter);
}

std::vector<PixelFormat> CapabilityWire::pixelFormats(const linkwell::Object& reply,
                                                      std::string_view word) {
    return readRecords<PixelFormat>(reply, word, "pixelFormats", "Array<PixelFormat>", pixelFormat);
}

std::vector<SampleFormat> CapabilityWire::sampleFormats(const linkwell::Object& reply,
                                                        std::string_view word) {
    return readRecords<SampleFormat>(reply, word, "sampleFormats", "Array<SampleFormat>",
                                     sampleFormat);
}

ChannelLayouts CapabilityWire::channelLayouts(const linkwell::Object& reply,
                                              std::string_view word) {
    return read<ChannelLayouts>(reply, word, "layouts", "Layouts", layouts);
}

Protocols CapabilityWire::protocols(const linkwell::Object& reply, std::string_view word) {
    return read<Protocols>(reply, word, "protocols", "Protocols", protocolLists);
}

std::vector<std::string> CapabilityWire::bitstreamFilters(const linkwell::Object& reply,
                                                          std::string_view word) {
    // texts is overloaded, so its bare name could not be deduced as the Decode argument; the
    // lambda picks the overload taking a value and a location.
    return read<std::vector<std::string>>(
        reply, word, "bitstreamFilters", "Array<String>",
        [](const json& v, const std::string& w) { return texts(v, w); });
}

std::vector<NamedColor> CapabilityWire::colors(const linkwell::Object& reply,
                                               std::string_view word) {
    return readRecords<NamedColor>(reply, word, "colors", "Array<Color>", namedColor);
}

std::string CapabilityWire::license(const linkwell::Object& reply, std::string_view word) {
    // The member is itself a text, while the text() helper looks up a key inside an object, so the
    // check is made here directly.
    return read<std::string>(reply, word, "license", "String",
                             [](const json& v, const std::string& w) {
                                 if (!v.is_string())
                                     throw DecodingFailure(w + " is not text");
                                 return v.get<std::string>();
                             });
}

} // namespace trelix
