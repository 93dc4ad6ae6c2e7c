/*
 * Creates a tun device and configures it through the kernel's own interfaces: ioctl calls for the
 * device, its address and its flags, and one rtnetlink message for the route. Create runs the
 * steps in order and hands out an adapter only when all of them succeeded; otherwise the adapter
 * stays null and the error names the failed step with the system's reason. The helpers report
 * through a bool and an error string that Create passes down. Afterwards DropPendingPackets
 * empties the device's queue.
 */
#include "tools/mihomo-standin/tun_adapter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace ferrowyn::standin {
namespace {

// The adapter's own address and the one destination it must own the route to.
constexpr const char* kAdapterAddress = "198.18.0.1";
constexpr const char* kAdapterNetmask = "255.255.255.252";
constexpr const char* kRoutedAddress = "1.1.1.1";

std::string Describe(const std::string& step, int error) {
  return step + ": " + std::strerror(error);
}

bool SetAddress(int control_fd, const std::string& name, unsigned long request, const char* text,
                std::string& error) {
  ifreq request_data{};
  std::strncpy(request_data.ifr_name, name.c_str(), IFNAMSIZ - 1);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, text, &address.sin_addr);
  // The address and netmask members of ifreq share the same storage, so filling ifr_addr serves
  // both SIOCSIFADDR and SIOCSIFNETMASK.
  std::memcpy(&request_data.ifr_addr, &address, sizeof(address));
  if (::ioctl(control_fd, request, &request_data) != 0) {
    error = Describe("cannot set the address of " + name, errno);
    return false;
  }
  return true;
}

bool BringUp(int control_fd, const std::string& name, std::string& error) {
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(control_fd, SIOCGIFFLAGS, &request) != 0) {
    error = Describe("cannot read the flags of " + name, errno);
    return false;
  }
  // The current flags were read first because SIOCSIFFLAGS replaces the set; writing only these
  // two would clear the others.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  if (::ioctl(control_fd, SIOCSIFFLAGS, &request) != 0) {
    error = Describe("cannot bring up " + name, errno);
    return false;
  }
  return true;
}

void AddAttribute(nlmsghdr& header, size_t capacity, uint16_t type, const void* data,
                  size_t length) {
  // Appends at the next 4-byte boundary and moves the message length on. The route message starts
  // at 16 + 12 = 28 bytes, and each 4-byte value adds 8, giving 36 and then 44. An attribute that
  // does not fit is left out and the length stays unchanged.
  const size_t offset = NLMSG_ALIGN(header.nlmsg_len);
  if (offset + RTA_LENGTH(length) > capacity) {
    return;
  }
  auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&header) + offset);
  attribute->rta_type = type;
  attribute->rta_len = static_cast<uint16_t>(RTA_LENGTH(length));
  std::memcpy(RTA_DATA(attribute), data, length);
  header.nlmsg_len = static_cast<uint32_t>(offset + RTA_ALIGN(attribute->rta_len));
}

// Adds "1.1.1.1/32 dev <adapter>" to the main table over rtnetlink and waits for the answer.
bool AddHostRoute(unsigned interface_index, std::string& error) {
  ScopedFd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!netlink.valid()) {
    error = Describe("cannot open rtnetlink", errno);
    return false;
  }
  // Aligned because it is accessed through nlmsghdr, and zeroed so that fields not set below have
  // defined values.
  alignas(nlmsghdr) std::array<char, 256> message{};
  auto& header = *reinterpret_cast<nlmsghdr*>(message.data());
  header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  header.nlmsg_type = RTM_NEWROUTE;
  // The acknowledgement makes the kernel answer on success too; without it the recv below would
  // have nothing to wait for. With the exclusive flag an existing equal route is an error and is
  // not replaced.
  header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
  header.nlmsg_seq = 1;
  auto& route = *reinterpret_cast<rtmsg*>(NLMSG_DATA(&header));
  route.rtm_family = AF_INET;
  route.rtm_dst_len = 32;
  route.rtm_table = RT_TABLE_MAIN;
  route.rtm_protocol = RTPROT_STATIC;
  // Link scope means the destination is reached directly through the device, without a gateway.
  route.rtm_scope = RT_SCOPE_LINK;
  route.rtm_type = RTN_UNICAST;
  in_addr destination{};
  ::inet_pton(AF_INET, kRoutedAddress, &destination);
  AddAttribute(header, message.size(), RTA_DST, &destination, sizeof(destination));
  const uint32_t index = interface_index;
  AddAttribute(header, message.size(), RTA_OIF, &index, sizeof(index));

  // The port id stays 0, which addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(netlink.get(), message.data(), header.nlmsg_len, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0) {
    error = Describe("cannot send the route request", errno);
    return false;
  }
  alignas(nlmsghdr) std::array<char, 4096> answer{};
  const ssize_t received = ::recv(netlink.get(), answer.data(), answer.size(), 0);
  if (received < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr)))) {
    error = Describe("no answer to the route request", received < 0 ? errno : EPROTO);
    return false;
  }
  const auto& reply = *reinterpret_cast<const nlmsghdr*>(answer.data());
  const auto& status = *reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(&reply));
  // An acknowledgement is an NLMSG_ERROR message with error 0. Failures carry a negative errno, so
  // -17 is turned into 17, EEXIST, for the text.
  if (reply.nlmsg_type != NLMSG_ERROR || status.error != 0) {
    error = Describe(std::string("cannot add the route to ") + kRoutedAddress,
                     reply.nlmsg_type == NLMSG_ERROR ? -status.error : EPROTO);
    return false;
  }
  return true;
}

}  // namespace

TunAdapter::CreateResult TunAdapter::Create(const std::string& name, bool add_route) {
  CreateResult result;
  ScopedFd tun(::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK));
  if (!tun.valid()) {
    result.error = Describe("cannot open /dev/net/tun", errno);
    return result;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  // IFF_NO_PI makes reads return bare IP packets without a leading information header. The name
  // must fit in 15 characters, as the copy keeps one byte for the terminator.
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  if (::ioctl(tun.get(), TUNSETIFF, &request) != 0) {
    result.error = Describe("cannot create the adapter " + name, errno);
    return result;
  }
  ScopedFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!control.valid()) {
    result.error = Describe("cannot open a control socket", errno);
    return result;
  }
  // The order matters: the netmask can only be set on an interface that has an address, and the
  // kernel refuses a route through a device that is down.
  if (!SetAddress(control.get(), name, SIOCSIFADDR, kAdapterAddress, result.error) ||
      !SetAddress(control.get(), name, SIOCSIFNETMASK, kAdapterNetmask, result.error) ||
      !BringUp(control.get(), name, result.error)) {
    return result;
  }
  const unsigned index = ::if_nametoindex(name.c_str());
  if (index == 0) {
    result.error = Describe("cannot find the adapter " + name, errno);
    return result;
  }
  if (add_route && !AddHostRoute(index, result.error)) {
    return result;
  }
  // The constructor is private, so make_unique cannot reach it and the object is created here
  // directly.
  result.adapter.reset(new TunAdapter(std::move(tun)));
  return result;
}

void TunAdapter::DropPendingPackets() {
  std::array<char, 65536> packet{};
  // The descriptor was opened non-blocking, so read fails once the queue is empty and the loop
  // ends instead of waiting for traffic. The buffer holds even the largest IP packet, 65535 bytes.
  while (::read(fd_.get(), packet.data(), packet.size()) > 0) {
  }
}

}  // namespace ferrowyn::standin
