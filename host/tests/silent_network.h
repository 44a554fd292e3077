// Network stand-ins for tests of what the host does when the account service never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velumo {

// A loopback port whose socket listens and never accepts: the system completes the connection,
// but the secure handshake never gets an answer, as behind a firewall that swallows packets.
class NeverAccepting {
 public:
  NeverAccepting() {
    sock_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (sock_ >= 0 && ::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(sock_, 16) == 0 &&
        ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~NeverAccepting() {
    if (sock_ >= 0) ::close(sock_);
  }
  NeverAccepting(const NeverAccepting&) = delete;
  NeverAccepting& operator=(const NeverAccepting&) = delete;

  int port() const { return port_; }

 private:
  int sock_ = -1;
  int port_ = 0;
};

}  // namespace velumo
