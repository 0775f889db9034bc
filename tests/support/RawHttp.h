#pragma once
// The few socket and HTTP pieces the raw-socket test servers share: a
// listener on 127.0.0.1, writing a whole buffer, header-name case and status
// reason phrases.
#include <QByteArray>
#include <cstddef>
#include <string>

namespace lark::test::rawHttp {

// A socket listening on 127.0.0.1 at a port the system picks; the port is
// stored in *port. -1 when the socket cannot be set up.
int listenOnLoopback(int *port);

// Writes everything (never raising SIGPIPE); false once the peer is gone.
bool sendAll(int fd, const char *data, std::size_t size);
bool sendAll(int fd, const std::string &bytes);
bool sendAll(int fd, const QByteArray &bytes);

std::string lowerAscii(std::string s);

const char *reasonPhrase(int status);

} // namespace lark::test::rawHttp
