/*
 * Loads a library with dlopen and looks up its symbols, turning failures into exceptions.
 */
#include "Posix/SharedObject.h"

#include <dlfcn.h>
#include <stdexcept>

namespace orvane::posix {

SharedObject::SharedObject(std::string name) : name_(std::move(name)) {
    // RTLD_NOW binds undefined functions here, so a missing one fails the constructor and not a
    // later call.
    handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* error = ::dlerror();
        throw std::runtime_error(name_ + " cannot be opened: " + (error ? error : "unknown error"));
    }
}

void* SharedObject::address(const char* symbol) const {
    ::dlerror();
    void* found = ::dlsym(handle_, symbol);
    if (!found)
        throw std::runtime_error(name_ + " lacks " + symbol);
    return found;
}

} // namespace orvane::posix
