// One fresh script context that evaluates one script with `print` and
// `console.log` as its only additions, collecting what it prints.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jsrunner {

class ScriptRunner {
public:
    struct Outcome {
        std::string output;               // every printed line, UTF-8
        std::optional<std::string> error; // the last uncaught exception's text and stack
    };

    // Nothing when the engine cannot give a context.
    static std::unique_ptr<ScriptRunner> create();
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Evaluates source once, synchronously; the engine runs the promise jobs
    // the script queued before it returns.
    Outcome evaluate(std::u16string_view source);

private:
    ScriptRunner(JSClassRef globalClass, JSGlobalContextRef context);
    bool installGlobals();

    // The native function installed as both `print` and `console.log`.
    static JSValueRef log(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
                          size_t argumentCount, const JSValueRef arguments[],
                          JSValueRef* exception);

    // Records an exception that no script code caught, replacing an earlier one.
    void handleException(JSValueRef exception);
    // The string form of value; nothing when converting it raised an exception.
    std::optional<std::u16string> stringForm(JSValueRef value) const;
    std::optional<std::u16string> stackForm(JSValueRef exception) const;

    JSClassRef globalClass_;
    JSGlobalContextRef context_;
    std::string out_;
    std::optional<std::string> error_;
};

} // namespace jsrunner
