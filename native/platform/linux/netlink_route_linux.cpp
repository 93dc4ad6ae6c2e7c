/*
 * Learns a route's outgoing interface with one question and one answer: a fixed-size RTM_GETROUTE
 * request goes to the kernel over a netlink socket, a single datagram is read back, and its
 * messages and attributes are walked until an RTA_OIF turns up. The socket is opened and closed
 * within the call, so calls share no state and a late reply can't reach a later one.
 */
#include "native/platform/linux/netlink_route_linux.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn {

OsResult<uint32_t> RouteOutputInterface(uint32_t address_be) {
  using Result = OsResult<uint32_t>;
  ScopedFd socket_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket_fd.valid()) {
    return Result::Fail(win::WinErrorFromErrno(errno));
  }
  // The kernel answers at once; the limit only guards against a reply that never comes.
  timeval limit{1, 0};
  setsockopt(socket_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  struct {
    nlmsghdr header;
    rtmsg route;
    char attributes[RTA_SPACE(sizeof(uint32_t))];
  } request{};
  // 16 bytes of message header, 12 of rtmsg and 8 of attribute (4 of header, 4 of address) make
  // 36, which is also how the struct lies in memory, without gaps.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + RTA_SPACE(sizeof(uint32_t));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_INET;
  // All 32 bits count: the question is about one host, not a subnet.
  request.route.rtm_dst_len = 32;
  auto* destination = reinterpret_cast<rtattr*>(request.attributes);
  destination->rta_type = RTA_DST;
  destination->rta_len = RTA_LENGTH(sizeof(uint32_t));
  std::memcpy(RTA_DATA(destination), &address_be, sizeof address_be);

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(socket_fd.get(), &request, request.header.nlmsg_len, 0,
             reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return Result::Fail(win::WinErrorFromErrno(errno));
  }

  alignas(nlmsghdr) char reply[8192];
  const ssize_t length = recv(socket_fd.get(), reply, sizeof reply, 0);
  if (length < 0) {
    // An expired SO_RCVTIMEO shows up as EAGAIN.
    return Result::Fail(errno == EAGAIN ? win::kTimeout : win::WinErrorFromErrno(errno));
  }
  auto remaining = static_cast<unsigned int>(length);
  for (auto* message = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(message, remaining);
       message = NLMSG_NEXT(message, remaining)) {
    if (message->nlmsg_type == NLMSG_ERROR) {
      // The kernel sends the errno negated, so -101 becomes ENETUNREACH (101); a zero is a bare
      // acknowledgement, which names no interface.
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
      return Result::Fail(error->error == 0 ? win::kGenFailure
                                            : win::WinErrorFromErrno(-error->error));
    }
    if (message->nlmsg_type != RTM_NEWROUTE) {
      continue;
    }
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
    int attributes_length = static_cast<int>(RTM_PAYLOAD(message));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, attributes_length);
         attribute = RTA_NEXT(attribute, attributes_length)) {
      if (attribute->rta_type == RTA_OIF) {
        uint32_t index = 0;
        std::memcpy(&index, RTA_DATA(attribute), sizeof index);
        return Result::Ok(index);
      }
    }
  }
  return Result::Fail(win::kNetworkUnreachable);
}

}  // namespace ferrowyn
