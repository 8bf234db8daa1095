// One whole message as a connection receives it, on either side of the
// transcoding service: a call of the invoke interface (the service's side) or
// of the status interface (a job listener's side), or the reply to an invoke
// (the client's side). It is checked and decoded the way a connection does,
// against the classes the interface allows, and then handed to objects that
// implement the protocols, as the service and its clients do.
#include "Cinderjob/FileDescriptorArguments.h"
#include "FuzzCheck.h"
#include "Linkwell/Coding.h"
#include "Linkwell/Interface.h"
#include "Linkwell/Object.h"
#include "Linkwell/UniqueFd.h"
#include "TrelixServiceFramework/FFmpegRequest.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixServiceFramework/TrelixInvokeProtocol.h"
#include "TrelixServiceFramework/TrelixStatusProtocol.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using linkwell::Object;
using nlohmann::json;
using orvane::fuzz::require;
using trelix::TrelixInterfaces;

namespace {

// The service's part once a job's invoke arrives: its request's arguments
// are what the task checks, and the job is answered once.
class Service final : public linkwell::ExportedObject, public trelix::TrelixInvokeProtocol {
public:
    void invoke(std::string, linkwell::Endpoint, trelix::FFmpegRequest request,
                std::vector<std::string>, std::vector<linkwell::FileHandle>, Reply reply) override {
        for (const std::string& argument : request.arguments())
            (void)trelix::FFmpegRequest::scratch(argument);
        (void)cinderjob::rewriteFileDescriptorArguments(request.arguments());
        reply(Object::string("Success"), std::nullopt);
    }
    void cancel(std::string) override {}
};

class StatusListener final : public linkwell::ExportedObject, public trelix::TrelixStatusProtocol {
public:
    void progress(trelix::FFmpegProgress progress) override { (void)progress.description(); }
    void status(trelix::FFmpegStatus) override {}
};

// A message may carry descriptors; some real ones stand beside every input so
// that file handles and endpoints decode.
linkwell::DescriptorTable someDescriptors() {
    std::vector<linkwell::UniqueFd> fds;
    for (int i = 0; i < 3; ++i)
        fds.emplace_back(::open("/dev/null", O_RDWR | O_CLOEXEC));
    linkwell::DescriptorTable table;
    table.adopt(std::move(fds));
    return table;
}

// A reply goes out archived, as the connection sends it.
linkwell::ReplyBlock replyBlock(const linkwell::Interface::Method& method) {
    return linkwell::ReplyBlock(
        [&method](std::vector<Object> arguments) {
            require(arguments.size() == method.replyArguments.size(),
                    "a reply has the arguments its method declares");
            linkwell::DescriptorTable descriptors;
            for (const Object& argument : arguments)
                (void)linkwell::archive(argument, descriptors);
        },
        [] {});
}

// A call, decoded against interface and delivered to target. What breaks the
// protocol goes no further: the connection drops such a peer.
void deliverCall(const json& message, const linkwell::Interface& interface,
                 linkwell::ExportedObject& target) {
    const auto rid = message.find("rid");
    if (rid != message.end() && !rid->is_number_unsigned())
        return;
    const auto selector = message.find("sel");
    if (selector == message.end() || !selector->is_string())
        return;
    const linkwell::Interface::Method* method =
        interface.method(selector->get_ref<const std::string&>());
    if (!method || method->hasReply != (rid != message.end()))
        return;
    const auto args = message.find("args");
    if (args == message.end() || !args->is_array() || args->size() != method->arguments.size())
        return;

    linkwell::DescriptorTable descriptors = someDescriptors();
    linkwell::Invocation invocation;
    invocation.selector = method->selector;
    try {
        for (std::size_t i = 0; i < args->size(); ++i)
            invocation.arguments.push_back(
                linkwell::unarchive((*args)[i], method->arguments[i], descriptors));
    } catch (const linkwell::DecodingError&) {
        return;
    }
    if (method->hasReply)
        invocation.reply = replyBlock(*method);
    try {
        (void)interface.dispatch(target, std::move(invocation));
    } catch (const std::exception&) {
        // The connection logs what the exported object throws and goes on.
    }
}

// The client's side: the reply to an invoke, decoded against the classes the
// invoke's reply allows, then read as the invoke proxy reads it.
void deliverReply(const json& message, const linkwell::Interface& invoke) {
    const linkwell::Interface::Method* method = invoke.method(TrelixInterfaces::invokeSelector());
    const auto args = message.find("args");
    if (args == message.end() || !args->is_array() || args->size() != method->replyArguments.size())
        return;
    linkwell::DescriptorTable descriptors = someDescriptors();
    std::vector<Object> arguments;
    try {
        for (std::size_t i = 0; i < args->size(); ++i)
            arguments.push_back(
                linkwell::unarchive((*args)[i], method->replyArguments[i], descriptors));
    } catch (const linkwell::DecodingError&) {
        return;
    }
    (void)arguments[1].asError();
    (void)arguments[0].toJSON();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const json message =
        json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return 0;
    const auto op = message.find("op");
    if (op == message.end() || !op->is_string())
        return 0;
    static const linkwell::Interface invoke = TrelixInterfaces::invoke();
    static const linkwell::Interface status = TrelixInterfaces::status();
    if (*op == "reply") {
        deliverReply(message, invoke);
        return 0;
    }
    if (*op != "call")
        return 0;
    const auto protocol = message.find("if");
    if (protocol == message.end() || !protocol->is_string())
        return 0;
    if (*protocol == invoke.protocolName()) {
        Service service;
        deliverCall(message, invoke, service);
    } else if (*protocol == status.protocolName()) {
        StatusListener listener;
        deliverCall(message, status, listener);
    }
    return 0;
}
