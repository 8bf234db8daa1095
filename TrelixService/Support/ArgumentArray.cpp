#include "Support/ArgumentArray.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace trelix {

CStringArray::CStringArray(const std::vector<std::string>& texts) {
    if (texts.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("argument vector does not fit a 32-bit count");
    }
    copies_.reserve(texts.size());
    pointers_ = std::make_unique<char*[]>(texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A C string ends at its first NUL: a text holding one would reach the
        // program as a different, shorter argument than the one checked.
        if (texts[i].find('\0') != std::string::npos) {
            throw std::invalid_argument("argument holds a NUL character");
        }
        auto copy = std::make_unique<char[]>(texts[i].size() + 1);
        std::memcpy(copy.get(), texts[i].c_str(), texts[i].size() + 1);
        pointers_[i] = copy.get();
        copies_.push_back(std::move(copy));
    }
    pointers_[texts.size()] = nullptr;
}

} // namespace trelix
