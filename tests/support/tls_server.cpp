/*
 * Builds a throwaway certificate authority and a server certificate for it with OpenSSL, then runs
 * a loopback HTTPS server that answers each request path from a table the test fills. The
 * constructor loads the server key into an SSL context, binds a port the kernel picks and starts
 * an acceptor thread. Each accepted connection gets its own worker thread, which reads one request
 * head, records it and writes the configured answer. One mutex guards the answers, the seen
 * requests, the open descriptors, the workers and the hold counts, and a condition variable wakes
 * waiters whenever any of these change. stop() wakes the acceptor and any held worker through a
 * pipe, joins every thread and only then frees the context.
 */
#include "support/tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace test_tls {

namespace {

// Turns a failed OpenSSL or system step into an exception naming that step, so test setup stops at
// once instead of going on with a half-built server.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS: ") + what);
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// The context supplies the issuer and subject that "hash" and "keyid" values are computed from;
// X509_add_ext stores its own copy, so the local extension is freed here.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Masking to 31 bits and adding one keeps every serial in 1..2^31, so it is positive, nonzero and
// fits a 32-bit long; the lock keeps concurrent callers off the shared generator.
long random_serial() {
  static std::mt19937_64 generator{std::random_device{}()};
  static std::mutex lock;
  std::lock_guard<std::mutex> g(lock);
  return static_cast<long>(generator() & 0x7FFFFFFF) + 1;
}

// Signed by `issuer` with `issuer_key`, or self-signed when `issuer` is null.
Cert make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  X509* x = cert.get();
  // Value 2 means X.509 v3, which the extensions below need.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), random_serial());
  // Valid from an hour back, so a small clock difference cannot make the certificate not yet
  // valid, until a week ahead.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  // When self-signed, the issuer name is the certificate's own subject.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // A self-signed certificate is its own issuer for the key identifier lookups.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  const bool authority = issuer == nullptr;
  add_extension(x, &ctx, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(x, &ctx, NID_key_usage,
                authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
  add_extension(x, &ctx, NID_subject_key_identifier, "hash");
  if (!authority) {
    // keyid:always takes the issuer's subject key identifier, which the CA got from its own "hash"
    // line when it was made.
    add_extension(x, &ctx, NID_authority_key_identifier, "keyid:always");
    add_extension(x, &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(x, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // With no issuer key the certificate is signed with its own key.
  check(X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signature");
  return cert;
}

// The memory BIO owns the PEM bytes, so they are copied into the string before the BIO is freed.
std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // A null cipher writes the key unencrypted, so the server can read it back without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

// mkdtemp replaces the six X's in place and creates the folder; an unset or empty TMPDIR falls
// back to /tmp.
std::string temporary_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/test-ca-XXXXXX";
  check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
  return pattern;
}

// Any unlisted code still gets a reason phrase, so the status line stays well formed.
const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Answer";
  }
}

// "/a?x=1" gives "/a"; with no '?', find returns npos and substr returns the whole target.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// Chunks of at most 16384 bytes keep each length within int; the first failing write returns false
// and the rest is never sent.
bool write_all(SSL* ssl, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const int n = SSL_write(ssl, bytes.data() + at, static_cast<int>(std::min<size_t>(bytes.size() - at, 16384)));
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// ca_file lies in the folder made by temporary_folder(), so removing its parent deletes the whole
// folder; the error_code overload keeps the destructor from throwing.
Authority::~Authority() {
  if (ca_file.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(ca_file).parent_path(), error);
}

std::shared_ptr<Authority> make_authority() {
  static std::atomic<int> made{0};
  auto authority = std::make_shared<Authority>();
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  check(ca_key && server_key, "key");
  // The counter plus a random number give each CA a distinct common name, so one authority's
  // server certificate never names another's CA as its issuer.
  const Cert ca = make_certificate(ca_key.get(), "Test CA " + std::to_string(++made) + "." +
                                                     std::to_string(random_serial()),
                                   nullptr, nullptr);
  const Cert server = make_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get());
  authority->ca_pem = pem_of(ca.get());
  authority->server_certificate_pem = pem_of(server.get());
  authority->server_key_pem = pem_of(server_key.get());
  authority->ca_file = temporary_folder() + "/ca.pem";
  std::ofstream(authority->ca_file, std::ios::binary) << authority->ca_pem;
  return authority;
}

const Authority& shared_authority() {
  // Made once, on first call, with thread-safe static initialisation; it lives until the process
  // exits, and its destructor then removes the CA file.
  static const std::shared_ptr<Authority> authority = make_authority();
  return *authority;
}

Answer redirect_to(const std::string& location, int status) {
  Answer a;
  a.status = status;
  a.headers.emplace_back("Location", location);
  return a;
}

// Compares names case-insensitively and returns the first match; an absent header and an empty
// value both come back empty.
std::string SeenRequest::value(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return {};
}

Server::Server(std::shared_ptr<const Authority> authority) {
  // A client that hangs up must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // The aliasing constructor with an empty owner points at the static authority without owning it,
  // so nothing ever frees it.
  authority_ = authority ? std::move(authority)
                         : std::shared_ptr<const Authority>(std::shared_ptr<const Authority>{}, &shared_authority());
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  check(context != nullptr, "context");
  context_ = context;
  BIO* cert_bio = BIO_new_mem_buf(authority_->server_certificate_pem.data(),
                                  static_cast<int>(authority_->server_certificate_pem.size()));
  // The server PEM texts are parsed back; SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take
  // their own references, so the local copies are freed below.
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio =
      BIO_new_mem_buf(authority_->server_key_pem.data(), static_cast<int>(authority_->server_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  check(cert && key, "server certificate");
  check(SSL_CTX_use_certificate(context, cert) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1, "server key");
  X509_free(cert);
  EVP_PKEY_free(key);

  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(listener_ >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for any free port, which getsockname then reads back.
  address.sin_port = 0;
  check(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  check(listen(listener_, 64) == 0, "listen");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The wake pipe is written once by stop(), and both the acceptor and held workers poll it.
  check(pipe2(wake_, O_CLOEXEC) == 0, "pipe");
  // The thread starts last, once every member it reads is set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server() { stop(); }

std::string Server::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

void Server::answer(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> g(lock_);
  answers_[path] = std::move(answer);
}

std::vector<SeenRequest> Server::seen() const {
  std::lock_guard<std::mutex> g(lock_);
  return seen_;
}

int Server::count(const std::string& path) const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(
      std::count_if(seen_.begin(), seen_.end(), [&](const SeenRequest& r) { return path_of(r.target) == path; }));
}

void Server::forget() {
  std::lock_guard<std::mutex> g(lock_);
  seen_.clear();
}

bool Server::wait_for_requests(const std::string& path, int n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(lock_);
  // The predicate is checked again on every notify and compares path_of targets, so query strings
  // do not matter.
  return changed_.wait_for(g, timeout, [&] {
    return std::count_if(seen_.begin(), seen_.end(), [&](const SeenRequest& r) { return path_of(r.target) == path; }) >=
           n;
  });
}

bool Server::wait_for_hold(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, timeout, [&] { return holding_ > 0; });
}

bool Server::wait_for_no_hold(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, timeout, [&] { return holding_ == 0; });
}

int Server::held_and_closed() const {
  std::lock_guard<std::mutex> g(lock_);
  return held_closed_;
}

void Server::stop() {
  // A server already stopped has no joinable acceptor, so the destructor's later call does
  // nothing.
  if (!acceptor_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    // Shutting open sockets down makes a worker blocked in a read return at once instead of after
    // the 30 s receive limit.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // The byte stays in the pipe: every wait on it ends.
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);
  // The acceptor is joined before workers_ is taken, so no worker can be added after the swap.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> g(lock_);
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
  // Freed only after every worker has joined, because each worker's SSL object was made from this
  // context.
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
  context_ = nullptr;
}

void Server::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Once stop() writes the pipe it stays readable, so it is checked before the listener.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> g(lock_);
    // stop() has already shut down the open sockets, so a connection accepted now would not be
    // shut down; it is closed instead of getting a worker.
    if (stopping_) {
      close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void Server::serve(int fd) {
  // A client that never speaks cannot keep the server from stopping.
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, fd);
  bool reset = false;
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, or until 64 KiB; any body bytes past the head
    // are ignored.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = head.find("\r\n\r\n");
    // A head with no blank line (client gone, timed out or too long) gets no answer and is not
    // recorded.
    if (end != std::string::npos) {
      SeenRequest seen;
      size_t line_end = head.find("\r\n");
      const std::string first = head.substr(0, line_end);
      const size_t blank = first.find(' ');
      seen.method = first.substr(0, blank);
      // For "GET /a?x HTTP/1.1", blank is 3 and the next space is 8, so the target is substr(4,
      // 4), which is "/a?x".
      if (blank != std::string::npos) seen.target = first.substr(blank + 1, first.find(' ', blank + 1) - blank - 1);
      size_t at = line_end + 2;
      while (at < end) {
        const size_t next = head.find("\r\n", at);
        const std::string line = head.substr(at, next - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
          // Spaces after the colon are dropped; trailing ones stay in the value.
          const size_t value = line.find_first_not_of(' ', colon + 1);
          seen.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
        at = next + 2;
      }
      Answer a;
      {
        std::lock_guard<std::mutex> g(lock_);
        const auto found = answers_.find(path_of(seen.target));
        if (found != answers_.end()) {
          a = found->second;
        } else {
          a.status = 404;
          a.body = "not found";
        }
        // The request is recorded before the answer is written, so wait_for_requests may return
        // while the response is still going out.
        seen_.push_back(std::move(seen));
      }
      changed_.notify_all();

      std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) + "\r\n";
      for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
      if (a.send_length)
        out += "Content-Length: " +
               std::to_string(a.declared_length >= 0 ? a.declared_length : static_cast<long long>(a.body.size())) +
               "\r\n";
      out += "Connection: close\r\n\r\n";
      // body_bytes_sent defaults to the largest size_t, so min sends the whole body; a 10-byte
      // body with 4 sends its first 4 bytes.
      out += a.body.substr(0, std::min(a.body.size(), a.body_bytes_sent));
      const bool written = write_all(ssl, out);
      if (written && a.end == Answer::End::hold) {
        {
          std::lock_guard<std::mutex> g(lock_);
          ++holding_;
        }
        changed_.notify_all();
        // Until the client goes or the server stops; what the client sends is dropped.
        for (;;) {
          pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
          if (poll(fds, 2, -1) < 0 && errno == EINTR) continue;
          if (fds[1].revents) break;
          if (fds[0].revents) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            // Data the client sends is discarded; a read of zero or less means the client closed
            // or the connection failed, which is counted.
            if (n > 0) continue;
            std::lock_guard<std::mutex> g(lock_);
            ++held_closed_;
            break;
          }
        }
        {
          std::lock_guard<std::mutex> g(lock_);
          --holding_;
        }
        changed_.notify_all();
        // A held connection ends with a reset too, with no TLS close.
        reset = true;
      } else if (written && a.end == Answer::End::reset) {
        reset = true;
      } else if (written) {
        // Complete: close_notify is sent before the socket closes.
        SSL_shutdown(ssl);
      }
    }
  }
  if (reset) {
    // Lingering on with a zero timeout makes close() send a TCP reset and drop unsent data instead
    // of an orderly FIN.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  SSL_free(ssl);
  {
    std::lock_guard<std::mutex> g(lock_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    // Closing under the lock keeps stop() from calling shutdown() on a descriptor number already
    // closed and reused.
    close(fd);
  }
}

}  // namespace test_tls
