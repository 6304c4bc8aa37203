#include "NetworkTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesmar::test {

RawPeer::RawPeer(QByteArray answer) : answer_(std::move(answer))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            char buffer[4096];
            pollfd c{connection, POLLIN, 0};
            if (::poll(&c, 1, 1000) > 0)
                (void)::read(connection, buffer, sizeof buffer);
            (void)::write(connection, answer_.constData(), answer_.size());
            ::close(connection);
        }
    });
}

RawPeer::~RawPeer()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

} // namespace vesmar::test
