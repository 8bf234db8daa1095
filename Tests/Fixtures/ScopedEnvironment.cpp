/*
 * Creates a temporary folder with a subfolder for each redirected variable, and undoes both on
 * destruction.
 */
#include "ScopedEnvironment.h"

#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace orvane::fixtures {

ScopedPlaces::ScopedPlaces() {
    const char* parent = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp() replaces the X characters in this string, so
    // root_ is set only afterwards.
    std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/places-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for fresh places");
    root_ = pattern;
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
          std::pair{"XDG_STATE_HOME", "state"}}) {
        std::filesystem::create_directories(root_ / folder);
        variables_.push_back(
            std::make_unique<ScopedEnvironment>(variable, (root_ / folder).string()));
    }
}

ScopedPlaces::~ScopedPlaces() {
    // Restores the variables before their folders disappear.
    variables_.clear();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

} // namespace orvane::fixtures
