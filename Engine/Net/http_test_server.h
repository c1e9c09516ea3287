#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the web tests, optionally over TLS with a throw-away
// self-signed certificate made at run time. One thread accepts; each connection gets its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::net::testing {

// A key pair and a self-signed certificate for localhost and 127.0.0.1, valid for an hour.
class TestCertificate {
public:
    TestCertificate() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), long(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF));
        X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert_, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
        add_extension(&ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        add_extension(&ctx, NID_basic_constraints, "critical,CA:TRUE");
        X509_sign(cert_, key_, EVP_sha256());

        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("net_test_ca_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".pem");
        FILE* f = std::fopen(path_.c_str(), "w");
        if (f) {
            PEM_write_X509(f, cert_);
            std::fclose(f);
        }
    }
    ~TestCertificate() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // The PEM file a client trusts the certificate through.
    std::string ca_file() const { return path_.string(); }
    SSL_CTX* make_server_context() const {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_use_certificate(ctx, cert_);
        SSL_CTX_use_PrivateKey(ctx, key_);
        return ctx;
    }

private:
    void add_extension(X509V3_CTX* ctx, int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
        X509_add_ext(cert_, ext, -1);
        X509_EXTENSION_free(ext);
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    std::filesystem::path path_;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string head;  // the whole header block as sent
    std::string body;
};

class TestHttpServer {
public:
    // One accepted connection, as the handler sees it.
    class Conn {
    public:
        Conn(int fd, SSL* ssl, const std::atomic<bool>& stop) : fd_(fd), ssl_(ssl), stop_(stop) {}
        bool write(std::string_view data) {
            while (!data.empty()) {
                const int n = ssl_ ? SSL_write(ssl_, data.data(), int(std::min<size_t>(data.size(), 1 << 20)))
                                   : int(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL));
                if (n <= 0) return false;
                data.remove_prefix(size_t(n));
            }
            return true;
        }
        // Until the client hangs up or the server stops.
        void hold() {
            while (!stop_.load()) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    char c;
                    if (::recv(fd_, &c, 1, MSG_PEEK) <= 0) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
        int read(char* buffer, int size) {
            for (;;) {
                if (stop_.load()) return -1;
                if (ssl_ && SSL_pending(ssl_) > 0) return SSL_read(ssl_, buffer, size);
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                return ssl_ ? SSL_read(ssl_, buffer, size) : int(::recv(fd_, buffer, size_t(size), 0));
            }
        }

    private:
        int fd_;
        SSL* ssl_;
        const std::atomic<bool>& stop_;
    };
    using Handler = std::function<void(const ReceivedRequest&, Conn&)>;

    explicit TestHttpServer(Handler handler, SSL_CTX* tls = nullptr)
        : handler_(std::move(handler)), tls_(tls) {
        signal(SIGPIPE, SIG_IGN);
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 64);
        socklen_t len = sizeof a;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~TestHttpServer() {
        stop_.store(true);
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listen_fd_);
        if (tls_) SSL_CTX_free(tls_);
    }

    uint16_t port() const { return port_; }
    std::string url(std::string_view path) const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
               std::string(path);
    }
    std::vector<ReceivedRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int busy_now() const { return busy_.load(); }
    int most_busy() const { return most_busy_.load(); }

private:
    void accept_loop() {
        while (!stop_.load()) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        SSL* ssl = nullptr;
        if (tls_) {
            ssl = SSL_new(tls_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) <= 0) {
                SSL_free(ssl);
                ::close(fd);
                return;
            }
        }
        Conn conn(fd, ssl, stop_);
        ReceivedRequest request;
        if (read_request(conn, request)) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const int now_busy = ++busy_;
            int seen = most_busy_.load();
            while (now_busy > seen && !most_busy_.compare_exchange_weak(seen, now_busy)) {
            }
            handler_(request, conn);
            --busy_;
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(fd);
    }
    static bool read_request(Conn& conn, ReceivedRequest& out) {
        std::string data;
        char buffer[16384];
        size_t end = std::string::npos;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            const int n = conn.read(buffer, sizeof buffer);
            if (n <= 0) return false;
            data.append(buffer, size_t(n));
        }
        out.head = data.substr(0, end + 4);
        const size_t space = out.head.find(' ');
        out.method = out.head.substr(0, space);
        out.path = out.head.substr(space + 1, out.head.find(' ', space + 1) - space - 1);
        size_t length = 0;
        std::string lower = out.head;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos) length = std::stoul(lower.substr(at + 17));
        out.body = data.substr(end + 4);
        while (out.body.size() < length) {
            const int n = conn.read(buffer, sizeof buffer);
            if (n <= 0) return false;
            out.body.append(buffer, size_t(n));
        }
        return true;
    }

    Handler handler_;
    SSL_CTX* tls_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::atomic<int> busy_{0};
    std::atomic<int> most_busy_{0};
};

// "HTTP/1.1 <status>" with the given extra header lines and body.
inline std::string http_answer(int status, std::string_view body, std::string_view extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + std::string(extra) + "\r\n" +
           std::string(body);
}

}  // namespace eng::net::testing
