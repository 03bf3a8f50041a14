// A TLS server on 127.0.0.1 for tests of the program's https clients, with a CA of its
// own made at test time: a client trusts it through SSL_CERT_FILE naming ca_file().
// Each path gets a fixed answer (status, extra lines, body), which may also stop short
// of its Content-Length, break the connection mid-body or hold it open there until the
// server stops. Every request is counted. The port is chosen by the system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_tls {

// A certificate authority and the server certificate it signed for 127.0.0.1 and
// localhost, as PEM texts, the CA also written to a file of its own.
struct Authority {
  std::string ca_pem;
  std::string server_certificate_pem;
  std::string server_key_pem;
  std::string ca_file;  // a file holding ca_pem, removed with the authority
  ~Authority();
};

// One authority per test process, made when first asked for.
const Authority& shared_authority();
// A fresh one, trusted by nobody who trusts the shared one.
std::shared_ptr<Authority> make_authority();

struct Answer {
  // How the answer ends once what is to be sent of its body has gone out.
  enum class End {
    complete,  // the TLS close, then the connection's
    reset,     // the connection broken at once: no TLS close, a TCP reset
    hold,      // kept open, nothing more sent, until the server stops
  };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // extra lines, in order
  std::string body;
  bool send_length = true;          // a Content-Length line
  long long declared_length = -1;   // what that line says; -1: the body's size
  size_t body_bytes_sent = static_cast<size_t>(-1);  // how much of the body goes out
  End end = End::complete;
};

// A 3xx answer pointing at `location`.
Answer redirect_to(const std::string& location, int status = 302);

struct SeenRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string value(const std::string& name) const;  // first line of that name, or empty
};

class Server {
 public:
  explicit Server(std::shared_ptr<const Authority> authority = nullptr);  // null: the shared one
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The answer to a path (the target up to its '?'); replaces an earlier one. A path
  // without an answer gets 404.
  void answer(const std::string& path, Answer answer);

  int port() const { return port_; }
  std::string base() const;  // "https://127.0.0.1:port"
  const std::string& ca_file() const { return authority_->ca_file; }

  std::vector<SeenRequest> seen() const;
  int count(const std::string& path) const;  // requests for that path so far
  void forget();

  // Waits until `n` requests for `path` have come, or `timeout` passed.
  bool wait_for_requests(const std::string& path, int n, std::chrono::milliseconds timeout);
  // Waits until an answer of End::hold has sent what it sends and is holding.
  bool wait_for_hold(std::chrono::milliseconds timeout);
  // Until no answer is held any more (its client went): the next wait_for_hold sees a new one.
  bool wait_for_no_hold(std::chrono::milliseconds timeout);
  // Connections the clients have closed while held.
  int held_and_closed() const;

  void stop();

 private:
  void accept_loop();
  void serve(int fd);

  std::shared_ptr<const Authority> authority_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Answer> answers_;
  std::vector<SeenRequest> seen_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  int holding_ = 0;
  int held_closed_ = 0;
};

}  // namespace test_tls
