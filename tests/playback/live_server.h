// A live stream on 127.0.0.1 with no end and no length: the audio over and over and,
// when given stream titles, ICY metadata after every 8192 audio bytes carrying the title
// on the air. The test says when the station goes on to its next title.
// Like a real station it sends a burst on connecting and then keeps pace: a player reads
// no faster than it plays, so a station that ran far ahead would keep a new title queued
// behind everything sent before it.
#pragma once

#include "platform/win32/win32_system.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace play_test {

class LiveServer {
 public:
  explicit LiveServer(std::string audio, std::vector<std::string> stream_titles = {},
                      std::map<std::string, std::string> headers = {}, std::string type = "audio/mpeg")
      : audio_(std::move(audio)), stream_titles_(std::move(stream_titles)), headers_(std::move(headers)),
        type_(std::move(type)) {
    server_.Get("/live", [this](const httplib::Request& req, httplib::Response& res) {
      const bool meta = !stream_titles_.empty() && req.get_header_value("Icy-MetaData") == "1";
      res.set_header("icy-name", "Test Radio");
      for (const auto& [name, value] : headers_) res.set_header(name, value);
      if (meta) res.set_header("icy-metaint", "8192");
      auto sent = std::make_shared<size_t>(0);  // each listener hears the stream from its start
      const auto start = std::chrono::steady_clock::now();
      res.set_chunked_content_provider(type_, [this, meta, sent, start](size_t, httplib::DataSink& sink) {
        // Past the burst, the next chunk is due when the pace has caught up with what was
        // sent; the wait ends early when the station stops.
        if (*sent >= kBurstBytes) {
          const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>((*sent - kBurstBytes) / kBytesPerSecond));
          std::unique_lock<std::mutex> g(stop_lock_);
          stopped_.wait_until(g, due, [this] { return stop_.load(); });
        }
        std::string chunk;
        while (chunk.size() < 8192) {
          const size_t at = *sent % audio_.size();
          const size_t n = std::min<size_t>(8192 - chunk.size(), audio_.size() - at);
          chunk.append(audio_, at, n);
          *sent += n;
        }
        if (meta) {
          std::string text = "StreamTitle='" + stream_titles_[std::min(title_.load(), stream_titles_.size() - 1)] + "';";
          text.resize((text.size() + 15) / 16 * 16, '\0');
          chunk += static_cast<char>(text.size() / 16);
          chunk += text;
        }
        return !stop_ && sink.write(chunk.data(), chunk.size());
      });
    });
    server_.Get("/ready", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket listens from the bind on; an answer comes once the thread accepts, and
    // only then can the server be stopped.
    httplib::Client ready("127.0.0.1", port_);
    ready.set_connection_timeout(30);
    ready.set_read_timeout(30);
    ready.Get("/ready");
  }
  ~LiveServer() {
    {
      std::lock_guard<std::mutex> g(stop_lock_);
      stop_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::wstring url(const std::string& path) const {
    return win32::utf8_to_wstring("http://127.0.0.1:" + std::to_string(port_) + path);
  }
  // From the next metadata block on, the station sends its next title.
  void next_title() { ++title_; }

 private:
  static constexpr size_t kBurstBytes = 128 * 1024;
  static constexpr double kBytesPerSecond = 64 * 1024;  // above the rate of any test stream
  std::string audio_;
  std::vector<std::string> stream_titles_;
  std::map<std::string, std::string> headers_;
  std::string type_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<size_t> title_{0};
  std::atomic<bool> stop_{false};
  std::mutex stop_lock_;
  std::condition_variable stopped_;
};

}  // namespace play_test
