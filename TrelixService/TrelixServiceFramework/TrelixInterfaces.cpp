/*
 * Describes the two protocols between client and service to the connection layer and finds the
 * service's executable. For each protocol a proxy packs a method call into a selector and a list
 * of objects, and a dispatch function unpacks such a message and calls the exported object. The
 * interface ties both together and lists the classes each argument may have. Selector, argument
 * order and class sets must therefore agree in proxy, dispatcher and interface; a change to one
 * needs the same change in the other two.
 */
#include "TrelixServiceFramework/TrelixInterfaces.h"

#include "Linkwell/ServiceCatalog.h"
#include "TrelixServiceFramework/FFmpegVersion.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"
#include "TrelixServiceFramework/TrelixStatusProtocol.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace trelix {
namespace {

using linkwell::ClassSet;
using linkwell::ErrorHandler;
using linkwell::Object;
using linkwell::WireClass;

// Sends TrelixInvokeProtocol calls over a connection, which it shares and so keeps alive. onError_
// is handed over by copy with each message, since one proxy can send many.
class InvokeProxy final : public TrelixInvokeProtocol {
public:
    InvokeProxy(std::shared_ptr<linkwell::Connection> connection, ErrorHandler onError)
        : connection_(std::move(connection)), onError_(std::move(onError)) {}

    void invoke(std::string jobID, linkwell::Endpoint endpoint, FFmpegRequest request,
                std::vector<std::string> fileTokens, std::vector<linkwell::FileHandle> fileHandles,
                Reply reply) override {
        Object::Array tokens;
        for (auto& token : fileTokens)
            tokens.push_back(Object::string(std::move(token)));
        Object::Array handles;
        for (auto& handle : fileHandles)
            handles.push_back(Object::fileHandle(std::move(handle)));
        connection_->sendWithReply(
            TrelixInterfaces::invokeSelector(),
            {Object::string(std::move(jobID)), Object::endpoint(std::move(endpoint)),
             Object::custom(std::make_shared<const FFmpegRequest>(std::move(request))),
             Object::array(std::move(tokens)), Object::array(std::move(handles))},
            [reply = std::move(reply)](std::vector<Object> arguments) {
                // The reply holds the result first and the error second, in the order of the reply
                // class sets in invoke(). If the second is not an error, error stays empty.
                std::optional<linkwell::RemoteError> error;
                if (auto* e = arguments[1].asError())
                    error = *e;
                // A caller may pass an empty reply; the answer is then dropped.
                if (reply)
                    reply(std::move(arguments[0]), std::move(error));
            },
            onError_);
    }

    // Sent without a reply, so the caller hears of a problem only through onError_, and a return
    // from here does not mean that the job has stopped.
    void cancel(std::string jobID) override {
        connection_->send(TrelixInterfaces::cancelSelector, {Object::string(std::move(jobID))},
                          onError_);
    }

private:
    std::shared_ptr<linkwell::Connection> connection_;
    ErrorHandler onError_;
};

// Sends progress and log reports one way: nothing comes back for a report. Each record is moved
// into a shared const object, the form in which Object::custom takes it.
class StatusProxy final : public TrelixStatusProtocol {
public:
    StatusProxy(std::shared_ptr<linkwell::Connection> connection, ErrorHandler onError)
        : connection_(std::move(connection)), onError_(std::move(onError)) {}

    void progress(FFmpegProgress progress) override {
        connection_->send(
            TrelixInterfaces::progressSelector,
            {Object::custom(std::make_shared<const FFmpegProgress>(std::move(progress)))},
            onError_);
    }
    void status(FFmpegStatus status) override {
        connection_->send(TrelixInterfaces::statusSelector,
                          {Object::custom(std::make_shared<const FFmpegStatus>(std::move(status)))},
                          onError_);
    }

private:
    std::shared_ptr<linkwell::Connection> connection_;
    ErrorHandler onError_;
};

// The class sets admit nested arrays and nil, which the protocol's types do
// not: such a message is refused as undecodable, which ends the connection
// that sent it.
[[noreturn]] void refuse(const char* why) {
    throw linkwell::DecodingError(why);
}

std::vector<std::string> texts(const Object::Array& items) {
    std::vector<std::string> result;
    result.reserve(items.size());
    for (const auto& item : items) {
        const std::string* text = item.asString();
        if (!text)
            refuse("a file token is not a text");
        result.push_back(*text);
    }
    return result;
}

std::vector<linkwell::FileHandle> fileHandles(const Object::Array& items) {
    std::vector<linkwell::FileHandle> result;
    result.reserve(items.size());
    for (const auto& item : items) {
        const linkwell::FileHandle* handle = item.asFileHandle();
        if (!handle)
            refuse("a file handle is not a file handle");
        result.push_back(*handle);
    }
    return result;
}

// Returns false when the target does not implement the protocol, but throws through refuse when
// the message itself is malformed. The argument indexes follow the class sets in
// TrelixInterfaces::invoke().
bool dispatchInvoke(linkwell::ExportedObject& target, linkwell::Invocation&& invocation) {
    auto* service = dynamic_cast<TrelixInvokeProtocol*>(&target);
    if (!service)
        return false;
    auto& args = invocation.arguments;
    // Whatever is not a cancel is read as an invoke below, so a further method needs its own
    // branch before that point.
    if (invocation.selector == TrelixInterfaces::cancelSelector) {
        const std::string* jobID = args[0].asString();
        if (!jobID)
            refuse("a cancel without a job identifier");
        service->cancel(*jobID);
        return true;
    }
    const std::string* jobID = args[0].asString();
    const linkwell::Endpoint* endpoint = args[1].asEndpoint();
    auto request = args[2].as<FFmpegRequest>();
    const auto* tokens = args[3].asArray();
    const auto* handles = args[4].asArray();
    if (!jobID || !endpoint || !request || !tokens || !handles)
        refuse("an invoke lacks one of its arguments");
    // Both lists are converted before the service is called, so a bad item in either one throws
    // while no job has been started.
    std::vector<std::string> fileTokens = texts(*tokens);
    std::vector<linkwell::FileHandle> fileHandleList = fileHandles(*handles);
    // Taken out of the invocation and then copied into the closure, so the service can answer
    // after this function has returned.
    linkwell::ReplyBlock reply = std::move(invocation.reply);
    service->invoke(*jobID, *endpoint, *request, std::move(fileTokens), std::move(fileHandleList),
                    [reply](Object result, std::optional<linkwell::RemoteError> error) {
                        // A success fills the second place too, with an empty Object, because
                        // InvokeProxy reads both positions.
                        reply({std::move(result), error ? Object::error(*error) : Object()});
                    });
    return true;
}

// Passes a report to the listener. Unlike dispatchInvoke it does not throw on an argument of
// another class: the listener is not called and the message still counts as handled.
bool dispatchStatus(linkwell::ExportedObject& target, linkwell::Invocation&& invocation) {
    auto* listener = dynamic_cast<TrelixStatusProtocol*>(&target);
    if (!listener)
        return false;
    if (invocation.selector == TrelixInterfaces::progressSelector) {
        if (auto progress = invocation.arguments[0].as<FFmpegProgress>())
            listener->progress(*progress);
    } else if (auto status = invocation.arguments[0].as<FFmpegStatus>()) {
        listener->status(*status);
    }
    return true;
}

} // namespace

const std::string& TrelixInterfaces::invokeSelector() {
    static const std::string selector = "invokeJob:endpoint:request:fileTokens:fileHandles:reply:";
    return selector;
}

linkwell::Interface TrelixInterfaces::invoke() {
    ClassSet text{&WireClass::string()};
    // Each entry gives the selector, one class set per argument, whether a reply is expected, and
    // the class sets of the reply's arguments. A set for a list names the array and its element
    // class together, which is why the dispatcher still checks each item. The reply's first set is
    // wide because one invoke serves requests with different results, FFmpegVersion among them.
    std::vector<linkwell::Interface::Method> methods{
        {invokeSelector(),
         {text, ClassSet{&WireClass::endpoint()}, ClassSet{&FFmpegRequest::codingClass()},
          ClassSet{&WireClass::array(), &WireClass::string()},
          ClassSet{&WireClass::array(), &WireClass::fileHandle()}},
         true,
         {ClassSet{&WireClass::dictionary(), &WireClass::array(), &WireClass::string(),
                   &WireClass::number(), &WireClass::data(), &WireClass::date(), &WireClass::null(),
                   &FFmpegVersion::codingClass()},
          ClassSet{&WireClass::error()}}},
        {cancelSelector, {text}, false, {}},
    };
    return linkwell::Interface(
        invokeProtocolName, std::move(methods), dispatchInvoke,
        [](std::shared_ptr<linkwell::Connection> connection, ErrorHandler onError) {
            // std::any gives its content back only under the exact type stored, so the pointer is
            // converted to the protocol type first; stored as a pointer to InvokeProxy, a cast to
            // the protocol pointer would fail.
            return std::any(std::shared_ptr<TrelixInvokeProtocol>(
                std::make_shared<InvokeProxy>(std::move(connection), std::move(onError))));
        });
}

linkwell::Interface TrelixInterfaces::status() {
    std::vector<linkwell::Interface::Method> methods{
        {progressSelector, {ClassSet{&FFmpegProgress::codingClass()}}, false, {}},
        {statusSelector, {ClassSet{&FFmpegStatus::codingClass()}}, false, {}},
    };
    // Follows the same pattern as invoke(), including the conversion to the protocol pointer
    // before it goes into std::any.
    return linkwell::Interface(
        statusProtocolName, std::move(methods), dispatchStatus,
        [](std::shared_ptr<linkwell::Connection> connection, ErrorHandler onError) {
            return std::any(std::shared_ptr<TrelixStatusProtocol>(
                std::make_shared<StatusProxy>(std::move(connection), std::move(onError))));
        });
}

// Asks the dynamic loader which file holds this very function and builds the path from that file's
// folder, so the result depends on neither the working directory nor the location of the client
// program. Code loaded from /opt/t/lib/libt.so gives
// /opt/t/lib/../libexec/TrelixService/TrelixService. An empty text means that the library could
// not be located; whether the executable exists is not tested.
std::string TrelixInterfaces::bundledServiceExecutable() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&TrelixInterfaces::bundledServiceExecutable), &info) ==
            0 ||
        !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // Resolves symbolic links, so that the folder is that of the real library and not of a link to
    // it. realpath needs a buffer of PATH_MAX bytes.
    if (!::realpath(info.dli_fname, resolved))
        return {};
    std::string library(resolved);
    auto slash = library.rfind('/');
    if (slash == std::string::npos)
        return {};
    return library.substr(0, slash) + "/../libexec/TrelixService/TrelixService";
}

void TrelixInterfaces::registerBundledService() {
    auto& catalog = linkwell::ServiceCatalog::shared();
    // A name already in the catalog keeps its entry, so a program can register another executable
    // beforehand; the bundled path is then not even looked up.
    if (!catalog.contains(serviceName))
        catalog.registerExecutable(serviceName, bundledServiceExecutable());
}

} // namespace trelix
