// A NUL-terminated argument vector (argc/argv) built from a list of texts, for
// handing an argument list to exec.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace trelix {

// Owns one heap copy of each text and the pointer array, whose last entry is
// null; both are released together. Throws std::invalid_argument for a text
// holding a NUL character and std::length_error for more texts than an int counts.
class CStringArray {
public:
    explicit CStringArray(const std::vector<std::string>& texts);

    int count() const { return static_cast<int>(copies_.size()); }
    // The vector in the form execv expects; valid while this object lives.
    char* const* vector() const { return pointers_.get(); }

private:
    std::vector<std::unique_ptr<char[]>> copies_;
    std::unique_ptr<char*[]> pointers_;
};

} // namespace trelix
