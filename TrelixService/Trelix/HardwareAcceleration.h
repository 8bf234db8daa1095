// A hardware decoding method for one input, written as "-hwaccel" and its
// word before that input.
#pragma once

#include <string>

namespace trelix {

class HardwareAcceleration {
public:
    // custom: a value made with other(name).
    enum Case { custom, videoToolbox };

    HardwareAcceleration(Case value) : case_(value) {}
    static HardwareAcceleration other(std::string method) {
        HardwareAcceleration acceleration(custom);
        acceleration.name_ = std::move(method);
        return acceleration;
    }

    Case kind() const { return case_; }
    std::string word() const { return case_ == videoToolbox ? "videotoolbox" : name_; }

    bool operator==(const HardwareAcceleration&) const = default;

private:
    Case case_ = custom;
    std::string name_;
};

} // namespace trelix
