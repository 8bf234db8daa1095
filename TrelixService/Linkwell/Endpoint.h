// Where a listener can be reached. An endpoint can be copied and sent inside
// a message; whoever holds one can open connections to its listener, and
// nobody else can, since it names no path in the file system.
#pragma once

#include "Linkwell/UniqueFd.h"

#include <memory>

namespace linkwell {

class Endpoint {
public:
    Endpoint() = default;
    // Takes the sending end of a listener's rendezvous socket.
    static Endpoint adopt(UniqueFd socket);

    bool valid() const { return socket_ && socket_->valid(); }
    // The rendezvous socket (owned by the endpoint); -1 when empty.
    int socket() const { return socket_ ? socket_->get() : -1; }

    bool operator==(const Endpoint& other) const { return socket_ == other.socket_; }

private:
    std::shared_ptr<UniqueFd> socket_;
};

} // namespace linkwell
