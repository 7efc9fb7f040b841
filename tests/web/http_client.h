// A plain HTTP/1.1 client on a socket, for the web front end's tests: each
// request on a connection of its own (or on one the test holds), the answer
// read to its end with a deadline, so that a server that never answers
// fails the test instead of stopping it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zeph::test {

struct HttpResponse {
  int status = 0;                              // 0: no answer came
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// Long enough for any answer of these tests; only a hung server waits it.
inline constexpr int kAnswerDeadlineMs = 20000;

class Connection {
 public:
  explicit Connection(uint16_t port, bool ipv6 = false) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    int result = -1;
    if (ipv6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(port);
      address.sin6_addr = in6addr_loopback;
      result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
      ::close(fd_);
      throw std::runtime_error("connect failed");
    }
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Waits until there is something to read (or the end); false at the
  // deadline.
  bool waitReadable() {
    if (!buffer_.empty()) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, kAnswerDeadlineMs) > 0;
  }
  // Up to `most` bytes, waiting at most the deadline; empty at the end of
  // the stream (the server closed it) or at the deadline (timedOut set).
  std::string receive(size_t most = 65536, bool* timedOut = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kAnswerDeadlineMs) <= 0) {
      if (timedOut != nullptr) *timedOut = true;
      return {};
    }
    std::string bytes(most, '\0');
    const ssize_t n = ::recv(fd_, bytes.data(), most, 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  }
  // Everything the server sends until it closes the connection (or the
  // deadline: `closed` tells which).
  std::string readToEnd(bool* closed = nullptr) {
    std::string bytes = std::move(buffer_);
    buffer_.clear();
    for (;;) {
      bool timedOut = false;
      const std::string more = receive(65536, &timedOut);
      if (more.empty()) {
        if (closed != nullptr) *closed = !timedOut;
        return bytes;
      }
      bytes += more;
    }
  }
  int fd() const { return fd_; }
  // Reads one whole answer (its head, and its body by Content-Length, by
  // chunks, or to the end of the stream).  `head`: the answer to a HEAD,
  // which has no body whatever its head says.
  HttpResponse readResponse(bool head = false) {
    HttpResponse response;
    while (buffer_.find("\r\n\r\n") == std::string::npos)
      if (!fill()) return response;
    const size_t end = buffer_.find("\r\n\r\n");
    const std::string top = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    size_t at = top.find("\r\n");
    const std::string statusLine = top.substr(0, at);
    if (statusLine.size() < 12) return response;
    response.status = std::stoi(statusLine.substr(9, 3));
    while (at != std::string::npos && at < top.size()) {
      const size_t next = top.find("\r\n", at + 2);
      const std::string line = top.substr(at + 2, next == std::string::npos ? next : next - at - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        response.headers[name] = value;
      }
      at = next;
    }
    if (head) return response;
    if (response.header("transfer-encoding") == "chunked") {
      for (;;) {
        while (buffer_.find("\r\n") == std::string::npos)
          if (!fill()) return response;
        const size_t lineEnd = buffer_.find("\r\n");
        const size_t size = std::stoul(buffer_.substr(0, lineEnd), nullptr, 16);
        buffer_.erase(0, lineEnd + 2);
        if (size == 0) break;
        while (buffer_.size() < size + 2)
          if (!fill()) return response;
        response.body += buffer_.substr(0, size);
        buffer_.erase(0, size + 2);
      }
      while (buffer_.find("\r\n") == std::string::npos)
        if (!fill()) return response;
      buffer_.erase(0, buffer_.find("\r\n") + 2);
    } else if (!response.header("content-length").empty()) {
      const size_t size = std::stoul(response.header("content-length"));
      while (buffer_.size() < size)
        if (!fill()) return response;
      response.body = buffer_.substr(0, size);
      buffer_.erase(0, size);
    } else {
      while (fill()) {
      }
      response.body = std::move(buffer_);
      buffer_.clear();
    }
    return response;
  }

 private:
  bool fill() {
    const std::string more = receive();
    buffer_ += more;
    return !more.empty();
  }
  int fd_ = -1;
  std::string buffer_;
};

// How many answers' heads `bytes` holds: the status lines at the start of
// a line.
inline size_t statusLines(std::string_view bytes) {
  size_t count = 0;
  for (size_t at = bytes.find("HTTP/1."); at != std::string_view::npos;
       at = bytes.find("HTTP/1.", at + 1))
    if (at == 0 || bytes[at - 1] == '\n') ++count;
  return count;
}

// One request on a connection of its own: `method` and `target` with a
// Host field, and `extra` header lines (each ending in CR LF).
inline HttpResponse request(uint16_t port, std::string_view target, std::string_view method = "GET",
                            std::string_view extra = "") {
  Connection connection(port);
  connection.send(std::string(method) + " " + std::string(target) +
                  " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + std::string(extra) +
                  "\r\n");
  return connection.readResponse(method == "HEAD");
}

}  // namespace zeph::test
