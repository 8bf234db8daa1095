/*
 * Runs a two-way message connection over a packet socket, with one detached thread for each
 * connection that has been resumed. Connection is a thin handle; ConnectionCore holds the state. A
 * sender encodes its message on its own thread, queues it under the mutex and wakes the
 * connection's thread, which connects when needed, writes the queue and reads what arrives.
 * Incoming calls are checked against the exported interface and dispatched, while replies are
 * matched by number to the handlers that wait for them. Handlers run with the mutex released, and
 * nothing moves before resume().
 */
#include "Linkwell/Connection.h"

#include "Linkwell/PacketSocket.h"
#include "Linkwell/ServiceCatalog.h"
#include "Support/WakeEvent.h"

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <syslog.h>
#include <thread>

namespace linkwell {

RemoteError ConnectionError::make(Code code) {
    const char* text = "";
    switch (code) {
    case interrupted:
        text = "The connection to the peer was interrupted.";
        break;
    case invalidated:
        text = "The connection was invalidated.";
        break;
    case replyAbandoned:
        text = "The peer dropped the reply without answering.";
        break;
    case unencodable:
        text = "The message could not be encoded.";
        break;
    case serviceUnavailable:
        text = "The service could not be reached.";
        break;
    case undecodable:
        text = "A message from the peer could not be decoded.";
        break;
    }
    return RemoteError{std::string(domain), code, text};
}

namespace detail {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long invalidate() keeps writing what was queued before it.
constexpr auto drainLimit = std::chrono::seconds(3);
// How long a connection request may wait for room on a listener's socket.
constexpr int connectTimeoutMs = 5000;

std::string dumpMessage(const json& message) {
    // Texts that are not UTF-8 cannot be JSON; they travel with U+FFFD.
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Opens a connection to the listener behind endpoint: a new socket pair, one
// end handed to the listener.
UniqueFd connectTo(const Endpoint& endpoint, int& error) {
    if (!endpoint.valid()) {
        error = EBADF;
        return UniqueFd();
    }
    SocketPair sockets = makeSocketPair();
    std::vector<UniqueFd> fds;
    fds.push_back(std::move(sockets.second));
    // The single "C" packet carries the listener's end of the pair. The send may wait up to the
    // 5000 ms limit for room, so callers must not hold the mutex here.
    if (sendPacketWaiting(endpoint.socket(), "C", fds, connectTimeoutMs, error) != IOResult::done)
        return UniqueFd();
    // run() reads and writes this socket with the mutex held, so a call that blocked would also
    // stop every thread that wants to send.
    setNonBlocking(sockets.first.get());
    return std::move(sockets.first);
}

} // namespace

// Shared state of one connection. The thread started by resume() holds a shared_ptr to the core,
// so the core lives until run() ends even when the Connection is gone. mutex_ guards the state
// that both senders and that thread touch; it is not recursive, so no handler may be called while
// it is held.
class ConnectionCore : public std::enable_shared_from_this<ConnectionCore> {
public:
    // The roles differ in how they get a socket. An endpointClient connects as soon as it is
    // resumed, an accepted core starts out with its socket, and a serviceClient waits for a queued
    // message. When the peer goes, only a serviceClient can carry on.
    enum class Role { endpointClient, accepted, serviceClient };

    explicit ConnectionCore(Role role) : role_(role), wake_(trelix::WakeEvent::create()) {}

    Role role_;
    Endpoint target_;         // endpointClient
    std::string serviceName_; // serviceClient
    std::function<void()> onFinished_;

    void adoptSocket(UniqueFd socket) {
        std::lock_guard lock(mutex_);
        setNonBlocking(socket.get());
        socket_ = std::move(socket);
        connected_ = true;
    }

    void setExportedInterface(Interface interface) {
        std::lock_guard lock(mutex_);
        exportedInterface_ = std::make_shared<const Interface>(std::move(interface));
    }
    void setExportedObject(std::shared_ptr<ExportedObject> object) {
        std::lock_guard lock(mutex_);
        if (!finished_)
            exportedObject_ = std::move(object);
    }
    void setRemoteObjectInterface(Interface interface) {
        std::lock_guard lock(mutex_);
        remoteInterface_ = std::make_shared<const Interface>(std::move(interface));
    }
    std::shared_ptr<const Interface> remoteInterface() const {
        std::lock_guard lock(mutex_);
        return remoteInterface_;
    }
    void setInterruptionHandler(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        interruptionHandler_ = std::move(handler);
    }
    void setInvalidationHandler(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        invalidationHandler_ = std::move(handler);
    }
    void setIdleTimeout(std::chrono::milliseconds timeout) {
        std::lock_guard lock(mutex_);
        idleTimeout_ = timeout;
        // The thread may be waiting with a timeout worked out from the old value.
        wake();
    }

    // Does nothing once invalidation has begun. The first call starts the thread, later ones only
    // wake it; started_ keeps a second thread from ever running on the same socket.
    void resume() {
        std::lock_guard lock(mutex_);
        if (finished_ || invalidating_)
            return;
        suspended_ = false;
        if (!started_) {
            started_ = true;
            std::thread([self = shared_from_this()] { self->run(); }).detach();
        }
        wake();
    }

    // The thread stays alive but leaves the socket out of its poll, so arrived data waits in the
    // socket and messages wait in the queue.
    void suspend() {
        std::lock_guard lock(mutex_);
        suspended_ = true;
        wake();
    }

    // With a running thread this only sets the deadline and wakes it; the thread drains the queue
    // and calls finish(). Without one, finish() runs right here and the handlers run on the
    // caller's thread. The inner scope lets go of the mutex first, because finish() locks it
    // again.
    void invalidate() {
        {
            std::lock_guard lock(mutex_);
            if (finished_ || invalidating_)
                return;
            invalidating_ = true;
            drainDeadline_ = Clock::now() + drainLimit;
            if (started_) {
                wake();
                return;
            }
        }
        finish(ConnectionError::invalidated);
    }

    bool isInvalidated() const {
        std::lock_guard lock(mutex_);
        return finished_ || invalidating_;
    }

    std::optional<unsigned> peerUserID() const {
        std::lock_guard lock(mutex_);
        if (!connected_)
            return std::nullopt;
        return detail::peerUserID(socket_.get());
    }

    // Misuse, such as an unknown selector or a wrong argument count, throws on the caller's
    // thread, while trouble in sending goes to the handlers. Encoding runs without the lock, so it
    // sits between two checks of the state.
    void send(std::string_view selector, std::vector<Object> arguments, ErrorHandler onError,
              std::optional<std::pair<ReplyHandler, ErrorHandler>> reply) {
        auto interface = remoteInterface();
        if (!interface)
            throw std::logic_error("no remote interface is set on this connection");
        const Interface::Method* method = interface->method(selector);
        if (!method)
            throw std::logic_error("the remote interface has no message " + std::string(selector));
        if (method->arguments.size() != arguments.size() || method->hasReply != reply.has_value())
            throw std::logic_error("wrong arguments for " + std::string(selector));

        // 0 means that the message carries no reply number; real numbers start at 1. The number is
        // taken before encoding because it is part of the message text, and a failed encoding
        // merely leaves a gap.
        std::uint64_t replyID = 0;
        {
            std::lock_guard lock(mutex_);
            if (!finished_ && !invalidating_ && reply)
                replyID = nextReplyID_++;
        }
        json message{{"op", "call"}, {"if", interface->protocolName()}, {"sel", selector}};
        if (replyID)
            message["rid"] = replyID;
        Outgoing outgoing;
        try {
            outgoing = encoded(std::move(message), arguments, "message too large");
        } catch (const EncodingError& e) {
            ::syslog(LOG_ERR, "Connection.send->%s cannot be encoded: %s",
                     std::string(selector).c_str(), e.what());
            failNow(reply ? reply->second : onError, ConnectionError::unencodable);
            return;
        }
        outgoing.onError = std::move(onError);
        outgoing.replyID = replyID;
        {
            // The connection may have been invalidated during encoding. Registering the reply and
            // queuing the message under one lock means that the thread cannot see an answer before
            // its Pending entry exists.
            std::lock_guard lock(mutex_);
            if (!finished_ && !invalidating_) {
                if (reply) {
                    pending_[replyID] = Pending{method->replyArguments, std::move(reply->first),
                                                std::move(reply->second)};
                    // collectFailure() finds the handler of such a message through its replyID, so
                    // it lives in pending_ alone and cannot be called twice.
                    outgoing.onError = nullptr;
                }
                outgoing_.push_back(std::move(outgoing));
                lastActivity_ = Clock::now();
                wake();
                return;
            }
        }
        failNow(reply ? reply->second : outgoing.onError, ConnectionError::invalidated);
    }

    // Queues the answer to an incoming message.
    void sendReply(std::uint64_t replyID, std::vector<Object> arguments) {
        json message{{"op", "reply"}, {"rid", replyID}};
        Outgoing outgoing;
        try {
            outgoing = encoded(std::move(message), arguments, "reply too large");
        } catch (const EncodingError& e) {
            ::syslog(LOG_ERR, "Connection.reply->cannot be encoded: %s", e.what());
            // The peer is waiting for an answer, so it gets a replyAbandoned error instead of
            // silence.
            sendAbandon(replyID);
            return;
        }
        enqueue(std::move(outgoing));
    }

    void sendAbandon(std::uint64_t replyID) {
        Outgoing outgoing;
        outgoing.packets = fragment(dumpMessage(json{{"op", "abandon"}, {"rid", replyID}}));
        enqueue(std::move(outgoing));
    }

private:
    // One message on its way out. next is the index of the first packet not yet written, so a
    // value above 0 marks a message sent in part. The descriptors go with packet 0. A replyID
    // other than 0 means that the failure handler is in pending_.
    struct Outgoing {
        std::vector<std::string> packets;
        std::vector<UniqueFd> fds;
        std::size_t next = 0;
        ErrorHandler onError;
        std::uint64_t replyID = 0;
    };
    // What to do with one answer. The allowed classes are copied from the interface at sending
    // time, so a later setRemoteObjectInterface() does not change how the answer is read.
    struct Pending {
        std::vector<ClassSet> classes;
        ReplyHandler onReply;
        ErrorHandler onError;
    };
    using Failures = std::vector<std::pair<ErrorHandler, RemoteError>>;

    // The packets and descriptors of message with arguments as its "args";
    // throws EncodingError, with tooLarge as its text for a message over the
    // size limit.
    static Outgoing encoded(json message, const std::vector<Object>& arguments,
                            const char* tooLarge) {
        // One table serves all arguments, so the indexes run on: two arguments with one file
        // handle each get "fd" 0 and 1.
        DescriptorTable descriptors;
        json encodedArguments = json::array();
        for (const auto& argument : arguments)
            encodedArguments.push_back(archive(argument, descriptors));
        message["args"] = std::move(encodedArguments);
        std::string text = dumpMessage(message);
        if (text.size() > maximumMessageSize)
            throw EncodingError(tooLarge);
        Outgoing outgoing;
        outgoing.packets = fragment(text);
        outgoing.fds = std::move(descriptors.descriptors());
        return outgoing;
    }

    void wake() { wake_.signal(); }

    void enqueue(Outgoing outgoing) {
        std::lock_guard lock(mutex_);
        if (finished_ || invalidating_)
            return;
        outgoing_.push_back(std::move(outgoing));
        lastActivity_ = Clock::now();
        wake();
    }

    // Reports a message that cannot go out; runs on the sender's thread.
    void failNow(const ErrorHandler& handler, ConnectionError::Code code) {
        if (handler)
            handler(ConnectionError::make(code));
    }

    // Call without the mutex, as a handler may well send or invalidate. The list is emptied at the
    // end because run() uses the same one for its next round.
    static void report(Failures& failures) {
        for (auto& [handler, error] : failures)
            if (handler)
                handler(error);
        failures.clear();
    }

    // Takes the failure of one queued message (and of its reply, if any).
    void collectFailure(Outgoing& outgoing, const RemoteError& error, Failures& failures) {
        // Needs the mutex. For a message with a reply the handler is taken out of pending_ and the
        // entry erased, so a later sweep of pending_ does not report it again. An entry that is
        // already gone adds nothing.
        if (outgoing.replyID) {
            auto it = pending_.find(outgoing.replyID);
            if (it != pending_.end()) {
                failures.emplace_back(std::move(it->second.onError), error);
                pending_.erase(it);
            }
        } else if (outgoing.onError) {
            failures.emplace_back(std::move(outgoing.onError), error);
        }
    }

    // Body of the connection's thread. The mutex is held except while it polls, connects or runs
    // handlers, and what was read before such a gap may have changed, so each round starts from
    // the state again. A break out of the loop ends the connection for good through finish().
    void run() {
        std::unique_lock lock(mutex_);
        Failures failures;
        ConnectionError::Code reason = ConnectionError::invalidated;
        for (;;) {
            if (invalidating_) {
                // What was sent before invalidate() still goes out, also on
                // a connection that has yet to reach its listener.
                if (outgoing_.empty() || Clock::now() >= drainDeadline_)
                    break;
                // A service is not started just to drain the queue: for a serviceClient without a
                // socket the queued messages fail as invalidated in finish().
                if (!connected_ && (role_ != Role::endpointClient || !connectEndpoint(lock)))
                    break;
            }
            if (!connected_ && !suspended_ && !invalidating_) {
                if (role_ == Role::endpointClient) {
                    if (!connectEndpoint(lock))
                        break;
                } else if (role_ == Role::serviceClient && !outgoing_.empty()) {
                    connectService(lock, failures);
                    if (!failures.empty()) {
                        lock.unlock();
                        report(failures);
                        lock.lock();
                        continue;
                    }
                } else if (role_ == Role::accepted) {
                    break;
                }
            }

            pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {-1, 0, 0}};
            nfds_t count = 1;
            if (connected_ && !suspended_) {
                // POLLOUT is asked for only with something queued; a socket with room is ready at
                // once, so the loop would otherwise spin. POLLIN is left out during the drain,
                // when nothing more is read.
                short events = 0;
                if (!invalidating_)
                    events |= POLLIN;
                if (!outgoing_.empty())
                    events |= POLLOUT;
                fds[1] = {socket_.get(), events, 0};
                count = 2;
            }
            int timeout = -1;
            auto now = Clock::now();
            if (invalidating_) {
                timeout = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(drainDeadline_ - now)
                        .count());
                timeout = std::max(timeout, 0);
            } else if (idleEligible()) {
                auto deadline = lastActivity_ + idleTimeout_;
                if (now >= deadline) {
                    letGoOfService();
                    continue;
                }
                // The count is cut down to whole milliseconds, so 1 is added: with 0.4 ms left the
                // timeout is 1, not 0, and the loop does not spin until the deadline.
                timeout = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() +
                    1);
            }

            lock.unlock();
            int ready = ::poll(fds, count, timeout);
            lock.lock();
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                ::syslog(LOG_ERR, "Connection.run->poll failed (%d)", errno);
                break;
            }
            // Signals are sent under the mutex, after the change they announce, and the state is
            // read again at the top of the loop, so clearing here loses no change.
            if (fds[0].revents)
                wake_.clear();
            if (count < 2 || !connected_)
                continue;
            short revents = fds[1].revents;
            bool peerGone = false;
            if (revents & POLLOUT)
                peerGone = !writeQueued(failures);
            // A hangup goes through the read path too, so messages that arrived before the peer
            // left are still handled.
            if (!peerGone && (revents & (POLLIN | POLLHUP | POLLERR))) {
                if (invalidating_)
                    peerGone = true; // nothing more will be read
                else
                    peerGone = !readAvailable(lock);
            }
            if (!failures.empty()) {
                lock.unlock();
                report(failures);
                lock.lock();
            }
            if (peerGone) {
                if (role_ != Role::serviceClient || invalidating_ || protocolBroken_)
                    break;
                interrupt(lock);
            }
        }
        lock.unlock();
        finish(reason);
    }

    bool idleEligible() const {
        // Besides an empty queue this needs no answers outstanding and nothing exported, because
        // the service may still call an exported object.
        return role_ == Role::serviceClient && connected_ && outgoing_.empty() &&
               pending_.empty() && !exportedObject_;
    }

    // Lets an idle service go: it may exit; the next message starts it again.
    void letGoOfService() {
        socket_.reset();
        connected_ = false;
        lease_.reset();
        // Packets of a half-received message must not be joined with those of the next socket.
        assembler_ = MessageAssembler();
    }

    bool connectEndpoint(std::unique_lock<std::mutex>& lock) {
        // The target is copied and the lock let go because connecting may wait up to 5 seconds.
        // The lock is held again on return, whatever the result.
        Endpoint target = target_;
        lock.unlock();
        int error = 0;
        UniqueFd socket = connectTo(target, error);
        lock.lock();
        if (!socket)
            return false;
        socket_ = std::move(socket);
        connected_ = true;
        return true;
    }

    void connectService(std::unique_lock<std::mutex>& lock, Failures& failures) {
        bool restart = restartNext_;
        lock.unlock();
        UniqueFd socket;
        std::shared_ptr<ServiceCatalog::Lease> lease;
        for (int attempt = 0; attempt < 2 && !socket; ++attempt) {
            // The first try asks for a restart only when restartNext_ was set; the second always
            // does, so a lease whose endpoint cannot be reached is replaced once. No lease at all
            // ends the attempts.
            lease = ServiceCatalog::shared().acquire(serviceName_, restart || attempt > 0);
            if (!lease)
                break;
            int error = 0;
            socket = connectTo(lease->endpoint(), error);
        }
        lock.lock();
        if (!socket) {
            ::syslog(LOG_ERR, "Connection.connect->service %s is unavailable",
                     serviceName_.c_str());
            auto error = ConnectionError::make(ConnectionError::serviceUnavailable);
            // Messages queued while the lock was off fail as well. The connection itself stays
            // usable, and restartNext_ keeps its value for the next message.
            for (auto& outgoing : outgoing_)
                collectFailure(outgoing, error, failures);
            outgoing_.clear();
            return;
        }
        restartNext_ = false;
        socket_ = std::move(socket);
        lease_ = std::move(lease);
        connected_ = true;
        lastActivity_ = Clock::now();
    }

    // The service went away: what was outstanding fails, the connection stays
    // usable and starts the service again for the next message.
    void interrupt(std::unique_lock<std::mutex>& lock) {
        Failures failures;
        auto error = ConnectionError::make(ConnectionError::interrupted);
        // Part of this message went out on the old socket, and its remaining packets would make no
        // sense on a new one.
        if (!outgoing_.empty() && outgoing_.front().next > 0) {
            collectFailure(outgoing_.front(), error, failures);
            outgoing_.pop_front();
        }
        for (auto& [id, pending] : pending_)
            failures.emplace_back(std::move(pending.onError), error);
        pending_.clear();
        letGoOfService();
        restartNext_ = true;
        auto handler = interruptionHandler_;
        lock.unlock();
        report(failures);
        if (handler)
            handler();
        lock.lock();
    }

    // Writes queued packets while the socket takes them; false when the peer
    // is gone.
    bool writeQueued(Failures& failures) {
        while (!outgoing_.empty()) {
            Outgoing& front = outgoing_.front();
            bool refused = false;
            // next moves on only after a packet is taken, so when the socket is full the message
            // resumes at the same packet once poll() reports room. Descriptors go with the first
            // packet only; repeating them would give the peer extra copies.
            while (front.next < front.packets.size() && !refused) {
                static const std::vector<UniqueFd> none;
                int error = 0;
                IOResult result = sendPacket(socket_.get(), front.packets[front.next],
                                             front.next == 0 ? front.fds : none, error);
                if (result == IOResult::wouldBlock)
                    return true;
                if (result == IOResult::endOfStream)
                    return false;
                // After the first packet the peer holds a partial message, so a failure there ends
                // the exchange on this socket instead of dropping the message alone.
                if (result == IOResult::failed) {
                    // A message the socket will never take is dropped alone.
                    if (front.next != 0 || (error != EMSGSIZE && error != ETOOMANYREFS))
                        return false;
                    ::syslog(LOG_ERR, "Connection.send->message refused by the socket (%d)", error);
                    collectFailure(front, ConnectionError::make(ConnectionError::unencodable),
                                   failures);
                    refused = true;
                    break;
                }
                ++front.next;
            }
            outgoing_.pop_front();
            lastActivity_ = Clock::now();
        }
        return true;
    }

    // Reads and handles what has arrived; false when the peer is gone or
    // broke the protocol.
    bool readAvailable(std::unique_lock<std::mutex>& lock) {
        // At most 256 packets in one go, so that a busy peer cannot keep the thread from writing
        // and from the wake event; poll() reports what is left.
        for (int budget = 0; budget < 256; ++budget) {
            // A handler run by handle() may have suspended or invalidated the connection in the
            // meantime.
            if (invalidating_ || suspended_ || !connected_)
                return true;
            Packet packet;
            int error = 0;
            IOResult result = receivePacket(socket_.get(), packet, error);
            if (result == IOResult::wouldBlock)
                return true;
            if (result != IOResult::done) {
                if (result == IOResult::failed) {
                    ::syslog(LOG_ERR, "Connection.receive->failed (%d)", error);
                    // These two count as a protocol fault and not as a lost peer, so a
                    // serviceClient ends instead of restarting its service.
                    protocolBroken_ = error == EMSGSIZE || error == EBADMSG;
                }
                return false;
            }
            std::optional<MessageAssembler::Message> message;
            try {
                message = assembler_.add(std::move(packet));
            } catch (const ProtocolError& e) {
                return brokeProtocol(e.what());
            }
            if (!message)
                continue;
            lastActivity_ = Clock::now();
            // handle() locks the mutex itself and runs user code. Messages are handled one by one
            // on this thread in order of arrival, so a slow handler holds up reading and writing
            // on this connection.
            lock.unlock();
            bool ok = handle(std::move(*message));
            lock.lock();
            if (!ok) {
                protocolBroken_ = true;
                return false;
            }
        }
        return true;
    }

    bool brokeProtocol(const char* why) {
        protocolBroken_ = true;
        return logViolation(why);
    }

    // Handles one whole message, without the lock; false for a message that
    // breaks the protocol (the connection is then dropped).
    bool handle(MessageAssembler::Message message) {
        json parsed = json::parse(message.text, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return logViolation("a message is not a JSON object");
        DescriptorTable descriptors;
        descriptors.adopt(std::move(message.fds));
        auto op = parsed.find("op");
        if (op == parsed.end() || !op->is_string())
            return logViolation("a message has no operation");
        if (*op == "call")
            return handleCall(parsed, descriptors);
        auto rid = parsed.find("rid");
        if (rid == parsed.end() || !rid->is_number_unsigned())
            return logViolation("a reply names no message");
        Pending pending;
        {
            // The entry is taken out before its handler runs, so each number is answered once and
            // a second reply to it breaks the protocol. No other code can reach these handlers any
            // more, which is why the failure paths below call onError themselves.
            std::lock_guard lock(mutex_);
            auto it = pending_.find(rid->get<std::uint64_t>());
            if (it == pending_.end())
                return logViolation("a reply to no message outstanding");
            pending = std::move(it->second);
            pending_.erase(it);
        }
        if (*op == "abandon") {
            if (pending.onError)
                pending.onError(ConnectionError::make(ConnectionError::replyAbandoned));
            return true;
        }
        if (*op != "reply") {
            if (pending.onError)
                pending.onError(ConnectionError::make(ConnectionError::undecodable));
            return logViolation("unknown operation");
        }
        std::vector<Object> arguments;
        auto args = parsed.find("args");
        std::string failure;
        if (args == parsed.end() || !args->is_array() || args->size() != pending.classes.size()) {
            failure = "a reply has the wrong number of arguments";
        } else {
            try {
                for (std::size_t i = 0; i < args->size(); ++i)
                    arguments.push_back(unarchive((*args)[i], pending.classes[i], descriptors));
            } catch (const DecodingError& e) {
                failure = e.what();
            }
        }
        if (!failure.empty()) {
            if (pending.onError)
                pending.onError(ConnectionError::make(ConnectionError::undecodable));
            return logViolation(failure.c_str());
        }
        if (pending.onReply)
            pending.onReply(std::move(arguments));
        return true;
    }

    bool handleCall(const json& message, DescriptorTable& descriptors) {
        std::shared_ptr<const Interface> interface;
        std::shared_ptr<ExportedObject> object;
        {
            // The copies keep the interface and the object alive through the call, even if another
            // thread replaces them.
            std::lock_guard lock(mutex_);
            interface = exportedInterface_;
            object = exportedObject_;
        }
        auto rid = message.find("rid");
        std::optional<std::uint64_t> replyID;
        if (rid != message.end()) {
            if (!rid->is_number_unsigned())
                return logViolation("a message with a malformed reply number");
            replyID = rid->get<std::uint64_t>();
        }
        auto protocol = message.find("if");
        auto selector = message.find("sel");
        if (protocol == message.end() || !protocol->is_string() || selector == message.end() ||
            !selector->is_string())
            return logViolation("a message names no interface or selector");
        // Having nothing exported does not count as a broken protocol, so the connection stays and
        // a waiting caller gets its reply abandoned.
        if (!interface || !object) {
            ::syslog(LOG_ERR, "Connection.receive->%s arrived, but nothing is exported",
                     selector->get_ref<const std::string&>().c_str());
            if (replyID)
                sendAbandon(*replyID);
            return true;
        }
        if (*protocol != interface->protocolName())
            return logViolation("a message for another interface");
        const Interface::Method* method =
            interface->method(selector->get_ref<const std::string&>());
        if (!method)
            return logViolation("a message the interface does not have");
        if (method->hasReply != replyID.has_value())
            return logViolation("a message whose reply does not match its interface");
        auto args = message.find("args");
        if (args == message.end() || !args->is_array() || args->size() != method->arguments.size())
            return logViolation("a message with the wrong number of arguments");

        Invocation invocation;
        invocation.selector = method->selector;
        try {
            for (std::size_t i = 0; i < args->size(); ++i)
                invocation.arguments.push_back(
                    unarchive((*args)[i], method->arguments[i], descriptors));
        } catch (const DecodingError& e) {
            return logViolation(e.what());
        }
        if (replyID) {
            // A weak pointer, so a reply block kept long after the call does not keep the core
            // alive. An answer given when the core is gone is dropped.
            std::weak_ptr<ConnectionCore> weakSelf = weak_from_this();
            std::uint64_t id = *replyID;
            invocation.reply = ReplyBlock(
                [weakSelf, id](std::vector<Object> arguments) {
                    if (auto self = weakSelf.lock())
                        self->sendReply(id, std::move(arguments));
                },
                [weakSelf, id] {
                    if (auto self = weakSelf.lock())
                        self->sendAbandon(id);
                });
        }
        // DecodingError has to be caught first, as it is a std::exception as well: it counts as a
        // broken protocol, while other standard exceptions are logged and leave the connection
        // open.
        try {
            if (!interface->dispatch(*object, std::move(invocation)))
                ::syslog(LOG_ERR, "Connection.receive->the exported object does not implement %s",
                         interface->protocolName().c_str());
        } catch (const DecodingError& e) {
            return logViolation(e.what());
        } catch (const std::exception& e) {
            ::syslog(LOG_ERR, "Connection.receive->%s failed: %s", method->selector.c_str(),
                     e.what());
        }
        return true;
    }

    static bool logViolation(const char* why) {
        ::syslog(LOG_ERR, "Connection.receive->peer broke the protocol: %s", why);
        return false;
    }

    // Runs its body once. Under the lock it marks the end and moves handlers, failures and the
    // exported object out; after that, failures are reported first, then the invalidation handler,
    // then onFinished_. Giving them up also breaks a cycle in which a handler holds the
    // Connection, which holds the core.
    void finish(ConnectionError::Code code) {
        Failures failures;
        std::function<void()> invalidation, finished;
        std::shared_ptr<ExportedObject> object;
        {
            std::lock_guard lock(mutex_);
            if (finished_)
                return;
            finished_ = true;
            invalidating_ = true;
            connected_ = false;
            socket_.reset();
            lease_.reset();
            auto error = ConnectionError::make(code);
            // The queue goes first: collectFailure() erases the entries of its messages, so the
            // sweep of pending_ is left with those already sent.
            for (auto& outgoing : outgoing_)
                collectFailure(outgoing, error, failures);
            outgoing_.clear();
            for (auto& [id, pending] : pending_)
                failures.emplace_back(std::move(pending.onError), error);
            pending_.clear();
            invalidation = std::move(invalidationHandler_);
            interruptionHandler_ = nullptr;
            finished = std::move(onFinished_);
            object = std::move(exportedObject_);
        }
        report(failures);
        if (invalidation)
            invalidation();
        if (finished)
            finished();
        // The exported object (and whatever it holds) goes last, outside the lock.
        object.reset();
    }

    mutable std::mutex mutex_;
    trelix::WakeEvent wake_;
    UniqueFd socket_;
    std::shared_ptr<ServiceCatalog::Lease> lease_;
    bool connected_ = false;
    bool restartNext_ = false;
    bool suspended_ = true;
    bool started_ = false;
    // Once true, neither this nor finished_ goes back to false, so code that finds one set may
    // give up for good.
    bool invalidating_ = false;
    bool finished_ = false;
    bool protocolBroken_ = false;
    Clock::time_point drainDeadline_;
    Clock::time_point lastActivity_ = Clock::now();
    std::chrono::milliseconds idleTimeout_{30000};
    std::shared_ptr<const Interface> exportedInterface_;
    std::shared_ptr<const Interface> remoteInterface_;
    std::shared_ptr<ExportedObject> exportedObject_;
    std::function<void()> interruptionHandler_;
    std::function<void()> invalidationHandler_;
    std::deque<Outgoing> outgoing_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextReplyID_ = 1;
    MessageAssembler assembler_;
};

} // namespace detail

using detail::ConnectionCore;

// The flag is true for connect() and toService() and false for accepted(), whose connection, once
// resumed, goes on after its handle is dropped, held by its thread.
Connection::Connection(Private, std::shared_ptr<detail::ConnectionCore> core,
                       bool invalidateOnDestroy)
    : core_(std::move(core)), invalidateOnDestroy_(invalidateOnDestroy) {}

Connection::~Connection() {
    // Only starts the end: a running thread still has up to 3 seconds to write what is queued.
    if (invalidateOnDestroy_)
        core_->invalidate();
}

std::shared_ptr<Connection> Connection::connect(const Endpoint& endpoint) {
    auto core = std::make_shared<ConnectionCore>(ConnectionCore::Role::endpointClient);
    core->target_ = endpoint;
    return std::make_shared<Connection>(Private{}, std::move(core), true);
}

std::shared_ptr<Connection> Connection::toService(std::string name) {
    auto core = std::make_shared<ConnectionCore>(ConnectionCore::Role::serviceClient);
    core->serviceName_ = std::move(name);
    return std::make_shared<Connection>(Private{}, std::move(core), true);
}

std::shared_ptr<Connection> Connection::accepted(UniqueFd socket,
                                                 std::function<void()> onFinished) {
    auto core = std::make_shared<ConnectionCore>(ConnectionCore::Role::accepted);
    core->onFinished_ = std::move(onFinished);
    core->adoptSocket(std::move(socket));
    return std::make_shared<Connection>(Private{}, std::move(core), false);
}

void Connection::setExportedInterface(Interface interface) {
    core_->setExportedInterface(std::move(interface));
}
void Connection::setExportedObject(std::shared_ptr<ExportedObject> object) {
    core_->setExportedObject(std::move(object));
}
void Connection::setRemoteObjectInterface(Interface interface) {
    core_->setRemoteObjectInterface(std::move(interface));
}
void Connection::setInterruptionHandler(std::function<void()> handler) {
    core_->setInterruptionHandler(std::move(handler));
}
void Connection::setInvalidationHandler(std::function<void()> handler) {
    core_->setInvalidationHandler(std::move(handler));
}
void Connection::setIdleTimeout(std::chrono::milliseconds timeout) {
    core_->setIdleTimeout(timeout);
}
void Connection::resume() {
    core_->resume();
}
void Connection::suspend() {
    core_->suspend();
}
void Connection::invalidate() {
    core_->invalidate();
}
bool Connection::isInvalidated() const {
    return core_->isInvalidated();
}
std::optional<unsigned> Connection::peerUserID() const {
    return core_->peerUserID();
}

void Connection::send(std::string_view selector, std::vector<Object> arguments,
                      ErrorHandler onError) {
    core_->send(selector, std::move(arguments), std::move(onError), std::nullopt);
}

void Connection::sendWithReply(std::string_view selector, std::vector<Object> arguments,
                               ReplyHandler onReply, ErrorHandler onError) {
    core_->send(selector, std::move(arguments), nullptr,
                std::make_pair(std::move(onReply), std::move(onError)));
}

std::any Connection::makeProxy(ErrorHandler onError) {
    auto interface = core_->remoteInterface();
    if (!interface)
        throw std::logic_error("no remote interface is set on this connection");
    // shared_from_this() needs the Connection to be held by a shared_ptr, as the three factories
    // arrange.
    return interface->makeProxy(shared_from_this(), std::move(onError));
}

} // namespace linkwell
