// A speech server of the test's own on a Unix socket, served from a thread of the test
// process: one that speaks SSIP as speech-dispatcher does and records what it is sent,
// and the ways a real one goes wrong (silent, slow, cut off in the middle of a reply).
// Any number of connections, one after another or at once: a client may come back.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_ssip {

enum class Form {
  Silent,  // takes the connection and what is sent, never answers
  Slow,    // answers every command rightly, but only `delay` after it came
  CutOff,  // sends the first two characters of one reply, then closes the connection
  Good,    // answers at once, as speech-dispatcher does
};

class Server {
 public:
  explicit Server(Form form) : form_(form) {}
  ~Server() { stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Slow: how late each answer comes (5 s unless set before start).
  void set_delay(std::chrono::milliseconds delay) { delay_ = delay; }
  // CutOff: the reply cut is the one to the first command of a connection whose first
  // word is `command` ("SPEAK"; "." for the end of a SPEAK block); empty (the default)
  // cuts the very first reply.
  void set_cut_command(const std::string& command) { cut_command_ = command; }

  // Any answering form: the replies to `command` (a first word as for set_cut_command)
  // come `delay` late, those behind them on the connection later still. May be changed
  // while it serves; counts for commands that come afterwards.
  void set_delay_for(const std::string& command, std::chrono::milliseconds delay);
  // Any answering form: `command` is answered with `reply` ("500 ERR ..."); a refused
  // SPEAK takes no text after it.
  void set_refusal(const std::string& command, const std::string& reply);
  // SET commands are recorded too, among the rest: "SET <PARAMETER> <value>".
  void record_settings() { record_settings_ = true; }

  // Listens on `socket` (an old file there is replaced) and serves until stop().
  bool start(const std::filesystem::path& socket);
  void stop();
  // What SPEECHD_ADDRESS names it by.
  std::string address() const { return "unix_socket:" + socket_.string(); }

  // What clients asked, in order: "SPEAK <text>" for each whole SPEAK block (its lines
  // joined with '\n', the doubled leading dots undone), "CANCEL", "STOP". Every form
  // records, also when it does not answer.
  std::vector<std::string> heard();
  // Connections taken so far.
  int connections() const { return connections_.load(); }
  // Commands answered with a refusal so far.
  int refused() const { return refused_.load(); }

 private:
  void serve();

  const Form form_;
  std::chrono::milliseconds delay_{5000};
  std::string cut_command_;
  std::map<std::string, std::chrono::milliseconds> delays_;  // under mutex_
  std::map<std::string, std::string> refusals_;              // under mutex_
  std::atomic<bool> record_settings_{false};
  std::filesystem::path socket_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<int> connections_{0};
  std::atomic<int> refused_{0};
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

}  // namespace fake_ssip
