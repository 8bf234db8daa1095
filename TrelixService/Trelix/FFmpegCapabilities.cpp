// The capability listings of FFmpeg: one listing job per call, no cache.
#include "Trelix/CapabilityWire.h"
#include "Trelix/FFmpeg.h"

namespace trelix {

// encoders() and decoders() both come here. The word, such as "-encoders", is the option for the
// job and also goes to the parser, together with the key, which is the same word without its dash.
std::vector<Coder> FFmpeg::coders(const std::string& word, const std::string& key,
                                  std::stop_token stop) {
    // listing() returns before parsing starts, so an exception from it goes straight to the
    // caller. The stop token covers the job only; the parser does not get it.
    return CapabilityWire::coders(listing(word, stop), word, key);
}

// formats(), muxers(), demuxers() and devices() differ only in the word they pass here, so a
// change to this call affects all four.
std::vector<ContainerFormat> FFmpeg::containerFormats(const std::string& word,
                                                      std::stop_token stop) {
    return CapabilityWire::containerFormats(listing(word, stop), word);
}

std::vector<Codec> FFmpeg::codecs(std::stop_token stop) {
    return CapabilityWire::codecs(listing("-codecs", stop), "-codecs");
}

std::vector<Coder> FFmpeg::encoders(std::stop_token stop) {
    return coders("-encoders", "encoders", stop);
}

std::vector<Coder> FFmpeg::decoders(std::stop_token stop) {
    return coders("-decoders", "decoders", stop);
}

std::vector<ContainerFormat> FFmpeg::formats(std::stop_token stop) {
    return containerFormats("-formats", stop);
}

std::vector<ContainerFormat> FFmpeg::muxers(std::stop_token stop) {
    return containerFormats("-muxers", stop);
}

std::vector<ContainerFormat> FFmpeg::demuxers(std::stop_token stop) {
    return containerFormats("-demuxers", stop);
}

std::vector<ContainerFormat> FFmpeg::devices(std::stop_token stop) {
    return containerFormats("-devices", stop);
}

std::vector<Filter> FFmpeg::filters(std::stop_token stop) {
    return CapabilityWire::filters(listing("-filters", stop), "-filters");
}

std::vector<PixelFormat> FFmpeg::pixelFormats(std::stop_token stop) {
    return CapabilityWire::pixelFormats(listing("-pix_fmts", stop), "-pix_fmts");
}

std::vector<SampleFormat> FFmpeg::sampleFormats(std::stop_token stop) {
    return CapabilityWire::sampleFormats(listing("-sample_fmts", stop), "-sample_fmts");
}

// ffmpeg prints two tables for this option, single channels and standard layouts, hence one object
// instead of a vector.
ChannelLayouts FFmpeg::channelLayouts(std::stop_token stop) {
    return CapabilityWire::channelLayouts(listing("-layouts", stop), "-layouts");
}

Protocols FFmpeg::protocols(std::stop_token stop) {
    return CapabilityWire::protocols(listing("-protocols", stop), "-protocols");
}

// ffmpeg lists bare names here, without flags or descriptions, so plain strings are enough.
std::vector<std::string> FFmpeg::bitstreamFilters(std::stop_token stop) {
    return CapabilityWire::bitstreamFilters(listing("-bsfs", stop), "-bsfs");
}

std::vector<NamedColor> FFmpeg::colors(std::stop_token stop) {
    return CapabilityWire::colors(listing("-colors", stop), "-colors");
}

std::string FFmpeg::license(std::stop_token stop) {
    return CapabilityWire::license(listing("-license", stop), "-license");
}

} // namespace trelix
