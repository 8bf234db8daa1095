/*
 * Takes connection requests from a rendezvous socket on a detached thread and hands each resulting
 * connection to a delegate. Listener only forwards to a shared ListenerCore, which the thread also
 * owns, so the core can outlive the Listener. One mutex guards the state; public calls change
 * flags and signal the wake event, and the thread rereads the flags after each poll. Nothing is
 * accepted until resume is called. The state change handler and the delegate are called with the
 * mutex released, so they may call back into the listener.
 */
#include "Linkwell/Listener.h"

#include "Linkwell/PacketSocket.h"
#include "Linkwell/ServiceCatalog.h"
#include "Support/WakeEvent.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace linkwell {
namespace detail {

class ListenerCore : public std::enable_shared_from_this<ListenerCore> {
public:
    ListenerCore(UniqueFd rendezvous, Endpoint endpoint)
        : rendezvous_(std::move(rendezvous)), endpoint_(std::move(endpoint)),
          wake_(trelix::WakeEvent::create()) {
        // receive reads with the mutex held until the socket would block; a blocking socket would
        // stall there and lock out the other methods.
        setNonBlocking(rendezvous_.get());
    }

    void setDelegate(std::weak_ptr<ListenerDelegate> delegate) {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }
    Endpoint endpoint() const {
        std::lock_guard lock(mutex_);
        return endpoint_;
    }

    // The thread starts on the first resume and holds a shared pointer to the core until run
    // returns. Later calls only clear the flag and wake it, and after invalidate they do nothing.
    void resume() {
        std::lock_guard lock(mutex_);
        if (invalidated_)
            return;
        suspended_ = false;
        if (!started_) {
            started_ = true;
            std::thread([self = shared_from_this()] { self->run(); }).detach();
        }
        wake();
    }
    // The wake makes a waiting poll return, so that the next round leaves out the rendezvous
    // socket. Requests sent meanwhile wait in that socket until resume.
    void suspend() {
        std::lock_guard lock(mutex_);
        suspended_ = true;
        wake();
    }
    void invalidate() {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            if (invalidated_)
                return;
            invalidated_ = true;
            // Without a thread nobody else would close the sockets, so it happens here. Once
            // started, run closes them, because its poll may be using the descriptor at this
            // moment.
            if (!started_) {
                rendezvous_.reset();
                endpoint_ = Endpoint();
            }
            // Copied under the lock and called after it: the mutex is not recursive, so a handler
            // asking isReachable would otherwise deadlock.
            handler = stateChange_;
            wake();
        }
        if (handler)
            handler();
    }
    bool isReachable() const {
        std::lock_guard lock(mutex_);
        return !invalidated_ && !closed_;
    }
    std::size_t openConnectionCount() const {
        std::lock_guard lock(mutex_);
        return openConnections_;
    }
    void setStateChangeHandler(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        stateChange_ = std::move(handler);
    }

private:
    void wake() { wake_.signal(); }

    void run() {
        std::unique_lock lock(mutex_);
        while (!invalidated_) {
            pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {rendezvous_.get(), POLLIN, 0}};
            // The wake event comes first in the array so that a suspended listener can poll a
            // count of 1 and still hear resume and invalidate.
            nfds_t count = suspended_ ? 1 : 2;
            lock.unlock();
            int ready = ::poll(fds, count, -1);
            lock.lock();
            if (ready < 0 && errno != EINTR) {
                ::syslog(LOG_ERR, "Listener.run->poll failed (%d)", errno);
                break;
            }
            if (fds[0].revents)
                wake_.clear();
            // The flag is read again because invalidate may have run while the lock was released.
            // With a count of 1 the second entry was not polled.
            if (invalidated_ || count < 2 || !fds[1].revents)
                continue;
            if (!receive(lock))
                break;
        }
        // Closing our end makes every endpoint lead nowhere.
        rendezvous_.reset();
        endpoint_ = Endpoint();
        // Reached after invalidate, a failed poll or the end of the stream. After invalidate on a
        // started listener the handler hears twice: once from there and once from here, when the
        // sockets are closed.
        bool changed = !closed_;
        closed_ = true;
        auto handler = stateChange_;
        lock.unlock();
        if (changed && handler)
            handler();
    }

    // Takes the connection requests waiting; false once no endpoint is left.
    bool receive(std::unique_lock<std::mutex>& lock) {
        // The caller holds the lock, and it is held again on every return, though it is released
        // around the callbacks. A bad request is logged or skipped and the loop goes on with the
        // next one.
        for (;;) {
            Packet packet;
            int error = 0;
            IOResult result = receivePacket(rendezvous_.get(), packet, error);
            if (result == IOResult::wouldBlock)
                return true;
            if (result == IOResult::endOfStream)
                return false;
            if (result == IOResult::failed) {
                if (error == EMSGSIZE || error == EBADMSG)
                    continue; // an oversized or empty request was dropped whole
                ::syslog(LOG_ERR, "Listener.receive->failed (%d)", error);
                return false;
            }
            // A valid request is the single byte C with exactly one descriptor, which becomes the
            // socket of the new connection.
            if (packet.bytes != "C" || packet.fds.size() != 1) {
                ::syslog(LOG_ERR, "Listener.receive->malformed connection request");
                continue;
            }
            UniqueFd socket = std::move(packet.fds[0]);
            int type = 0;
            socklen_t length = sizeof type;
            // A descriptor of any type can arrive in a packet; getsockopt fails for one that is
            // not a socket, and other socket types are refused.
            if (::getsockopt(socket.get(), SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
                type != SOCK_SEQPACKET) {
                ::syslog(LOG_ERR, "Listener.receive->connection request without a socket");
                continue;
            }
            // A peer whose user cannot be determined is refused like one of another user.
            auto uid = peerUserID(socket.get());
            if (!uid || *uid != ::geteuid()) {
                ::syslog(LOG_ERR, "Listener.receive->refused a connection from another user");
                continue;
            }
            // Counted before the connection exists, so that connectionFinished has something to
            // take away even if it runs at once. A connection the delegate refuses is counted here
            // too.
            ++openConnections_;
            // The strong pointer keeps the delegate alive during the call below; if it is already
            // gone, the connection is refused.
            auto delegate = delegate_.lock();
            auto handler = stateChange_;
            lock.unlock();
            // A weak pointer, so that connections that live on do not keep the core alive.
            std::weak_ptr<ListenerCore> weakSelf = weak_from_this();
            auto connection = Connection::accepted(std::move(socket), [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->connectionFinished();
            });
            if (handler)
                handler();
            bool accepted = delegate && delegate->shouldAcceptNewConnection(connection);
            if (!accepted)
                connection->invalidate();
            lock.lock();
            // Either flag may have changed while unlocked. Returning true sends run back to its
            // loop, which ends when invalidated and polls only the wake event when suspended.
            if (invalidated_ || suspended_)
                return true;
        }
    }

    void connectionFinished() {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            // The count is unsigned, so taking one from zero would wrap to a huge number.
            if (openConnections_ > 0)
                --openConnections_;
            handler = stateChange_;
        }
        if (handler)
            handler();
    }

    mutable std::mutex mutex_;
    UniqueFd rendezvous_;
    Endpoint endpoint_;
    trelix::WakeEvent wake_;
    std::weak_ptr<ListenerDelegate> delegate_;
    std::function<void()> stateChange_;
    bool started_ = false;
    bool suspended_ = true;
    bool invalidated_ = false;
    // Set only at the end of run. A listener invalidated before its first resume never gets there,
    // which is why isReachable checks invalidated_ as well.
    bool closed_ = false;
    std::size_t openConnections_ = 0;
};

} // namespace detail

Listener::Listener(Private, std::shared_ptr<detail::ListenerCore> core) : core_(std::move(core)) {}

Listener::~Listener() {
    // The running thread owns the core too, so dropping core_ alone would not stop it.
    core_->invalidate();
}

std::shared_ptr<Listener> Listener::anonymous() {
    // The first socket receives the requests; the second becomes the endpoint that clients send
    // them through.
    auto sockets = detail::makeSocketPair();
    auto core = std::make_shared<detail::ListenerCore>(std::move(sockets.first),
                                                       Endpoint::adopt(std::move(sockets.second)));
    return std::make_shared<Listener>(Private{}, std::move(core));
}

std::shared_ptr<Listener> Listener::service() {
    // The static is initialised once, even with several threads calling, and a null result is kept
    // as well. It also holds a reference, so the listener is not invalidated when callers drop
    // theirs.
    static std::shared_ptr<Listener> listener = []() -> std::shared_ptr<Listener> {
        const char* text = std::getenv(ServiceCatalog::listenerVariable);
        if (!text)
            return nullptr;
        char* end = nullptr;
        long fd = std::strtol(text, &end, 10);
        ::unsetenv(ServiceCatalog::listenerVariable); // not for our own children
        // The whole text must be a number from 0 to 1024: "7" gives descriptor 7, while "7x"
        // leaves end at the x and gives null.
        if (end == text || *end != '\0' || fd < 0 || fd > 1024)
            return nullptr;
        // Checked before UniqueFd takes ownership, so a descriptor that turns out to be something
        // else is left open and untouched.
        int type = 0;
        socklen_t length = sizeof type;
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
            type != SOCK_SEQPACKET)
            return nullptr;
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        auto core =
            std::make_shared<detail::ListenerCore>(UniqueFd(static_cast<int>(fd)), Endpoint());
        return std::make_shared<Listener>(Private{}, std::move(core));
    }();
    return listener;
}

void Listener::setDelegate(std::weak_ptr<ListenerDelegate> delegate) {
    core_->setDelegate(std::move(delegate));
}
Endpoint Listener::endpoint() const {
    return core_->endpoint();
}
void Listener::resume() {
    core_->resume();
}
void Listener::suspend() {
    core_->suspend();
}
void Listener::invalidate() {
    core_->invalidate();
}
bool Listener::isReachable() const {
    return core_->isReachable();
}
std::size_t Listener::openConnectionCount() const {
    return core_->openConnectionCount();
}
void Listener::setStateChangeHandler(std::function<void()> handler) {
    core_->setStateChangeHandler(std::move(handler));
}

} // namespace linkwell
