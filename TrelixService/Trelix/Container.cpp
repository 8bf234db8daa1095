/*
 * Maps each container case to the FFmpeg muxer name that writes it, or returns the caller's own
 * text for a container made with other().
 */
#include "Trelix/Container.h"

namespace trelix {

Container Container::other(std::string muxerName) {
    Container container(custom);
    container.name_ = std::move(muxerName);
    return container;
}

std::string Container::muxerName() const {
    switch (case_) {
    case custom:
        return name_;
    case mp4:
        return "mp4";
    case mov:
        return "mov";
    case matroska:
        return "matroska";
    case webm:
        return "webm";
    case m4a:
        return "ipod";
    case wav:
        return "wav";
    case mp3:
        return "mp3";
    case flac:
        return "flac";
    case ogg:
        return "ogg";
    case image:
        return "image2pipe";
    }
    // Reached only by a case_ value outside the enum.
    return name_;
}

} // namespace trelix
