// What the real program costs while it waits: CPU time and context switches (all
// threads, voluntary and involuntary) over a window, with nothing loaded, stopped,
// paused and playing a FLAC, beside mpv doing the same, both on SDL's disk driver.
// Run it pinned: `taskset -c 0,1 build/bench/idle_bench [seconds] [rounds] [earlier build]`.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The working folder, made in main and removed at the end.
fs::path g_root;
std::string g_bus;  // the private session bus the program's media controls are on

struct Usage {
  double cpu_s = 0;
  long switches = 0;
};

// The whole file as text; empty when it cannot be opened.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process's CPU time, ended threads included.
Usage usage_of(pid_t pid) {
  Usage u;
  // The fields are read only after the last ')', because the command name in parentheses can hold
  // spaces.
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return u;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  // Counting from the state field as index 0, indexes 11 and 12 are user and system time in clock
  // ticks; switches stay 0 here.
  if (f.size() > 13) u.cpu_s = (std::stod(f[11]) + std::stod(f[12])) / sysconf(_SC_CLK_TCK);
  return u;
}

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& output) {
  // The child applies `env` (an empty value unsets the variable), sends stdout and stderr to
  // `output`, reads stdin from /dev/null and searches PATH for argv[0]; 127 when that fails.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto& [key, value] : env) {
    if (value.empty())
      unsetenv(key.c_str());
    else
      setenv(key.c_str(), value.c_str(), 1);
  }
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  const int none = open("/dev/null", O_RDONLY);
  if (none >= 0) dup2(none, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void finish(pid_t pid) {
  // A pid of 0 or below, as from a failed fork, is skipped.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Up to 5 s (50 x 100 ms) for an exit after SIGTERM, then SIGKILL and a blocking reap.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The bus address, single-quoted for the shell, in front of each dbus-send command.
std::string bus_env() { return "DBUS_SESSION_BUS_ADDRESS='" + g_bus + "' "; }

// A call to the program's media controls; true when it answered.
bool player_call(const std::string& method) {
  // dbus-send exits with status 0 only when a reply came within 2 s.
  return run(bus_env() + "dbus-send --session --print-reply --reply-timeout=2000 --dest=org.mpris.MediaPlayer2.sorvelin "
                         "/org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player." +
             method + " >/dev/null 2>&1") == 0;
}

std::string playback_status() {
  const fs::path out = g_root / "status.txt";
  run(bus_env() + "dbus-send --session --print-reply --reply-timeout=2000 --dest=org.mpris.MediaPlayer2.sorvelin "
                  "/org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get "
                  "string:org.mpris.MediaPlayer2.Player string:PlaybackStatus >'" +
      out.string() + "' 2>/dev/null");
  // The reply is matched on the quoted state word; empty when there was none, as before the
  // program is on the bus.
  const std::string text = read_text(out);
  for (const char* s : {"Playing", "Paused", "Stopped"})
    if (text.find(std::string("\"") + s + "\"") != std::string::npos) return s;
  return "";
}

// Polls every 100 ms until `done` is true or `seconds` have passed.
bool wait_for(const std::function<bool()>& done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

enum class Job { nothing, stopped, paused, playing };
const char* job_name(Job job) {
  switch (job) {
    case Job::nothing: return "nothing loaded";
    case Job::stopped: return "stopped";
    case Job::paused: return "paused";
    default: return "playing a FLAC";
  }
}

struct Measured {
  // `ok` stays false when the process was gone at either check or never reached the wanted state;
  // Series then drops the round.
  bool ok = false;
  double cpu_percent = 0;
  double switches_per_s = 0;
};

struct ThreadUsage {
  std::string name;
  long switches = 0;
  double cpu_s = 0;
};

// Each thread alive now, by id: its name, switches and CPU time (nanosecond counts).
std::map<std::string, ThreadUsage> thread_usage(pid_t pid) {
  std::map<std::string, ThreadUsage> out;
  std::error_code error;
  // With the error_code, a process already gone gives an empty map instead of an exception.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ThreadUsage t;
    t.name = read_text(task.path() / "comm");
    // The name has its trailing newline cut off.
    t.name.erase(t.name.find_last_not_of("\n") + 1);
    std::istringstream lines(read_text(task.path() / "status"));
    for (std::string line; std::getline(lines, line);)
      if (line.find("ctxt_switches:") != std::string::npos) t.switches += std::atol(line.substr(line.find(':') + 1).c_str());
    // The first field of schedstat is time on the CPU in nanoseconds.
    t.cpu_s = std::atof(read_text(task.path() / "schedstat").c_str()) / 1e9;
    out[task.path().filename().string()] = t;
  }
  return out;
}

// What the threads alive at the end did since `before` (a thread started meanwhile
// counts whole); one that ended meanwhile is lost, so the CPU time is also read from
// the process's own count, which keeps it, at the clock tick's resolution.
Usage usage_between(const std::map<std::string, ThreadUsage>& before, const std::map<std::string, ThreadUsage>& after,
                    bool print, double window_s) {
  // Per thread, the "after" value minus its "before" value; with IDLE_BENCH_THREADS set, every
  // thread that switched or used CPU is printed.
  Usage u;
  for (const auto& [tid, t] : after) {
    const auto was = before.find(tid);
    const long switches = t.switches - (was == before.end() ? 0 : was->second.switches);
    const double cpu = t.cpu_s - (was == before.end() ? 0 : was->second.cpu_s);
    u.switches += switches;
    u.cpu_s += cpu;
    if (print && (switches > 0 || cpu > 0))
      std::printf("    thread %-8s %-16s %7.1f switches/s %6.2f %% CPU\n", tid.c_str(), t.name.c_str(),
                  switches / window_s, cpu / window_s * 100);
  }
  return u;
}

Measured measure(pid_t pid, double settle_s, double window_s) {
  Measured m;
  // The settle time passes before any reading, so start-up work stays out of the window.
  std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
  if (waitpid(pid, nullptr, WNOHANG) != 0) return m;
  const bool by_thread = std::getenv("IDLE_BENCH_THREADS") != nullptr;
  const auto threads_before = thread_usage(pid);
  const Usage before = usage_of(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(window_s));
  const Usage after = usage_of(pid);
  const Usage threads = usage_between(threads_before, thread_usage(pid), by_thread, window_s);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  if (waitpid(pid, nullptr, WNOHANG) != 0) return m;
  m.ok = true;
  // The larger of the process's tick count and the threads' nanosecond sum, as a share of the
  // measured time: 0.2 s of CPU over 20 s is 1 %.
  m.cpu_percent = std::max(after.cpu_s - before.cpu_s, threads.cpu_s) / took * 100;
  m.switches_per_s = threads.switches / took;
  return m;
}

std::map<std::string, std::string> common_env(const std::string& disk_file) {
  // An empty DISPLAY and WAYLAND_DISPLAY make spawn unset them; all user folders are the bench's
  // own, and sound goes through SDL's disk driver into `disk_file`.
  return {{"QT_QPA_PLATFORM", "offscreen"},
          {"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""},
          {"HOME", (g_root / "home").string()},
          {"XDG_CONFIG_HOME", (g_root / "config").string()},
          {"XDG_DATA_HOME", (g_root / "data").string()},
          {"XDG_RUNTIME_DIR", (g_root / "run").string()},
          {"TMPDIR", (g_root / "tmp").string()},
          {"DBUS_SESSION_BUS_ADDRESS", g_bus},
          {"SDL_AUDIODRIVER", "disk"},
          {"SDL_DISKAUDIOFILE", (g_root / disk_file).string()}};
}

Measured run_sorvelin(const fs::path& exe, Job job, const fs::path& flac, double settle_s, double window_s) {
  Measured m;
  // Settings written beside the program before it starts, the same for every job.
  std::ofstream(exe.parent_path() / "Sorvelin.ini", std::ios::binary | std::ios::trunc)
      << "[Playback]\r\nCheckForUpdates=0\r\n[Advanced]\r\nDisableBatchDelay=1\r\n";
  std::vector<std::string> args{exe.string()};
  if (job != Job::nothing) args.push_back(flac.string());
  const pid_t pid = spawn(args, common_env("sorvelin.raw"), g_root / "sorvelin.out");
  // Waits up to 30 s: with nothing loaded any state reported means the controls are up; otherwise
  // the file must be playing.
  const bool up = wait_for(
      [&] {
        const std::string status = playback_status();
        return job == Job::nothing ? !status.empty() : status == "Playing";
      },
      30);
  if (up && job == Job::paused) player_call("Pause");
  if (up && job == Job::stopped) player_call("Stop");
  // No wanted state for nothing loaded and for playing, so no second wait then.
  const char* want = job == Job::paused ? "Paused" : job == Job::stopped ? "Stopped" : nullptr;
  if (up && (!want || wait_for([&] { return playback_status() == want; }, 10)))
    m = measure(pid, settle_s, window_s);
  finish(pid);
  return m;
}

Measured run_mpv(Job job, const fs::path& flac, double settle_s, double window_s) {
  // Its own SDL output on the same disk driver: the same device work on both sides.
  std::vector<std::string> args{"mpv", "--no-config", "--no-terminal", "--ao=sdl", "--vo=null", "--idle"};
  // For mpv, stopped is the same as nothing loaded: --idle with no file, as main prints.
  if (job == Job::paused) args.push_back("--pause");
  if (job == Job::paused || job == Job::playing) args.push_back(flac.string());
  const pid_t pid = spawn(args, common_env("mpv.raw"), g_root / "mpv.out");
  // mpv gets one more second of settling, since there is no state to wait for.
  Measured m = measure(pid, settle_s + 1, window_s);  // it shows no state to wait for
  finish(pid);
  return m;
}

struct Series {
  std::vector<double> cpu, switches;
  void add(const Measured& m) {
    if (!m.ok) return;
    cpu.push_back(m.cpu_percent);
    switches.push_back(m.switches_per_s);
  }
};

double median(std::vector<double> v) {
  // The mean of the two middle values for an even count; callers pass only non-empty vectors.
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string figure(const std::vector<double>& v, const char* unit) {
  if (v.empty()) return "(none)";
  char text[96];
  std::snprintf(text, sizeof text, "%.2f%s [%.2f..%.2f]", median(v), unit, *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return text;
}

std::string ratio(const std::vector<double>& ours, const std::vector<double>& peer) {
  if (ours.empty() || peer.empty()) return "-";
  char text[32];
  const double p = median(peer);
  // A peer median of 0 prints "both 0" or "inf" instead of dividing by zero.
  if (p <= 0) return median(ours) <= 0 ? "both 0" : "inf";
  std::snprintf(text, sizeof text, "%.2f", median(ours) / p);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults: a 20 s window and 3 rounds.
  const double window_s = argc > 1 ? std::atof(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const double settle_s = 6;  // past the start-up work and the threads that end with it
  char pattern[] = "/tmp/idle_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_root = pattern;
  for (const char* dir : {"home", "config", "data", "tmp", "exe"}) fs::create_directories(g_root / dir);
  fs::create_directories(g_root / "run");
  // The runtime folder is readable by the owner alone, as XDG_RUNTIME_DIR is expected to be.
  fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path exe = g_root / "exe" / "sorvelin";
  // A portable copy (its settings are the file beside it) of this build's program, and
  // of an earlier build when one is named, measured in turn with it.
  // The launcher a user starts, and the program beside it.
  fs::copy_file(SORVELIN_EXE, exe);
  const fs::path program = SORVELIN_PROGRAM_EXE;
  fs::copy_file(program, exe.parent_path() / program.filename());
  const fs::path earlier = g_root / "earlier" / "sorvelin";
  const bool have_earlier = argc > 3;
  if (have_earlier) {
    fs::create_directories(earlier.parent_path());
    fs::copy_file(argv[3], earlier);
    // An earlier build with a launcher has its program beside it.
    const fs::path earlier_program = fs::path(argv[3]).parent_path() / program.filename();
    // Copied only when that earlier build has the program beside it.
    if (fs::exists(earlier_program)) fs::copy_file(earlier_program, earlier.parent_path() / program.filename());
  }
  const fs::path flac = g_root / "tone.flac";
  // 900 s of tone, far longer than one measurement's settling and window.
  if (run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=900' -ac 2 -ar 44100 '" + flac.string() + "'") != 0) {
    std::fprintf(stderr, "ffmpeg could not make the FLAC\n");
    return 1;
  }
  // A session bus of the bench's own, for the program's media controls.
  const fs::path bus_out = g_root / "bus.txt";
  // The daemon listens on a socket in the run folder and prints its address to `bus_out`.
  const pid_t bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                           "--address=unix:path=" + (g_root / "run" / "bus").string()},
                          {}, bus_out);
  // Waits up to 10 s for a line of the output that starts with "unix:".
  if (!wait_for([&] { return read_text(bus_out).find("\nunix:") != std::string::npos || read_text(bus_out).rfind("unix:", 0) == 0; }, 10)) {
    std::fprintf(stderr, "no session bus\n");
    finish(bus);
    return 1;
  }
  std::istringstream bus_lines(read_text(bus_out));  // the address, among any notes
  // The last line starting with "unix:" is taken as the address.
  for (std::string line; std::getline(bus_lines, line);)
    if (line.rfind("unix:", 0) == 0) g_bus = line;
  const bool have_mpv = run("command -v mpv >/dev/null 2>&1") == 0;

  std::printf("window %.0f s after %.0f s of settling, %d rounds; median [min..max]\n", window_s, settle_s, rounds);
  if (have_mpv) std::printf("mpv: --ao=sdl on the same disk driver; its stopped state is --idle with nothing loaded\n");
  std::printf("%-16s %-10s %-26s %-26s %s\n", "job", "program", "CPU", "switches/s", "ratio to mpv CPU / switches");
  for (Job job : {Job::nothing, Job::stopped, Job::paused, Job::playing}) {
    Series ours, before, peer;
    // Within each round the builds and mpv run one after another, each in a fresh process.
    for (int r = 0; r < rounds; ++r) {
      ours.add(run_sorvelin(exe, job, flac, settle_s, window_s));
      if (have_earlier) before.add(run_sorvelin(earlier, job, flac, settle_s, window_s));
      if (have_mpv) peer.add(run_mpv(job, flac, settle_s, window_s));
    }
    // The ratio columns divide this row's medians by mpv's, CPU first, then switches.
    const auto row = [&](const char* name, const Series& s, bool with_ratio) {
      std::printf("%-16s %-10s %-26s %-26s %s\n", job_name(job), name, figure(s.cpu, " %").c_str(),
                  figure(s.switches, "").c_str(),
                  with_ratio ? (ratio(s.cpu, peer.cpu) + " / " + ratio(s.switches, peer.switches)).c_str() : "");
    };
    row("sorvelin", ours, have_mpv);
    if (have_earlier) row("earlier", before, have_mpv);
    if (have_mpv) row("mpv", peer, false);
    // Flushed after each job, so rows appear as soon as a job is finished.
    std::fflush(stdout);
  }
  // The private bus is stopped and the working folder removed.
  finish(bus);
  fs::remove_all(g_root);
  return 0;
}
