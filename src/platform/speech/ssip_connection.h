// One connection to a speech server, speaking its text protocol (SSIP) over a socket.
// Every exchange ends by a deadline: a server that does not answer in time fails the
// call, as one that closes or answers with nonsense does. Used by the speech thread only.
#pragma once

#include <chrono>
#include <string>

struct SpeechServerAddress {
  bool unix_socket = true;
  std::string path;              // the Unix socket
  std::string host = "127.0.0.1";  // or a TCP host and port
  int port = 6560;
  bool given = false;  // named by SPEECHD_ADDRESS, not the desktop's default place
};

// SPEECHD_ADDRESS ("unix_socket:PATH", "inet_socket:HOST:PORT") or the default place.
SpeechServerAddress speech_server_address();

// Takes the first whole reply off `pending` (what the server sent so far): its code, -1
// for a reply that is not one, or -2 while it is not complete.
int ssip_take_reply(std::string& pending);

class SsipConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // `wake_fd`, when readable, ends any wait at once (the call then fails).
  explicit SsipConnection(int wake_fd) : wake_fd_(wake_fd) {}
  ~SsipConnection() { close(); }
  SsipConnection(const SsipConnection&) = delete;
  SsipConnection& operator=(const SsipConnection&) = delete;

  enum class Result { ok, refused, failed };
  // Connects and names the client. `refused`: nobody listens there (no server runs).
  Result open(const SpeechServerAddress& address, const std::string& client_name, Clock::time_point deadline);
  // False only when the exchange failed (no answer in time, closed, nonsense): a server
  // that answers with a refusal is still there.
  // `language` (empty: the server's default) is set first when it is not the one set last.
  bool speak(const std::string& utf8_text, const std::string& language, Clock::time_point deadline);
  bool cancel(Clock::time_point deadline);
  // Says goodbye without waiting long, then closes.
  void quit(Clock::time_point deadline);
  void close();
  bool is_open() const { return fd_ >= 0; }

 private:
  bool send_all(const std::string& bytes, Clock::time_point deadline);
  // Reads one whole reply (its last line "NNN text") and gives its code; -1 when none came.
  int read_reply(Clock::time_point deadline);
  int command(const std::string& line, Clock::time_point deadline);
  // Waits for `events` on the socket; false at the deadline, a wake or an error.
  bool wait_for(short events, Clock::time_point deadline);

  int fd_ = -1;
  int wake_fd_ = -1;
  std::string pending_;  // bytes read past the last reply
  std::string language_;  // what the server was last told, on this connection
};
