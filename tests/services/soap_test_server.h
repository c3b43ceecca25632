#pragma once
// A small HTTP server on 127.0.0.1 (a free port) for the SOAP clients'
// tests: it records every request and answers what the handler returns,
// or never answers when the handler returns nothing.

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv::test {

struct THttpRequest {
    std::string method, target, soapAction, contentType, body;
};

class TSoapTestServer {
public:
    // The full HTTP response to send, or nothing to keep the client waiting.
    using THandler = std::function<std::optional<std::string>(const THttpRequest&)>;

    explicit TSoapTestServer(THandler handler) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 16) != 0)
            throw std::runtime_error("test server: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TSoapTestServer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_)
            ::close(fd);
        ::close(listen_);
    }
    TSoapTestServer(const TSoapTestServer&) = delete;
    TSoapTestServer& operator=(const TSoapTestServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<THttpRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    static std::string Response(int status, const std::string& body,
                                const std::string& type = "text/xml; charset=utf-8") {
        return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
               "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                continue;
            THttpRequest request;
            if (!Read(fd, request)) {
                ::close(fd);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            const std::optional<std::string> reply = handler_(request);
            if (!reply) {
                held_.push_back(fd); // the client waits until its own timeout
                continue;
            }
            for (std::size_t sent = 0; sent < reply->size();) {
                const ssize_t n =
                    ::send(fd, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }

    static std::string Header(const std::string& head, const std::string& name) {
        std::size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string::npos) {
            at += 2;
            if (strncasecmp(head.c_str() + at, (name + ":").c_str(), name.size() + 1) == 0) {
                const std::size_t end = head.find("\r\n", at);
                std::string v = head.substr(at + name.size() + 1, end - at - name.size() - 1);
                v.erase(0, v.find_first_not_of(' '));
                return v;
            }
        }
        return {};
    }

    bool Read(int fd, THttpRequest& r) {
        std::string data;
        char buf[4096];
        std::size_t headEnd = std::string::npos, want = 0;
        while (true) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            data.append(buf, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos &&
                (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = data.substr(0, headEnd);
                const std::size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
                r.method = head.substr(0, sp1);
                r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
                r.soapAction = Header(head, "SOAPAction");
                r.contentType = Header(head, "Content-Type");
                const std::string length = Header(head, "Content-Length");
                want = length.empty() ? 0 : std::stoul(length);
            }
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) {
                r.body = data.substr(headEnd + 4, want);
                return true;
            }
        }
    }

    THandler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<THttpRequest> requests_;
    std::vector<int> held_;
};

} // namespace kv::test
