// Ownership of one script-engine string (JSStringRef), released when the
// handle goes away.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <string>
#include <string_view>

namespace jsrunner {

class JSStringHandle {
public:
    // Takes over a string the engine returned with one reference already held
    // (the *Copy and *Create functions); a null string stays null.
    explicit JSStringHandle(JSStringRef adopted) noexcept : string_(adopted) {}
    ~JSStringHandle();
    JSStringHandle(JSStringHandle&& other) noexcept;
    JSStringHandle& operator=(JSStringHandle&& other) noexcept;
    JSStringHandle(const JSStringHandle&) = delete;
    JSStringHandle& operator=(const JSStringHandle&) = delete;

    static JSStringHandle fromUtf16(std::u16string_view text);
    // For the program's own names, which are ASCII.
    static JSStringHandle fromAscii(const char* name);

    JSStringRef get() const { return string_; }
    explicit operator bool() const { return string_ != nullptr; }

    std::u16string toUtf16() const;

private:
    JSStringRef string_;
};

} // namespace jsrunner
