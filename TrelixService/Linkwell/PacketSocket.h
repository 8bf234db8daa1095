// The packets under a connection: AF_UNIX SOCK_SEQPACKET keeps each packet
// whole and in order, and carries descriptors (SCM_RIGHTS). A message larger
// than one packet goes as a run of fragments, each led by a flag byte.
#pragma once

#include "Linkwell/UniqueFd.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell::detail {

constexpr std::size_t maximumFragmentPayload = 60 * 1024;
// An honest message is far smaller; this only bounds what a peer can make
// the receiver hold.
constexpr std::size_t maximumMessageSize = 256 * 1024 * 1024;
constexpr std::size_t maximumDescriptorsPerPacket = 253;

struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A connected, close-on-exec socket pair.
struct SocketPair {
    UniqueFd first;
    UniqueFd second;
};
SocketPair makeSocketPair(); // throws std::system_error

// The fragments of one message (flag byte, then up to the payload limit).
std::vector<std::string> fragment(std::string_view message);

enum class IOResult { done, wouldBlock, endOfStream, failed };

// Sends one packet without blocking; fds go with it. On failure error holds
// errno.
IOResult sendPacket(int socket, std::string_view packet, const std::vector<UniqueFd>& fds,
                    int& error);
// Sends one packet, waiting up to timeoutMs for room.
IOResult sendPacketWaiting(int socket, std::string_view packet, const std::vector<UniqueFd>& fds,
                           int timeoutMs, int& error);

struct Packet {
    std::string bytes;
    std::vector<UniqueFd> fds;
};
// Receives one packet without blocking. A truncated packet or descriptor
// list is failed with error EMSGSIZE, and a zero-length packet (every packet
// we send carries at least its flag byte) with EBADMSG; both are dropped
// whole. Only the peer's end gives endOfStream.
IOResult receivePacket(int socket, Packet& packet, int& error);

// Reassembles fragments into messages; throws ProtocolError on a message too
// large, descriptors on a later fragment, or an unknown flag.
class MessageAssembler {
public:
    struct Message {
        std::string text;
        std::vector<UniqueFd> fds;
    };
    std::optional<Message> add(Packet packet);

private:
    std::string text_;
    std::vector<UniqueFd> fds_;
    bool inMessage_ = false;
};

// The user id of the process at the other end of a connected socket.
std::optional<unsigned> peerUserID(int socket);

} // namespace linkwell::detail
