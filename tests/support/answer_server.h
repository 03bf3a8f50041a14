// A server on 127.0.0.1 that answers each path (query left out) with what the test set,
// and anything else with a 404 page, as a web server does; an answer may be a redirect
// or sit behind Basic authentication. Every request is recorded (see local_http.h).
#pragma once

#include "local_http.h"

#include "platform/win32/win32.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace test_http {

class AnswerServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string type;                // the server's own type when empty
    std::string redirect_to;         // a 302 to there
    std::string user, password;      // Basic authentication first, when set
  };

  // `type`: the content type of answers that name none.
  explicit AnswerServer(std::string type) : type_(std::move(type)) {
    server_.http().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        std::lock_guard<std::mutex> g(lock_);
        auto it = answers_.find(req.path);
        if (it != answers_.end()) {
          a = it->second;
          if (a.type.empty()) a.type = type_;
        } else {
          a.status = 404;
          a.body = "<html><body><h1>404 Not Found</h1></body></html>";
          a.type = "text/html";
        }
      }
      if (!a.user.empty() || !a.password.empty()) {
        if (req.get_header_value("Authorization") != "Basic " + base64(a.user + ":" + a.password)) {
          res.status = 401;
          res.set_header("WWW-Authenticate", "Basic realm=\"Members\"");
          res.set_content("<html><body><h1>401 Unauthorized</h1></body></html>", "text/html");
          return;
        }
      }
      if (!a.redirect_to.empty()) {
        res.set_redirect(a.redirect_to);
        return;
      }
      res.status = a.status;
      res.set_content(a.body, a.type.c_str());
    });
    server_.start();
  }

  void answer(const std::string& path, std::string body, int status = 200, std::string type = {}) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.type = std::move(type);
    set(path, std::move(a));
  }
  void redirect(const std::string& path, std::string to) {
    Answer a;
    a.redirect_to = std::move(to);
    set(path, std::move(a));
  }
  void guard(const std::string& path, std::string body, std::string user, std::string password) {
    Answer a;
    a.body = std::move(body);
    a.user = std::move(user);
    a.password = std::move(password);
    set(path, std::move(a));
  }
  void set(const std::string& path, Answer a) {
    std::lock_guard<std::mutex> g(lock_);
    answers_[path] = std::move(a);
  }
  void forget_answers() {
    std::lock_guard<std::mutex> g(lock_);
    answers_.clear();
  }

  int port() const { return server_.port(); }
  std::string base() const { return server_.base(); }
  std::wstring wbase() const { return server_.wbase(); }
  std::wstring url(const std::string& path) const { return win32::utf8_to_wstring(base() + path); }
  std::vector<SeenRequest> seen() const { return server_.seen(); }
  std::vector<std::string> targets() const { return server_.targets(); }
  void forget() { server_.forget(); }

 private:
  const std::string type_;
  std::mutex lock_;
  std::map<std::string, Answer> answers_;
  Server server_;  // last: stopped before what its handler reads goes
};

}  // namespace test_http
