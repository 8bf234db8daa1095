/*
 * Converts text between C++ strings and engine strings, and releases the one reference each handle
 * owns. Moving passes that reference on and leaves the source null, which the destructor skips.
 */
#include "JSStringHandle.h"

#include <algorithm>
#include <vector>

namespace jsrunner {

static_assert(sizeof(JSChar) == sizeof(char16_t));

JSStringHandle::~JSStringHandle() {
    if (string_ != nullptr) {
        JSStringRelease(string_);
    }
}

JSStringHandle::JSStringHandle(JSStringHandle&& other) noexcept : string_(other.string_) {
    other.string_ = nullptr;
}

JSStringHandle& JSStringHandle::operator=(JSStringHandle&& other) noexcept {
    // Without this test a self-move would release the string and then keep it.
    if (this != &other) {
        if (string_ != nullptr) {
            JSStringRelease(string_);
        }
        string_ = other.string_;
        other.string_ = nullptr;
    }
    return *this;
}

JSStringHandle JSStringHandle::fromUtf16(std::u16string_view text) {
    // Copied unit by unit: JSChar and char16_t are distinct types of one size.
    std::vector<JSChar> units(text.begin(), text.end());
    return JSStringHandle(JSStringCreateWithCharacters(units.data(), units.size()));
}

JSStringHandle JSStringHandle::fromAscii(const char* name) {
    return JSStringHandle(JSStringCreateWithUTF8CString(name));
}

std::u16string JSStringHandle::toUtf16() const {
    if (string_ == nullptr) {
        return {};
    }
    const JSChar* units = JSStringGetCharactersPtr(string_);
    // The length counts UTF-16 units, not characters: an emoji outside the basic plane counts as
    // 2.
    const std::size_t length = JSStringGetLength(string_);
    std::u16string text(length, u'\0');
    std::copy(units, units + length, text.begin());
    return text;
}

} // namespace jsrunner
