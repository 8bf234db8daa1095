#include "ScriptRunner.h"

#include "JSStringHandle.h"
#include "Utf8.h"

namespace jsrunner {

std::unique_ptr<ScriptRunner> ScriptRunner::create() {
    // A global object of our own class can carry a pointer back to its
    // runner, so the native function finds the buffer without global state.
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Object";
    JSClassRef globalClass = JSClassCreate(&definition);
    if (globalClass == nullptr) {
        return nullptr;
    }
    JSGlobalContextRef context = JSGlobalContextCreate(globalClass);
    if (context == nullptr) {
        JSClassRelease(globalClass);
        return nullptr;
    }
    std::unique_ptr<ScriptRunner> runner(new ScriptRunner(globalClass, context));
    if (!runner->installGlobals()) {
        return nullptr;
    }
    return runner;
}

ScriptRunner::ScriptRunner(JSClassRef globalClass, JSGlobalContextRef context)
    : globalClass_(globalClass), context_(context) {}

ScriptRunner::~ScriptRunner() {
    JSGlobalContextRelease(context_);
    JSClassRelease(globalClass_);
}

bool ScriptRunner::installGlobals() {
    JSObjectRef global = JSContextGetGlobalObject(context_);
    if (!JSObjectSetPrivate(global, this)) {
        return false;
    }
    const auto logName = JSStringHandle::fromAscii("log");
    JSObjectRef logFunction = JSObjectMakeFunctionWithCallback(context_, logName.get(), &log);
    // Replaces the engine's own console, whose methods are not offered to scripts.
    JSObjectRef console = JSObjectMake(context_, nullptr, nullptr);
    JSValueRef failure = nullptr;
    JSObjectSetProperty(context_, console, logName.get(), logFunction, kJSPropertyAttributeNone,
                        &failure);
    JSObjectSetProperty(context_, global, JSStringHandle::fromAscii("console").get(), console,
                        kJSPropertyAttributeNone, failure != nullptr ? nullptr : &failure);
    JSObjectSetProperty(context_, global, JSStringHandle::fromAscii("print").get(), logFunction,
                        kJSPropertyAttributeNone, failure != nullptr ? nullptr : &failure);
    return failure == nullptr;
}

ScriptRunner::Outcome ScriptRunner::evaluate(std::u16string_view source) {
    out_.clear();
    error_.reset();
    const auto script = JSStringHandle::fromUtf16(source);
    JSValueRef exception = nullptr;
    JSEvaluateScript(context_, script.get(), nullptr, nullptr, 1, &exception);
    if (exception != nullptr) {
        handleException(exception);
    }
    return {std::move(out_), std::move(error_)};
}

JSValueRef ScriptRunner::log(JSContextRef context, JSObjectRef, JSObjectRef, size_t argumentCount,
                             const JSValueRef arguments[], JSValueRef*) {
    auto* runner =
        static_cast<ScriptRunner*>(JSObjectGetPrivate(JSContextGetGlobalObject(context)));
    if (runner == nullptr) {
        return JSValueMakeUndefined(context);
    }
    std::u16string line;
    for (size_t i = 0; i < argumentCount; ++i) {
        if (i > 0) {
            line.push_back(u' ');
        }
        // A conversion that throws (a throwing toString, a Symbol) is not
        // handed back to the script: it counts as uncaught, like any
        // exception raised in native code, and the argument prints as empty.
        JSValueRef conversionFailure = nullptr;
        const JSStringHandle text(JSValueToStringCopy(context, arguments[i], &conversionFailure));
        if (conversionFailure != nullptr) {
            runner->handleException(conversionFailure);
        } else {
            line += text.toUtf16();
        }
    }
    line.push_back(u'\n');
    appendUtf8(runner->out_, line);
    return JSValueMakeUndefined(context);
}

void ScriptRunner::handleException(JSValueRef exception) {
    const auto text = exception != nullptr ? stringForm(exception) : std::nullopt;
    const auto stack = exception != nullptr ? stackForm(exception) : std::nullopt;
    std::string message;
    appendUtf8(message, text.value_or(u"exception"));
    message.push_back('\n');
    appendUtf8(message, stack.value_or(u""));
    error_ = std::move(message);
}

std::optional<std::u16string> ScriptRunner::stringForm(JSValueRef value) const {
    JSValueRef failure = nullptr;
    const JSStringHandle text(JSValueToStringCopy(context_, value, &failure));
    if (failure != nullptr || !text) {
        return std::nullopt;
    }
    return text.toUtf16();
}

std::optional<std::u16string> ScriptRunner::stackForm(JSValueRef exception) const {
    // A thrown primitive is read through its wrapper object, as property
    // access in the language does; undefined and null have no properties.
    JSValueRef failure = nullptr;
    JSObjectRef object = JSValueToObject(context_, exception, &failure);
    if (failure != nullptr || object == nullptr) {
        return std::nullopt;
    }
    JSValueRef stack =
        JSObjectGetProperty(context_, object, JSStringHandle::fromAscii("stack").get(), &failure);
    if (failure != nullptr || stack == nullptr) {
        return std::nullopt;
    }
    return stringForm(stack);
}

} // namespace jsrunner
