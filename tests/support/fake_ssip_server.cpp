/*
 * Runs a fake SSIP speech server on one thread of its own, serving any number of Unix-socket
 * clients. start binds a non-blocking listener, opens a wake pipe and starts serve; stop writes a
 * byte into that pipe, then joins and cleans up. serve splits each client's bytes into lines and
 * passes them to take_line, which records commands in heard_ and passes each reply to answer.
 * answer applies the form (silent, cut off, delayed) and queues the reply with a due time; each
 * loop pass sends the replies that are due, and the earliest pending one bounds the poll timeout.
 * Test-thread settings reach serve through mutex_ or atomics.
 */
#include "fake_ssip_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

namespace fake_ssip {
namespace {

using Clock = std::chrono::steady_clock;

std::string upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// Splits on spaces only, and runs of spaces make no empty words: "SET  self RATE 10" gives four
// words. Tabs stay inside a word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t begin = line.find_first_not_of(' ', at);
    if (begin == std::string::npos) break;
    const size_t end = line.find(' ', begin);
    out.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    at = end == std::string::npos ? line.size() : end;
  }
  return out;
}

// What speech-dispatcher 0.11 answers to a setting (read off the real daemon).
std::string set_reply(const std::string& parameter) {
  static const std::pair<const char*, const char*> kReplies[] = {
      {"CLIENT_NAME", "208 OK CLIENT NAME SET"},  {"PRIORITY", "202 OK PRIORITY SET"},
      {"LANGUAGE", "201 OK LANGUAGE SET"},        {"RATE", "203 OK RATE SET"},
      {"PITCH", "204 OK PITCH SET"},              {"PUNCTUATION", "205 OK PUNCTUATION SET"},
      {"CAP_LET_RECOGN", "206 OK CAP LET RECOGNITION SET"}, {"SPELLING", "207 OK SPELLING SET"},
      {"VOICE_TYPE", "209 OK VOICE SET"},         {"SYNTHESIS_VOICE", "209 OK VOICE SET"},
      {"OUTPUT_MODULE", "216 OK OUTPUT MODULE SET"}, {"PAUSE_CONTEXT", "217 OK PAUSE CONTEXT SET"},
      {"VOLUME", "218 OK VOLUME SET"},            {"SSML_MODE", "219 OK SSML MODE SET"},
      {"NOTIFICATION", "220 OK NOTIFICATION SET"},
  };
  for (const auto& [name, reply] : kReplies)
    if (parameter == name) return reply;
  // Unknown parameters get a generic reply with underscores turned into spaces: "FOO_BAR" gives
  // "200 OK FOO BAR SET".
  std::string spaced = parameter;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return "200 OK " + spaced + " SET";
}

// One per accepted client. input holds bytes not yet ended by a newline; replies stay in due-time
// order; output holds due text that send has not yet taken.
struct Connection {
  int fd = -1;
  std::string input;
  bool in_data = false;      // between SPEAK and its closing "."
  std::vector<std::string> data;
  bool cut_done = false;     // CutOff: this connection's reply was cut
  bool closing = false;      // QUIT answered: closed once the answer is out
  std::deque<std::pair<Clock::time_point, std::string>> replies;  // due time, text
  std::string output;
  int message_id = 0;
};

// Marking fd as -1 makes the serve loop drop the connection on its next pass; a second call does
// nothing.
void close_connection(Connection& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
}

}  // namespace

bool Server::start(const std::filesystem::path& socket) {
  socket_ = socket;
  std::error_code ignored;
  // A socket file left from an earlier run would make bind fail, so it is removed first.
  std::filesystem::remove(socket_, ignored);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_.string();
  // The path and its terminating NUL must fit in sun_path.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return false;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  // The thread starts only once the listener and the wake pipe are both open.
  thread_ = std::thread([this] { serve(); });
  return true;
}

void Server::stop() {
  // Returns at once when start never got as far as the thread, and on the destructor's call after
  // an earlier stop.
  if (!thread_.joinable()) return;
  const char stop_byte = 0;
  (void)!::write(wake_[1], &stop_byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  listener_ = wake_[0] = wake_[1] = -1;
  std::error_code ignored;
  std::filesystem::remove(socket_, ignored);
}

void Server::set_delay_for(const std::string& command, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> hold(mutex_);
  delays_[command] = delay;
}

void Server::set_refusal(const std::string& command, const std::string& reply) {
  std::lock_guard<std::mutex> hold(mutex_);
  refusals_[command] = reply;
}

std::vector<std::string> Server::heard() {
  std::lock_guard<std::mutex> hold(mutex_);
  return heard_;
}

void Server::serve() {
  // Owns the connections; after the two fixed entries, each pollfd index i matches open[i - 2].
  std::vector<std::unique_ptr<Connection>> open;
  const auto record = [&](std::string what) {
    std::lock_guard<std::mutex> hold(mutex_);
    heard_.push_back(std::move(what));
  };
  // Queues the answer to one request of `c`, or cuts it off.
  const auto answer = [&](Connection& c, const std::string& command, std::string reply) {
    // Silent queues nothing, but take_line has already recorded the command.
    if (form_ == Form::Silent) return;
    // Each connection is cut at most once, on its first reply whose command matches. Only the
    // reply's first two characters go out, such as "23" of "230 OK RECEIVING DATA".
    if (form_ == Form::CutOff && !c.cut_done && (cut_command_.empty() || command == cut_command_)) {
      c.cut_done = true;
      const std::string part = reply.substr(0, 2);
      (void)!::send(c.fd, part.data(), part.size(), MSG_NOSIGNAL);
      close_connection(c);
      return;
    }
    // A per-command delay overrides the Slow delay, and it applies in the Good form too.
    std::chrono::milliseconds delay = form_ == Form::Slow ? delay_ : std::chrono::milliseconds(0);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (const auto found = delays_.find(command); found != delays_.end()) delay = found->second;
    }
    Clock::time_point due = Clock::now() + delay;
    // A server answers in order: a reply never overtakes the one before it.
    if (!c.replies.empty()) due = std::max(due, c.replies.back().first);
    c.replies.emplace_back(due, std::move(reply));
  };
  const auto take_line = [&](Connection& c, std::string line) {
    // Accepts lines ending in either "\r\n" or "\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (c.in_data) {
      if (line == ".") {
        c.in_data = false;
        std::string text;
        for (size_t i = 0; i < c.data.size(); ++i) text += (i ? "\n" : "") + c.data[i];
        c.data.clear();
        record("SPEAK " + text);
        const std::string id = std::to_string(++c.message_id);
        // A two-line reply; message ids count per connection from 1, so "225-1" comes first.
        answer(c, ".", "225-" + id + "\r\n225 OK MESSAGE QUEUED");
        return;
      }
      // Undoes dot-stuffing: "..x" is kept as ".x".
      c.data.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
      return;
    }
    const std::vector<std::string> parts = words(line);
    if (parts.empty()) return;
    // Commands are matched in upper case, so keys for refusals and delays must be upper case (or
    // ".").
    const std::string command = upper(parts[0]);
    std::string refusal;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (const auto found = refusals_.find(command); found != refusals_.end()) refusal = found->second;
    }
    // A refused SPEAK never sets in_data, so the text lines after it are taken as commands. The
    // refusal is counted even when Silent sends nothing.
    if (!refusal.empty()) {
      ++refused_;
      answer(c, command, refusal);
      return;
    }
    if (command == "SET") {
      if (record_settings_ && parts.size() > 2) {
        // Keeps everything after the parameter word as written: "SET self RATE 20" is recorded as
        // "SET RATE 20".
        const size_t value = line.find(parts[2]) + parts[2].size();
        const size_t begin = line.find_first_not_of(' ', value);
        record("SET " + upper(parts[2]) + (begin == std::string::npos ? "" : " " + line.substr(begin)));
      }
      answer(c, command, set_reply(parts.size() > 2 ? upper(parts[2]) : ""));
    } else if (command == "SPEAK") {
      c.in_data = true;
      answer(c, command, "230 OK RECEIVING DATA");
    } else if (command == "CANCEL") {
      record("CANCEL");
      answer(c, command, "213 OK CANCELED");
    } else if (command == "STOP") {
      record("STOP");
      answer(c, command, "210 OK STOPPED");
    } else if (command == "PAUSE") {
      answer(c, command, "211 OK PAUSED");
    } else if (command == "RESUME") {
      answer(c, command, "212 OK RESUMED");
    } else if (command == "CHAR" || command == "KEY" || command == "SOUND_ICON") {
      answer(c, command, "225-" + std::to_string(++c.message_id) + "\r\n225 OK MESSAGE QUEUED");
    } else if (command == "BLOCK") {
      answer(c, command, parts.size() > 1 && upper(parts[1]) == "END" ? "261 OK OUTSIDE BLOCK" : "260 OK INSIDE BLOCK");
    } else if (command == "QUIT") {
      answer(c, command, "231 HAPPY HACKING");
      // The connection is closed only once every reply queued before it has been sent; when
      // nothing is queued, it is closed on the next pass.
      c.closing = true;
    } else {
      answer(c, command, "500 ERR INVALID COMMAND");
    }
  };

  for (;;) {
    // Answers that are due go out; the next one due sets how long poll may sleep.
    const Clock::time_point now = Clock::now();
    // -1 lets poll sleep until something arrives when no reply is pending.
    int timeout = -1;
    for (auto& c : open) {
      // Moving replies only from the front keeps their order, because due times never decrease
      // along the queue.
      while (c->fd >= 0 && !c->replies.empty() && c->replies.front().first <= now) {
        c->output += c->replies.front().second + "\r\n";
        c->replies.pop_front();
      }
      if (c->fd >= 0 && !c->output.empty()) {
        // A partial send leaves the rest in output for a later pass.
        const ssize_t n = ::send(c->fd, c->output.data(), c->output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) c->output.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) close_connection(*c);
      }
      if (c->fd >= 0 && c->closing && c->output.empty() && c->replies.empty()) close_connection(*c);
      if (c->fd >= 0 && !c->replies.empty()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c->replies.front().first - now).count();
        // Rounds up by 1 ms so poll does not wake just before the due time: a reply due in 0.4 ms
        // gives a wait of 0, so 1 ms.
        const int ms = static_cast<int>(std::max<long long>(1, wait + 1));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
      // poll watches only POLLIN, so output the socket would not take is retried every 10 ms.
      if (c->fd >= 0 && !c->output.empty()) timeout = timeout < 0 ? 10 : std::min(timeout, 10);
    }
    // Dropping closed connections before fds is built keeps fds and open aligned.
    open.erase(std::remove_if(open.begin(), open.end(), [](const auto& c) { return c->fd < 0; }), open.end());

    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (auto& c : open) fds.push_back({c->fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    // Any event on the wake pipe means stop() was called.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      // A new connection is added after fds was built, so it is first polled on the next pass.
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        open.push_back(std::move(c));
        ++connections_;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      Connection& c = *open[i - 2];
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // A recv of zero means the client closed its end.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close_connection(c);
        continue;
      }
      if (n < 0) continue;
      c.input.append(buffer, static_cast<size_t>(n));
      // Stops splitting lines once the connection is closed, as after a CutOff, so no more of its
      // buffered lines are handled.
      for (size_t end = c.input.find('\n'); end != std::string::npos && c.fd >= 0; end = c.input.find('\n')) {
        std::string line = c.input.substr(0, end);
        c.input.erase(0, end + 1);
        take_line(c, std::move(line));
      }
    }
  }
  // Closes every client still open when the loop ends.
  for (auto& c : open) close_connection(*c);
}

}  // namespace fake_ssip
