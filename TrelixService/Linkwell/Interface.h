// What one side of a connection offers: a protocol's name, its messages
// (selectors) with the classes each argument and each reply argument may
// carry, how a decoded message reaches the object that implements the
// protocol, and how a typed proxy for the protocol is made.
#pragma once

#include "Linkwell/Coding.h"
#include "Linkwell/Object.h"

#include <any>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell {

class Connection;

// Called when a message cannot be delivered, or its reply will never come.
using ErrorHandler = std::function<void(const RemoteError&)>;

// Base of every object that can be exported on a connection. A protocol's
// dispatcher finds the protocol on it with dynamic_cast.
class ExportedObject {
public:
    virtual ~ExportedObject() = default;
};

// Answers one received message, once. Copies share the answer: the first call
// sends it, later calls are ignored. When the last copy goes unanswered, the
// sender's error handler hears ConnectionError::replyAbandoned, so a sender
// always learns the outcome.
class ReplyBlock {
public:
    using Send = std::function<void(std::vector<Object> arguments)>;
    using Abandon = std::function<void()>;

    ReplyBlock() = default;
    ReplyBlock(Send send, Abandon abandon);

    explicit operator bool() const { return state_ != nullptr; }
    // True when this call sent the reply; false when it had been sent before.
    bool operator()(std::vector<Object> arguments) const;
    bool answered() const;

private:
    struct State {
        Send send;
        Abandon abandon;
        std::atomic<bool> answered{false};
        ~State();
    };
    std::shared_ptr<State> state_;
};

// One received message, decoded: its arguments are of the classes the
// interface allows.
struct Invocation {
    std::string selector;
    std::vector<Object> arguments;
    ReplyBlock reply; // empty when the message expects none
};

class Interface {
public:
    struct Method {
        std::string selector;
        std::vector<ClassSet> arguments; // one set per argument
        bool hasReply = false;
        std::vector<ClassSet> replyArguments;
    };
    // Calls the protocol method on target; false when target does not
    // implement the protocol (the message is then dropped). Throws
    // DecodingError for arguments that passed their class sets but are not
    // what the protocol takes (a nested array where texts belong, a missing
    // argument): the message is then undecodable and the connection ends.
    using Dispatcher = std::function<bool(ExportedObject& target, Invocation&& invocation)>;
    // Makes a typed proxy (a std::shared_ptr<Protocol> inside the std::any)
    // that sends each call as a message on the connection.
    using ProxyFactory =
        std::function<std::any(std::shared_ptr<Connection> connection, ErrorHandler onError)>;

    Interface(std::string protocolName, std::vector<Method> methods, Dispatcher dispatcher,
              ProxyFactory proxyFactory);

    const std::string& protocolName() const { return protocolName_; }
    const std::vector<Method>& methods() const { return methods_; }
    const Method* method(std::string_view selector) const;

    // Replaces the classes allowed for one argument of a message or of its
    // reply; throws std::invalid_argument for an unknown selector or index.
    void setClasses(ClassSet classes, std::string_view selector, std::size_t argumentIndex,
                    bool ofReply);
    const ClassSet& classes(std::string_view selector, std::size_t argumentIndex,
                            bool ofReply) const;

    bool dispatch(ExportedObject& target, Invocation&& invocation) const {
        return dispatcher_(target, std::move(invocation));
    }
    std::any makeProxy(std::shared_ptr<Connection> connection, ErrorHandler onError) const {
        return proxyFactory_(std::move(connection), std::move(onError));
    }

private:
    std::string protocolName_;
    std::vector<Method> methods_;
    Dispatcher dispatcher_;
    ProxyFactory proxyFactory_;
};

} // namespace linkwell
