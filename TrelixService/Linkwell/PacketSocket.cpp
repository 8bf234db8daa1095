/*
 * Moves messages over a Unix socket that keeps packet bounds. fragment() cuts a message into
 * packets, the two send functions put one packet on the socket, and at the other end
 * receivePacket() reads one at a time for MessageAssembler::add() to join until the last fragment
 * arrives. The socket functions keep no state and report through IOResult and error. The assembler
 * does remember its unfinished message between calls, so each stream of packets needs its own, fed
 * in order of arrival.
 */
#include "Linkwell/PacketSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>

namespace linkwell::detail {
namespace {

constexpr char lastFragment = 'L';
constexpr char moreFragments = 'M';

// recvmsg answers 0 both for a zero-length packet and at the peer's end. The
// end shuts the socket for reading; a packet still queued behind an empty
// one means the empty one was just a packet.
bool peerHasEnded(int socket) {
    pollfd pfd{socket, POLLRDHUP, 0};
    if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & (POLLRDHUP | POLLHUP)) == 0)
        return false;
    int queued = 0;
    // Suppose a peer sends an empty packet, then the 3 bytes "Lhi", and closes: once the empty one
    // is read, 3 bytes are still queued, so this is not yet the end. A failed ioctl counts as the
    // end.
    return ::ioctl(socket, FIONREAD, &queued) != 0 || queued == 0;
}

} // namespace

SocketPair makeSocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
    return SocketPair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::vector<std::string> fragment(std::string_view message) {
    std::vector<std::string> packets;
    std::size_t offset = 0;
    // The body runs at least once, so an empty message still gives one packet, the flag alone.
    // 150000 bytes give M with 61440, M with 61440 and L with 27120; exactly 61440 bytes give a
    // single L packet.
    do {
        std::size_t length = std::min(maximumFragmentPayload, message.size() - offset);
        bool last = offset + length == message.size();
        std::string packet;
        packet.reserve(length + 1);
        packet += last ? lastFragment : moreFragments;
        packet.append(message.substr(offset, length));
        packets.push_back(std::move(packet));
        offset += length;
    } while (offset < message.size());
    return packets;
}

IOResult sendPacket(int socket, std::string_view packet, const std::vector<UniqueFd>& fds,
                    int& error) {
    iovec iov{const_cast<char*>(packet.data()), packet.size()};
    msghdr header{};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    std::vector<char> control;
    if (!fds.empty()) {
        if (fds.size() > maximumDescriptorsPerPacket) {
            error = EMSGSIZE;
            return IOResult::failed;
        }
        control.resize(CMSG_SPACE(sizeof(int) * fds.size()));
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        cmsghdr* cmsg = CMSG_FIRSTHDR(&header);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        auto* data = reinterpret_cast<int*>(CMSG_DATA(cmsg));
        for (std::size_t i = 0; i < fds.size(); ++i)
            data[i] = fds[i].get();
    }
    for (;;) {
        // A packet goes whole or not at all, so a count from 0 up means done. MSG_NOSIGNAL makes a
        // closed peer show as EPIPE instead of raising SIGPIPE, which by default ends the process.
        ssize_t sent = ::sendmsg(socket, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return IOResult::done;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IOResult::wouldBlock;
        error = errno;
        return errno == EPIPE || errno == ECONNRESET ? IOResult::endOfStream : IOResult::failed;
    }
}

IOResult sendPacketWaiting(int socket, std::string_view packet, const std::vector<UniqueFd>& fds,
                           int timeoutMs, int& error) {
    for (;;) {
        IOResult result = sendPacket(socket, packet, fds, error);
        if (result != IOResult::wouldBlock)
            return result;
        // A socket error or hang-up also ends the poll with a positive result; the next
        // sendPacket() then reports the cause. An interrupted poll leads to another try as well.
        pollfd pfd{socket, POLLOUT, 0};
        int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready == 0) {
            error = ETIMEDOUT;
            return IOResult::failed;
        }
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return IOResult::failed;
        }
    }
}

IOResult receivePacket(int socket, Packet& packet, int& error) {
    // The longest packet from fragment() is 61441 bytes with its flag, so it fits. The buffer is
    // cut to the received length only on success, so bytes holds nothing useful after another
    // result.
    packet.bytes.resize(maximumFragmentPayload + 2);
    iovec iov{packet.bytes.data(), packet.bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maximumDescriptorsPerPacket)];
    msghdr header{};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t received;
    for (;;) {
        received = ::recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received >= 0 || errno != EINTR)
            break;
    }
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IOResult::wouldBlock;
        error = errno;
        return errno == ECONNRESET ? IOResult::endOfStream : IOResult::failed;
    }
    packet.fds.clear();
    // Received descriptors are already open in this process. Taking ownership before the packet is
    // checked lets the failure paths below release them by clearing fds.
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&header); cmsg; cmsg = CMSG_NXTHDR(&header, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS)
            continue;
        std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const auto* data = reinterpret_cast<const int*>(CMSG_DATA(cmsg));
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, data + i, sizeof fd);
            packet.fds.emplace_back(fd);
        }
    }
    if (received == 0) {
        if (peerHasEnded(socket))
            return IOResult::endOfStream;
        packet.fds.clear();
        error = EBADMSG;
        return IOResult::failed;
    }
    if (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
        packet.fds.clear();
        error = EMSGSIZE;
        return IOResult::failed;
    }
    packet.bytes.resize(static_cast<std::size_t>(received));
    return IOResult::done;
}

std::optional<MessageAssembler::Message> MessageAssembler::add(Packet packet) {
    if (packet.bytes.empty())
        throw ProtocolError("empty packet");
    char flag = packet.bytes[0];
    if (flag != lastFragment && flag != moreFragments)
        throw ProtocolError("unknown fragment flag");
    if (inMessage_ && !packet.fds.empty())
        throw ProtocolError("descriptors on a continuation fragment");
    // Only the first fragment may bring descriptors; they wait here until the last fragment
    // completes the message.
    if (!inMessage_)
        fds_ = std::move(packet.fds);
    inMessage_ = true;
    // The 1 taken off is the flag byte, and the test for an empty packet above keeps the
    // subtraction from wrapping. Checking before the append keeps text_ within the limit.
    if (text_.size() + packet.bytes.size() - 1 > maximumMessageSize)
        throw ProtocolError("message too large");
    text_.append(packet.bytes, 1, std::string::npos);
    if (flag == moreFragments)
        return std::nullopt;
    inMessage_ = false;
    Message message{std::move(text_), std::move(fds_)};
    // The standard leaves the value of a moved-from string open, so the clear makes sure the next
    // message starts from nothing.
    text_.clear();
    fds_.clear();
    return message;
}

std::optional<unsigned> peerUserID(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel records these credentials when the sockets are connected or made as a pair, so a
    // later change of user at the other end does not show.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

} // namespace linkwell::detail
