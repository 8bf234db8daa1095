// The muxer of an output, written after "-f". Without one, the argument
// builder infers it from the output file's extension.
#pragma once

#include <string>

namespace trelix {

class Container {
public:
    // custom: a value made with other(name).
    enum Case { custom, mp4, mov, matroska, webm, m4a, wav, mp3, flac, ogg, image };

    Container(Case value) : case_(value) {}
    static Container other(std::string muxerName);

    Case kind() const { return case_; }
    // "mp4", "ipod" for m4a, "image2pipe" for image, … or the other name.
    std::string muxerName() const;

    bool operator==(const Container&) const = default;

private:
    Case case_ = custom;
    std::string name_;
};

} // namespace trelix
