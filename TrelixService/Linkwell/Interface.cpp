/*
 * Keeps the message table of a protocol and the answer-once rule for replies. Class sets are found
 * by a linear search on the selector, then by an index from zero into the argument or reply list.
 * Dispatching and proxy making go to the functions given to the constructor.
 */
#include "Linkwell/Interface.h"

#include <stdexcept>

namespace linkwell {

ReplyBlock::ReplyBlock(Send send, Abandon abandon) : state_(std::make_shared<State>()) {
    state_->send = std::move(send);
    state_->abandon = std::move(abandon);
}

bool ReplyBlock::operator()(std::vector<Object> arguments) const {
    // The atomic exchange lets one of several racing callers see false and go on to send. The flag
    // is set before send runs, so an exception from send still leaves the block answered.
    if (!state_ || state_->answered.exchange(true))
        return false;
    if (state_->send)
        state_->send(std::move(arguments));
    return true;
}

bool ReplyBlock::answered() const {
    return state_ && state_->answered.load();
}

// Runs when the last copy of the block goes; a sent reply has set answered, so abandon is skipped.
ReplyBlock::State::~State() {
    if (!answered.load() && abandon)
        abandon();
}

Interface::Interface(std::string protocolName, std::vector<Method> methods, Dispatcher dispatcher,
                     ProxyFactory proxyFactory)
    : protocolName_(std::move(protocolName)), methods_(std::move(methods)),
      dispatcher_(std::move(dispatcher)), proxyFactory_(std::move(proxyFactory)) {}

const Interface::Method* Interface::method(std::string_view selector) const {
    for (const auto& m : methods_)
        if (m.selector == selector)
            return &m;
    return nullptr;
}

void Interface::setClasses(ClassSet classes, std::string_view selector, std::size_t argumentIndex,
                           bool ofReply) {
    for (auto& m : methods_) {
        if (m.selector != selector)
            continue;
        auto& list = ofReply ? m.replyArguments : m.arguments;
        if (argumentIndex >= list.size())
            throw std::invalid_argument("no such argument of " + std::string(selector));
        list[argumentIndex] = std::move(classes);
        return;
    }
    throw std::invalid_argument("no such message: " + std::string(selector));
}

// The reference points into methods_, so a later setClasses on the same argument changes what it
// shows.
const ClassSet& Interface::classes(std::string_view selector, std::size_t argumentIndex,
                                   bool ofReply) const {
    const Method* m = method(selector);
    if (!m)
        throw std::invalid_argument("no such message: " + std::string(selector));
    const auto& list = ofReply ? m->replyArguments : m->arguments;
    if (argumentIndex >= list.size())
        throw std::invalid_argument("no such argument of " + std::string(selector));
    return list[argumentIndex];
}

} // namespace linkwell
