// What the FFmpeg build inside the task executable offers, as read-only
// records built from the task's listings (FFmpeg::codecs(), encoders(), …).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelix {

class CapabilityWire;

// The order matters: rawValue() and mediaKind() convert between these enumerators and positions in
// a word table in CapabilityWire.cpp, so a new kind must take the same position in both.
enum class MediaKind { video, audio, subtitle, unknown };
// Uses the enumerator as a table index, so only the declared values are valid. The view points at
// a string literal and never dangles.
std::string_view rawValue(MediaKind kind);
// Exactly the four words, case-sensitive.
std::optional<MediaKind> mediaKind(std::string_view word);

// Built by CapabilityWire::codec() from one listing entry. A flag is true when the entry's
// "support" list holds its word, so an absent word reads as false.
class Codec {
public:
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    // unknown when the support words name no media kind; that is not a decoding failure.
    MediaKind kind() const { return kind_; }
    bool canDecode() const { return canDecode_; }
    bool canEncode() const { return canEncode_; }
    bool isIntraFrameOnly() const { return isIntraFrameOnly_; }
    // Lossy and lossless come from separate words and neither is derived from the other, so both
    // can be true or both false.
    bool isLossy() const { return isLossy_; }
    bool isLossless() const { return isLossless_; }
    bool operator==(const Codec&) const = default;

private:
    friend class CapabilityWire;
    // Private, so other code can copy a record but not create an empty one. Containers therefore
    // cannot default-construct elements, as resize() or a map's operator[] would need.
    Codec() = default;
    std::string name_, description_;
    MediaKind kind_ = MediaKind::unknown;
    bool canDecode_ = false, canEncode_ = false, isIntraFrameOnly_ = false, isLossy_ = false,
         isLossless_ = false;
};

// An encoder or a decoder.
class Coder {
public:
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    MediaKind kind() const { return kind_; }
    bool supportsFrameLevelThreading() const { return frameThreads_; }
    bool supportsSliceLevelThreading() const { return sliceThreads_; }
    bool isExperimental() const { return experimental_; }
    bool supportsDrawHorizontalBand() const { return horizontalBand_; }
    bool supportsDirectRendering() const { return directRendering_; }
    bool operator==(const Coder&) const = default;

private:
    friend class CapabilityWire;
    Coder() = default;
    std::string name_, description_;
    MediaKind kind_ = MediaKind::unknown;
    bool frameThreads_ = false, sliceThreads_ = false, experimental_ = false,
         horizontalBand_ = false, directRendering_ = false;
};

// A format, muxer, demuxer or device.
class ContainerFormat {
public:
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    // Muxing, demuxing and device are independent words: a support list of "muxing" and "device"
    // sets canMux and isDevice and leaves canDemux false.
    bool canMux() const { return canMux_; }
    bool canDemux() const { return canDemux_; }
    bool isDevice() const { return isDevice_; }
    bool operator==(const ContainerFormat&) const = default;

private:
    friend class CapabilityWire;
    ContainerFormat() = default;
    std::string name_, description_;
    bool canMux_ = false, canDemux_ = false, isDevice_ = false;
};

// Name, description and workflow are required texts, so an entry lacking one of them fails the
// whole listing, while the two flags simply stay false.
class Filter {
public:
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    // The filter's inputs and outputs as the listing writes them ("V->V").
    const std::string& workflow() const { return workflow_; }
    bool supportsTimeline() const { return timeline_; }
    bool supportsSliceThreading() const { return slice_; }
    bool operator==(const Filter&) const = default;

private:
    friend class CapabilityWire;
    Filter() = default;
    std::string name_, description_, workflow_;
    bool timeline_ = false, slice_ = false;
};

// The component count and bits per pixel are required integers in the entry, so a 0 in a decoded
// record was read from the listing and does not mean missing.
class PixelFormat {
public:
    const std::string& name() const { return name_; }
    std::int64_t componentCount() const { return componentCount_; }
    std::int64_t bitsPerPixel() const { return bitsPerPixel_; }
    // Per-component depths joined by "-" ("8-8-8").
    const std::string& bitDepths() const { return bitDepths_; }
    bool canInput() const { return canInput_; }
    bool canOutput() const { return canOutput_; }
    bool isHardwareAccelerated() const { return hardware_; }
    bool isPaletted() const { return paletted_; }
    bool isBitstream() const { return bitstream_; }
    bool operator==(const PixelFormat&) const = default;

private:
    friend class CapabilityWire;
    PixelFormat() = default;
    std::string name_;
    std::int64_t componentCount_ = 0, bitsPerPixel_ = 0;
    std::string bitDepths_;
    bool canInput_ = false, canOutput_ = false, hardware_ = false, paletted_ = false,
         bitstream_ = false;
};

// Has no support words; the name and the depth are both required.
class SampleFormat {
public:
    const std::string& name() const { return name_; }
    std::int64_t bitDepth() const { return bitDepth_; }
    bool operator==(const SampleFormat&) const = default;

private:
    friend class CapabilityWire;
    SampleFormat() = default;
    std::string name_;
    std::int64_t bitDepth_ = 0;
};

// One channel, or one standard layout with its channels as description.
class ChannelLayout {
public:
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    bool operator==(const ChannelLayout&) const = default;

private:
    friend class CapabilityWire;
    ChannelLayout() = default;
    std::string name_, description_;
};

// Both lists must be present in the reply: an empty list is accepted, a missing one fails the
// decoding.
class ChannelLayouts {
public:
    const std::vector<ChannelLayout>& individual() const { return individual_; }
    const std::vector<ChannelLayout>& standard() const { return standard_; }
    bool operator==(const ChannelLayouts&) const = default;

private:
    friend class CapabilityWire;
    ChannelLayouts() = default;
    std::vector<ChannelLayout> individual_, standard_;
};

// Each list keeps the reply's order and any repeats, and a protocol usable both ways can stand in
// both lists.
class Protocols {
public:
    const std::vector<std::string>& input() const { return input_; }
    const std::vector<std::string>& output() const { return output_; }
    bool operator==(const Protocols&) const = default;

private:
    friend class CapabilityWire;
    Protocols() = default;
    std::vector<std::string> input_, output_;
};

class NamedColor {
public:
    const std::string& name() const { return name_; }
    // "#" and two lower-case hexadecimal digits each for red, green, blue.
    const std::string& rgb() const { return rgb_; }
    // Compares the rgb text itself, so "#ff0000" and "#FF0000" are different colours here.
    bool operator==(const NamedColor&) const = default;

private:
    friend class CapabilityWire;
    NamedColor() = default;
    std::string name_, rgb_;
};

} // namespace trelix
