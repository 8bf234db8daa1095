// A system library opened when its first user needs it rather than by the
// dynamic linker at exec: every library linked into the program is mapped,
// relocated and initialised before main() runs, with everything it links in
// turn, and the window cannot appear before that ends. A library only some
// features use is opened through this instead, and its functions are taken
// by name.
#pragma once

#include <string>

namespace orvane::posix {

class SharedObject {
public:
    // Opens name (a soname such as "libcurl.so.4") with its symbols kept to
    // itself. Throws std::runtime_error saying why it cannot be opened.
    explicit SharedObject(std::string name);
    // Never closed: threads the library started, and handles it gave out,
    // may outlive any owner here.
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    const std::string& name() const { return name_; }

    // Sets function to the library's symbol; throws std::runtime_error
    // when the library lacks it.
    template <class Function>
    void resolve(Function& function, const char* symbol) const {
        function = reinterpret_cast<Function>(address(symbol));
    }

private:
    void* address(const char* symbol) const;

    std::string name_;
    void* handle_ = nullptr;
};

} // namespace orvane::posix
