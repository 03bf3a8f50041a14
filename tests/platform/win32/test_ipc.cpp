// Named mutexes and WM_COPYDATA between processes, with win32_ipc_peer as the other
// process. Each test has a runtime folder of its own (XDG_RUNTIME_DIR), which the
// peers inherit.
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_ipc.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_threads.h"
#include "platform/win32/win32_window.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Nanoseconds of the monotonic clock, unaffected by changes to the wall clock. Used for deadlines
// and for comparing with the times the peers print.
long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Splits on every tab and always returns at least one field; adjacent tabs give an empty one. For
// example, "a\t\tb" gives {"a", "", "b"}.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The UTF-16 units of text as raw bytes in host order, as WM_COPYDATA carries them; u"one" gives 6
// bytes.
std::string bytes_of(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// Two lowercase hex digits per byte, the form the receiving peer prints its payload in. For
// example, bytes 0x0a and 0xff give "0aff".
std::string hex_of(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

// Names in dir other than "." and "..", sorted so they can be compared with a fixed list. A
// missing folder gives an empty list.
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// True only for a real directory, not a link to one, since lstat does not follow links. It must be
// owned by our effective uid and carry no group or other permission bits.
bool is_private_folder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// A running win32_ipc_peer and what it prints.
class Peer {
 public:
  // `environment`: NAME=value entries to set (or override) for it.
  explicit Peer(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    // The peer binary goes first as argv[0], which execve also takes as the path to run.
    args.insert(args.begin(), IPC_PEER_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Each of our own entries whose name the caller did not give is appended, so the caller's
    // entries win. Passing XDG_ACTIVATION_TOKEN=x, for example, replaces any inherited value of
    // that name.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (std::none_of(environment.begin(), environment.end(),
                       [&](const std::string& o) { return o.substr(0, o.find('=')) == name; }))
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    // If the pipe cannot be made, pid_ and out_ stay -1. wait then returns -1 at once, and line
    // gives nullopt after its timeout.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    // In the child, stdout becomes the pipe's write end and stdin becomes /dev/null. O_CLOEXEC
    // closes both original pipe ends at execve, so only fd 1 stays open to the peer.
    if (pid_ == 0) {
      dup2(fds[1], 1);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      execve(argv[0], argv.data(), envp.data());
      // _exit skips the atexit handlers and destructors the forked copy shares with the test
      // process. 127 marks an exec that failed.
      _exit(127);
    }
    // Closing our copy of the write end lets read return 0 once the peer exits.
    close(fds[1]);
    out_ = fds[0];
    // Non-blocking, so line can read whatever is there without hanging when nothing is.
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    // A peer still running is killed and reaped, so no test leaves a child behind.
    kill_now();
    if (out_ >= 0) close(out_);
  }

  // The next line it prints, within `timeout_ms`; our own queue is pumped meanwhile
  // when `pump` (a window of ours may be what it talks to).
  std::optional<std::string> line(int timeout_ms = 10000, bool pump = false) {
    // A complete line already in buffer_ is returned first. Otherwise line waits up to 20 ms for
    // data, or, when pump is set, pumps our queue for 5 ms and polls without waiting, so a window
    // of ours the peer sends to gets handled. An unterminated last line is never returned, and
    // after end of file only nullopt comes back.
    const long long deadline = monotonic_ns() + timeout_ms * 1000000LL;
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (eof_ || monotonic_ns() > deadline) return std::nullopt;
      if (pump) win32_test::pump(5);
      pollfd p{out_, POLLIN, 0};
      poll(&p, 1, pump ? 0 : 20);
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
      if (n == 0) eof_ = true;
    }
  }

  // Its exit code, or -1 when it is still running after `timeout_ms`.
  int wait(int timeout_ms = 15000, bool pump = false) {
    const long long deadline = monotonic_ns() + timeout_ms * 1000000LL;
    // The loop ends once the child is reaped. A later call sees pid_ at -1 and returns the stored
    // code straight away.
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal maps to 128 plus the signal number; SIGKILL, for example, gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (monotonic_ns() > deadline) return -1;
      if (pump) {
        win32_test::pump(5);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return exit_code_;
  }

  // SIGKILL: it gets no chance to clean up after itself.
  void kill_now() {
    // waitpid reaps the child so it leaves no zombie. pid_ at -1 then makes wait, later calls and
    // the destructor skip it.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  // Bytes read from the pipe but not yet returned as a line.
  std::string buffer_;
  bool eof_ = false;
  int exit_code_ = -1;
};

// The "sent" lines of a sender peer, split into fields.
std::vector<std::vector<std::string>> sent_lines(Peer& sender) {
  // Reads until the peer's output ends, or until 10 s pass with no line. Keeps only lines that
  // start with "sent" and a tab.
  std::vector<std::vector<std::string>> out;
  while (auto line = sender.line())
    if (line->compare(0, 5, "sent\t") == 0) out.push_back(fields(*line));
  return out;
}

// What the windows of the test process were sent.
struct Received {
  ULONG_PTR data;
  std::string bytes;
  // Taken just before the handler returns, to show the sender's answer came no earlier.
  long long returned_ns;
};
std::vector<Received> g_received;
// Milliseconds the handler sleeps before it answers, to show the sender waits for it.
int g_handler_sleep_ms = 0;
bool g_destroy_in_handler = false;
// How long DestroyWindow took inside the handler, in ms; -1 until it is measured.
long long g_destroy_ms = -1;

LRESULT CALLBACK receiver_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (g_handler_sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(g_handler_sleep_ms));
    // The window is destroyed from inside its own WM_COPYDATA handler, while the request is still
    // unanswered, and the time this takes is kept.
    if (g_destroy_in_handler) {
      const long long start = monotonic_ns();
      DestroyWindow(hwnd);
      g_destroy_ms = (monotonic_ns() - start) / 1000000;
    }
    g_received.push_back(
        {cds->dwData, std::string(static_cast<const char*>(cds->lpData), cds->cbData), monotonic_ns()});
    // The answer is dwData plus 1000, so a sender's printed result shows which message it answers;
    // data 7 gives 1007.
    return static_cast<LRESULT>(cds->dwData + 1000);
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class IpcTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh folder as XDG_RUNTIME_DIR, so the sockets and lock files of one test
    // never meet another's. The previous value is kept so TearDown can restore it.
    char pattern[] = "/tmp/sv-ipc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_runtime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    // Clears any timeout a previous test set, so the layer starts from its default.
    unsetenv("SORVELIN_IPC_TIMEOUT_MS");
    g_received.clear();
    g_handler_sleep_ms = 0;
    g_destroy_in_handler = false;
    g_destroy_ms = -1;
    // The window class is named after the test, so peers that look up the class find only this
    // test's windows.
    class_ = std::string("SvIpc") + testing::UnitTest::GetInstance()->current_test_info()->name();
    wclass_.assign(class_.begin(), class_.end());
  }

  void TearDown() override {
    // Windows still open are destroyed first, then the environment is restored and the test's
    // folder tree removed.
    for (HWND hwnd : windows_)
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    if (old_runtime_) {
      setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    unsetenv("SORVELIN_IPC_TIMEOUT_MS");
    // FTW_DEPTH visits a folder's entries before the folder, so remove finds each folder empty.
    // FTW_PHYS removes links instead of following them, so nothing outside runtime_ is touched.
    nftw(runtime_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); },
         16, FTW_DEPTH | FTW_PHYS);
  }

  // Where the layer keeps its lock files and sockets under the runtime folder.
  std::string folder() const { return runtime_ + "/sorvelin-win32"; }

  // Only the entries ending in .sock, one for each listening window.
  std::vector<std::string> sockets() const {
    std::vector<std::string> out;
    for (const std::string& name : entries_of(folder()))
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0) out.push_back(name);
    return out;
  }

  // A top-level window of this process that records what it is sent.
  HWND make_receiver(const wchar_t* title = L"Receiver") {
    // The class is registered once per test, when the first receiver is made.
    if (!registered_) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = receiver_proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = wclass_.c_str();
      registered_ = RegisterClassExW(&wc) != 0;
    }
    HWND hwnd = CreateWindowExW(0, wclass_.c_str(), title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    // Recorded so TearDown can destroy any receiver the test left open.
    if (hwnd) windows_.push_back(hwnd);
    return hwnd;
  }

  std::string runtime_;
  std::optional<std::string> old_runtime_;
  std::string class_;
  std::wstring wclass_;
  bool registered_ = false;
  std::vector<HWND> windows_;
};

// ---- Named mutexes -------------------------------------------------------------------

TEST_F(IpcTest, NamedMutexExistsForOtherProcessesWhileAHolderLives) {
  const wchar_t* name = L"Sorvelin.SingleInstance";
  // A nonzero value beforehand shows that creating a new mutex set the last error to 0 rather than
  // leaving it alone.
  SetLastError(12345);
  HANDLE mine = CreateMutexW(nullptr, TRUE, name);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  {
    // The mutex peer prints "exists" and exits 1 when the name is already held. Otherwise it
    // prints "created" and exits 0.
    Peer second({"mutex", "Sorvelin.SingleInstance"});
    EXPECT_EQ(second.line(), "exists");
    EXPECT_EQ(second.wait(), 1);
  }
  EXPECT_TRUE(CloseHandle(mine));
  {
    Peer second({"mutex", "Sorvelin.SingleInstance"});
    EXPECT_EQ(second.line(), "created");
    EXPECT_EQ(second.wait(), 0);
  }

  // The other way round, with a holder that is killed rather than closing anything.
  Peer holder({"mutex", "Sorvelin.SingleInstance", "--hold"});
  ASSERT_EQ(holder.line(), "created");
  // Opening a name already held still returns a handle, with ERROR_ALREADY_EXISTS as the last
  // error.
  HANDLE while_held = CreateMutexW(nullptr, FALSE, name);
  EXPECT_NE(while_held, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(while_held);
  // SIGKILL gives the holder no chance to release anything, yet the name is free again afterwards.
  holder.kill_now();
  HANDLE after = CreateMutexW(nullptr, FALSE, name);
  EXPECT_NE(after, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(after);
}

TEST_F(IpcTest, ChildProcessesDoNotKeepTheLock) {
  HANDLE mine = CreateMutexW(nullptr, FALSE, L"Inherited");
  ASSERT_NE(mine, nullptr);
  // The child is forked while our mutex is held. Closing our handle must still free the name while
  // the child keeps running.
  Peer child({"mutex", "Unrelated", "--hold"});  // started while we hold the lock
  ASSERT_EQ(child.line(), "created");
  CloseHandle(mine);
  Peer second({"mutex", "Inherited"});
  EXPECT_EQ(second.line(), "created");
}

TEST_F(IpcTest, MutexNamesStayInsideTheFolderAndDistinct) {
  const std::string long_name(400, 'x');
  struct Case {
    std::wstring held;
    std::string asked;
    bool exists;
  } cases[] = {
      {L"a/b", "a/b", true},
      {L"a/b", "a_b", false},
      {L"../up", "../up", true},
      {L"../up", "___up", false},
      {L"..", "__", false},
      {L"Sorvelin", "sorvelin", false},
      {L"Local\\Sorvelin", "Sorvelin", true},
      {std::wstring(long_name.begin(), long_name.end()), long_name, true},
      {std::wstring(long_name.begin(), long_name.end()), long_name + "y", false},
      {L"na\u00efve \u2603 \U0001D11E", "na\u00efve \u2603 \U0001D11E", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    HANDLE held = CreateMutexW(nullptr, FALSE, c.held.c_str());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    Peer other({"mutex", c.asked});
    EXPECT_EQ(other.wait(), c.exists ? 1 : 0);
    CloseHandle(held);
  }
  // Whatever the names, every lock file lands in the one subfolder, as a regular file ending in
  // .lock with no group or other permission.
  EXPECT_EQ(entries_of(runtime_), std::vector<std::string>{"sorvelin-win32"});
  for (const std::string& name : entries_of(folder())) {
    struct stat st;
    ASSERT_EQ(lstat((folder() + "/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".lock") << name;
    EXPECT_EQ(st.st_mode & 077, 0u) << name;
  }
}

// Each case plants something at the folder path before the layer first uses it: a folder open to
// others, a link, a plain file, or a folder of another uid.
TEST_F(IpcTest, UnsafeFolderIsNotUsed) {
  struct Case {
    const char* what;
    bool needs_root;
    void (*prepare)(const std::string& folder, const std::string& elsewhere);
  } cases[] = {
      {"open to others", false,
       [](const std::string& folder, const std::string&) {
         mkdir(folder.c_str(), 0700);
         chmod(folder.c_str(), 0777);
         close(open((folder + "/left-by-someone").c_str(), O_CREAT | O_WRONLY, 0666));
       }},
      {"a link to another folder", false,
       [](const std::string& folder, const std::string& elsewhere) {
         symlink(elsewhere.c_str(), folder.c_str());
       }},
      {"a file in the way", false,
       [](const std::string& folder, const std::string&) {
         close(open(folder.c_str(), O_CREAT | O_WRONLY, 0600));
       }},
      {"another user's", true,
       [](const std::string& folder, const std::string&) {
         mkdir(folder.c_str(), 0700);
         chown(folder.c_str(), 65534, 65534);
       }},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // chown to another uid needs root, so that case runs only as root.
    if (c.needs_root && geteuid() != 0) continue;
    // Each case gets its own runtime folder, so what one plants does not affect the next.
    const std::string runtime = runtime_ + "/row" + std::to_string(++row);
    const std::string elsewhere = runtime_ + "/elsewhere" + std::to_string(row);
    mkdir(runtime.c_str(), 0700);
    mkdir(elsewhere.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string folder = runtime + "/sorvelin-win32";
    struct stat before;
    c.prepare(folder, elsewhere);
    // The planted path's state is taken before the layer touches it, to compare owners afterwards.
    lstat(folder.c_str(), &before);

    HANDLE held = CreateMutexW(nullptr, FALSE, L"Planted");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    Peer other({"mutex", "Planted"});  // still meets us wherever we went
    EXPECT_EQ(other.wait(), 1);
    CloseHandle(held);

    // Nothing was written through the link into the other folder.
    EXPECT_TRUE(entries_of(elsewhere).empty());
    // Another user's folder keeps its owner and stays empty. The layer went elsewhere, yet still
    // met the peer.
    if (c.needs_root) {
      struct stat after;
      ASSERT_EQ(lstat(folder.c_str(), &after), 0);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_TRUE(entries_of(folder).empty());
    } else {
      // Made again, not merely closed: nothing from its open days is left.
      EXPECT_TRUE(is_private_folder(folder));
      EXPECT_EQ(entries_of(folder), std::vector<std::string>{"Planted.lock"});
    }
  }
}

TEST_F(IpcTest, MutexIsOwnedByOneThreadAtATime) {
  struct Case {
    const wchar_t* name;
  } cases[] = {{nullptr}, {L"Owned"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? "named" : "unnamed");
    HANDLE m = CreateMutexW(nullptr, TRUE, c.name);
    ASSERT_NE(m, nullptr);
    // The creating thread already owns the mutex, so waiting again succeeds at once and adds a
    // second level of ownership.
    EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // again: recursive
    // A second handle of a name is the same mutex.
    HANDLE other_handle = c.name ? CreateMutexW(nullptr, FALSE, c.name) : m;
    if (c.name) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    // Waits 50 ms on another thread, which cannot get the mutex while this thread owns it. If it
    // does get it, it releases it at once, so this thread can check again.
    auto wait_elsewhere = [&] {
      DWORD result = WAIT_FAILED;
      std::thread t([&] {
        result = WaitForSingleObject(other_handle, 50);
        if (result == WAIT_OBJECT_0) ReleaseMutex(other_handle);
      });
      t.join();
      return result;
    };
    // Owned twice, so only the second release frees it for another thread. A third release fails
    // with ERROR_NOT_OWNER.
    EXPECT_EQ(wait_elsewhere(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(wait_elsewhere(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(wait_elsewhere(), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    if (other_handle != m) CloseHandle(other_handle);
    CloseHandle(m);
  }
}

// ---- WM_COPYDATA between processes ---------------------------------------------------

TEST_F(IpcTest, PeerSenderReachesOurWindowAndWaitsForTheHandler) {
  g_handler_sleep_ms = 300;
  ASSERT_NE(make_receiver(), nullptr);
  // --data=7 gives the first message dwData 7 and the next one 8. The second text mixes a BMP
  // symbol with a surrogate pair.
  Peer sender({"send", class_, "--data=7", "one", "two \u2603 \U0001D11E"});
  // Our queue is pumped while waiting, since the peer's messages are handled on this thread.
  EXPECT_EQ(sender.wait(15000, true), 0);

  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].data, 7u);
  EXPECT_EQ(g_received[0].bytes, bytes_of(u"one"));
  EXPECT_EQ(g_received[1].data, 8u);
  EXPECT_EQ(g_received[1].bytes, bytes_of(u"two \u2603 \U0001D11E"));
  const auto sent = sent_lines(sender);
  ASSERT_EQ(sent.size(), g_received.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    const std::vector<std::string>& f = sent[i];
    // Each sent line has five tab-separated fields. Field 1 is the result, and fields 3 and 4 are
    // the clock before and after the send.
    ASSERT_EQ(f.size(), 5u);
    // Our handler's result came back, and only after the handler had returned.
    EXPECT_EQ(std::stoll(f[1]), static_cast<long long>(g_received[i].data + 1000));
    const long long before = std::stoll(f[3]), after = std::stoll(f[4]);
    EXPECT_GE(after, g_received[i].returned_ns);
    // The send lasted at least the 300 ms the handler slept.
    EXPECT_GE(after - before, 300LL * 1000000);
  }
}

TEST_F(IpcTest, ARuntimeFolderTooDeepForSocketNamesIsPassedOver) {
  const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  char pattern[] = "/tmp/svdeep-XXXXXX";
  // Eighty more characters of path leave no room in sun_path for socket names under this folder.
  const std::string deep = std::string(mkdtemp(pattern)) + "/" + std::string(80, 'd');
  std::filesystem::create_directories(deep);
  chmod(deep.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  // Read while the deep folder is set, then XDG_RUNTIME_DIR is put back at once.
  const std::string folder = win32::ipc_private_folder();
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(folder.find(deep), std::string::npos);
  // The folder chosen instead leaves more than 48 bytes of sun_path for a socket's file name.
  EXPECT_LT(folder.size() + 48, sizeof(sockaddr_un::sun_path));
  std::filesystem::remove_all(std::filesystem::path(deep).parent_path());
}

TEST_F(IpcTest, TheSendersActivationTokenComesAlong) {
  ASSERT_NE(make_receiver(), nullptr);
  // Drops any token left from before, so the next take sees only the sender's.
  win32::take_received_activation_token();
  Peer sender({"send", class_, "one"}, {"XDG_ACTIVATION_TOKEN=token-of-the-click"});
  EXPECT_EQ(sender.wait(15000, true), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(win32::take_received_activation_token(), "token-of-the-click");
  // Taking the token empties it, so a second take gives an empty string.
  EXPECT_EQ(win32::take_received_activation_token(), "");
}

TEST_F(IpcTest, OurSendReachesPeerReceiverIntact) {
  Peer receiver({"receive", class_});
  ASSERT_EQ(receiver.line(), "ready");
  // FindWindowW finds the other process's window by class alone, and asking twice gives the same
  // handle.
  HWND remote = FindWindowW(wclass_.c_str(), nullptr);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(FindWindowW(wclass_.c_str(), nullptr), remote);

  struct Case {
    ULONG_PTR data;
    std::u16string buffer;
    size_t bytes;  // cbData: what of the buffer is sent
    std::string text;
  } cases[] = {
      {5, u"plain", 10, "plain"},
      {6, u"\u00fcn\u00efc\u00f6d\u00e9 \u2603 \U0001D11E\U0001F600 end", 0, ""},
      {7, u"sent|not sent", 8, "sent"},
      {8, u"xyz", 3, ""},  // not whole UTF-16 units
      {9, u"", 0, ""},
  };
  // The second case sends its whole buffer. Its size is set here because it depends on the text's
  // length in UTF-16 units.
  cases[1].bytes = cases[1].buffer.size() * 2;
  cases[1].text = "\u00fcn\u00efc\u00f6d\u00e9 \u2603 \U0001D11E\U0001F600 end";
  // Three bytes hold one whole UTF-16 unit, so the decoded text is just "x", while the hex shows
  // all three bytes.
  cases[3].text = "x";
  for (Case& c : cases) {
    SCOPED_TRACE(c.data);
    COPYDATASTRUCT cds{c.data, static_cast<DWORD>(c.bytes), c.buffer.data()};
    // The receiving peer answers dwData times two plus one; 5 gives 11.
    EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
              static_cast<LRESULT>(c.data * 2 + 1));
    const auto got = receiver.line();
    ASSERT_TRUE(got);
    const std::vector<std::string> f = fields(*got);
    // Six fields, with data, size, hex of the bytes and decoded text in fields 1 to 4.
    ASSERT_EQ(f.size(), 6u) << *got;
    EXPECT_EQ(f[1], std::to_string(c.data));
    EXPECT_EQ(f[2], std::to_string(c.bytes));
    EXPECT_EQ(f[3], hex_of(bytes_of(c.buffer).substr(0, c.bytes)));
    EXPECT_EQ(f[4], c.text);
  }

  std::u16string quit = u"quit";
  // Eight bytes are the four UTF-16 units of "quit", which makes the receiver exit 0.
  COPYDATASTRUCT cds{1, 8, quit.data()};
  SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(receiver.wait(), 0);
}

TEST_F(IpcTest, FindWindowWithTitleAsksEachPeer) {
  Peer alpha({"receive", class_, "--window-title=Alpha"});
  Peer beta({"receive", class_, "--window-title=Beta \u2603"});
  ASSERT_EQ(alpha.line(), "ready");
  ASSERT_EQ(beta.line(), "ready");

  EXPECT_EQ(FindWindowW(wclass_.c_str(), L"Gamma"), nullptr);
  HWND to_beta = FindWindowW(wclass_.c_str(), L"Beta \u2603");
  std::wstring upper = wclass_;
  std::transform(upper.begin(), upper.end(), upper.begin(), towupper);
  HWND to_alpha = FindWindowW(upper.c_str(), L"Alpha");  // class names ignore case
  ASSERT_NE(to_beta, nullptr);
  ASSERT_NE(to_alpha, nullptr);
  EXPECT_NE(to_alpha, to_beta);

  std::u16string text = u"for beta";
  COPYDATASTRUCT cds{3, static_cast<DWORD>(text.size() * 2), text.data()};
  // By the peer's answer rule, dwData 3 gives 7.
  EXPECT_EQ(SendMessageW(to_beta, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 7);
  std::u16string quit = u"quit";
  COPYDATASTRUCT quit_cds{1, 8, quit.data()};
  SendMessageW(to_alpha, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&quit_cds));
  SendMessageW(to_beta, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&quit_cds));

  // Collects field 4, the decoded text, of each line until the peer's output ends.
  auto texts = [](Peer& peer) {
    std::vector<std::string> out;
    while (auto line = peer.line()) out.push_back(fields(*line).at(4));
    return out;
  };
  EXPECT_EQ(texts(alpha), (std::vector<std::string>{"quit"}));
  EXPECT_EQ(texts(beta), (std::vector<std::string>{"for beta", "quit"}));
}

TEST_F(IpcTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another uid";
  ASSERT_NE(make_receiver(), nullptr);
  Peer intruder({"send", class_, "--drop-uid", "intrusion"});
  const int code = intruder.wait(15000, true);
  // It could reach the socket (so what stopped it was our check), and got nothing back.
  EXPECT_EQ(intruder.line(), "found");
  EXPECT_EQ(intruder.line(), "dropped\t65534\t1");
  EXPECT_EQ(code, 1);
  win32_test::pump(100);
  EXPECT_TRUE(g_received.empty());

  // A peer of our own uid still gets through afterwards.
  Peer friendly({"send", class_, "welcome"});
  EXPECT_EQ(friendly.wait(15000, true), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].bytes, bytes_of(u"welcome"));
}

TEST_F(IpcTest, UnansweredSendGivesUpAfterTheTimeOut) {
  Peer receiver({"receive", class_, "--sleep-ms=60000"});
  ASSERT_EQ(receiver.line(), "ready");
  HWND remote = FindWindowW(wclass_.c_str(), nullptr);
  ASSERT_NE(remote, nullptr);
  // Set only after the receiver is ready, so only our send uses the 500 ms limit.
  setenv("SORVELIN_IPC_TIMEOUT_MS", "500", 1);
  std::u16string text = u"hello?";
  COPYDATASTRUCT cds{1, static_cast<DWORD>(text.size() * 2), text.data()};
  SetLastError(0);
  const long long start = monotonic_ns();
  // The receiver sleeps far longer, so the send gives up with 0 and ERROR_TIMEOUT. The bounds
  // leave slack on both sides of 500 ms.
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  const long long elapsed_ms = (monotonic_ns() - start) / 1000000;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_GE(elapsed_ms, 450);
  EXPECT_LT(elapsed_ms, 5000);
}

TEST_F(IpcTest, StaleSocketOfADeadProcessIsIgnored) {
  {
    Peer receiver({"receive", class_});
    ASSERT_EQ(receiver.line(), "ready");
    receiver.kill_now();
  }
  EXPECT_EQ(sockets().size(), 1u);  // left behind
  // Looking up the class finds the dead socket, reports no window and removes it.
  EXPECT_EQ(FindWindowW(wclass_.c_str(), nullptr), nullptr);
  EXPECT_TRUE(sockets().empty());

  Peer receiver({"receive", class_});
  ASSERT_EQ(receiver.line(), "ready");
  HWND remote = FindWindowW(wclass_.c_str(), nullptr);
  ASSERT_NE(remote, nullptr);
  std::u16string quit = u"quit";
  COPYDATASTRUCT cds{1, 8, quit.data()};
  // dwData 1 gives 3 by the receiver's rule of twice plus one.
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 3);
  EXPECT_EQ(receiver.wait(), 0);
}

TEST_F(IpcTest, ClosedWindowStopsListening) {
  HWND hwnd = make_receiver();
  ASSERT_NE(hwnd, nullptr);
  const std::vector<std::string> listening = sockets();
  ASSERT_EQ(listening.size(), 1u);
  struct stat st;
  ASSERT_EQ(lstat((folder() + "/" + listening[0]).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);

  DestroyWindow(hwnd);
  // The socket goes with the window at once, with no pumping needed.
  EXPECT_TRUE(sockets().empty());
  Peer sender({"send", class_, "late"});
  // The send peer exits 2 when no window of the class is found.
  EXPECT_EQ(sender.wait(15000, true), 2);  // no window found
}

TEST_F(IpcTest, WindowClosedByItsHandlerStillAnswers) {
  g_destroy_in_handler = true;
  ASSERT_NE(make_receiver(), nullptr);
  Peer sender({"send", class_, "--data=4", "close yourself"});
  EXPECT_EQ(sender.wait(15000, true), 0);
  ASSERT_EQ(g_received.size(), 1u);
  // DestroyWindow inside the handler finished within a second, so it did not wait on the request
  // it was answering.
  EXPECT_GE(g_destroy_ms, 0);
  EXPECT_LT(g_destroy_ms, 1000);
  const auto sent = sent_lines(sender);
  ASSERT_EQ(sent.size(), 1u);
  // Data 4 plus 1000, the handler's answer, reaches the sender though the window is gone.
  EXPECT_EQ(sent[0].at(1), "1004");  // the handler's answer
}

TEST_F(IpcTest, WindowClosedWithARequestWaitingDoesNotHang) {
  HWND hwnd = make_receiver();
  ASSERT_NE(hwnd, nullptr);
  Peer sender({"send", class_, "never taken"});
  // Finding the window needs nothing of our UI thread; the request then waits for it.
  ASSERT_EQ(sender.line(), "found");
  // No pump runs, so the request is left waiting, and the window is then closed under it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long long start = monotonic_ns();
  DestroyWindow(hwnd);
  // Closing the window does not wait for the sender's pending request.
  EXPECT_LT((monotonic_ns() - start) / 1000000, 1000);
  win32_test::pump(50);
  EXPECT_TRUE(g_received.empty());
  // The sender got 0 and exits 1, so the pending request ended unhandled.
  EXPECT_EQ(sender.wait(), 1);
  const auto sent = sent_lines(sender);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at(1), "0");
}

TEST_F(IpcTest, StalledAndGarbledClientsDoNotBlockTheWindow) {
  setenv("SORVELIN_IPC_TIMEOUT_MS", "500", 1);  // how long our listener waits for a request
  ASSERT_NE(make_receiver(), nullptr);
  const std::vector<std::string> listening = sockets();
  ASSERT_EQ(listening.size(), 1u);
  auto connect_raw = [&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", folder().c_str(),
                  listening[0].c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  };
  // One client sends three bytes and then nothing; the other sends 4096 bytes of 0xff.
  const int stalled = connect_raw();
  EXPECT_EQ(send(stalled, "abc", 3, MSG_NOSIGNAL), 3);
  const int garbled = connect_raw();
  const std::string junk(4096, '\xff');
  EXPECT_EQ(send(garbled, junk.data(), junk.size(), MSG_NOSIGNAL), 4096);

  // The sender is given 10 s of its own, so it outlasts the listener's 500 ms limit on the bad
  // clients.
  Peer sender({"send", class_, "through"}, {"SORVELIN_IPC_TIMEOUT_MS=10000"});
  EXPECT_EQ(sender.wait(15000, true), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].bytes, bytes_of(u"through"));
  for (int fd : {stalled, garbled}) {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);  // closed without an answer
    // The listener closed each bad client without a reply, so reading gives end of file or a
    // reset.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << std::strerror(errno);
    close(fd);
  }
}

}  // namespace
