// Sets an environment variable for one scope and puts back what was there,
// also when a failed assertion leaves the test early.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::fixtures {

class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh HOME and XDG folders for one scope, removed at its end: for a test
// whose application run must not meet what an earlier test of the same
// program left in the places (a library, the update check's last time).
class ScopedPlaces {
public:
    ScopedPlaces();
    ~ScopedPlaces();
    ScopedPlaces(const ScopedPlaces&) = delete;
    ScopedPlaces& operator=(const ScopedPlaces&) = delete;

private:
    std::filesystem::path root_;
    std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

} // namespace orvane::fixtures
