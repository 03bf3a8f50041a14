// A real update of a portable copy in a folder whose path holds a blank, quotes, a '$'
// and a backquote: the program finds the newer build (1.0.8, made by the build's own
// release archive script), downloads it over TLS, update.sh replaces the files and
// the new program starts; the folder's settings and database stay the user's.
#include "archive_fixture.h"
#include "support/tls_server.h"
#include "support/program_copy.h"
#include "updater/release_check.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using test_tls::Answer;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for a process to end, whether or not it is our child.
bool wait_gone(pid_t pid, int timeout_ms) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watch{fd, POLLIN, 0};
  const bool gone = poll(&watch, 1, timeout_ms) == 1;
  close(fd);
  return gone;
}

// The running process whose executable is `program`, other than `not_this`; 0 when none.
pid_t process_running(const fs::path& program, pid_t not_this) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    const pid_t pid = std::stoi(name);
    if (!error && exe == program && pid != not_this) return pid;
  }
  return 0;
}

bool win32_wait_for_file(const fs::path& path, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (fs::exists(path)) return true;
    usleep(50 * 1000);
  }
  return fs::exists(path);
}

// Each entry below `folder` but the user's own files, and the file `outside`: kind,
// permissions and a hash of the bytes (a link's target). Equal, nothing was changed.
std::string snapshot(const fs::path& folder, const fs::path& outside) {
  const std::set<std::string> users = {"Sorvelin.ini", "Sorvelin.db", "Sorvelin.db-wal", "Sorvelin.db-shm",
                                       "Sorvelin.db-journal", "downloads"};
  std::map<std::string, std::string> seen;
  const auto note = [&](const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    std::string bytes = fs::is_symlink(status) ? "-> " + fs::read_symlink(path).string()
                        : fs::is_regular_file(status) ? read_file(path)
                                                      : "";
    seen[path.string()] = std::to_string(static_cast<int>(status.type())) + " " +
                          std::to_string(static_cast<unsigned>(status.permissions())) + " " +
                          std::to_string(std::hash<std::string>()(bytes));
  };
  note(outside);
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry.depth() == 0 && users.count(entry->path().filename().string())) {
      entry.disable_recursion_pending();
      continue;
    }
    note(entry->path());
  }
  std::string out;
  for (const auto& [path, what] : seen) out += path + " " + what + "\n";
  return out;
}

class UpdateEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "sorvelin-e2e-XXXXXX";
    root = mkdtemp(pattern.data());
    folder = root / "Sorvelin 'portable' $HOME `x`";
    fs::create_directories(folder / "lib");
    fs::create_directories(folder / "docs");
    // A copy as a user has it: the launcher, and the program it starts beside it.
    program_copy::copy_program(folder / "sorvelin");
    fs::copy(fs::path(SORVELIN_BUILD_DIR) / "lib", folder / "lib", fs::copy_options::recursive);
    fs::copy_file(fs::path(SORVELIN_BUILD_DIR) / "docs/readme.txt", folder / "docs/readme.txt");
    for (const char* sub : {"config", "data", "tmp"}) fs::create_directories(root / sub);
    // Short: the single-instance sockets live there, and a socket's path is short.
    std::string runtime_pattern = "/tmp/sorvelin-rt-XXXXXX";
    runtime = mkdtemp(runtime_pattern.data());
    for (const auto& entry : fs::directory_iterator(NEXT_RELEASE_DIR))
      if (entry.path().extension() == ".gz") next_archive = entry.path();
    ASSERT_FALSE(next_archive.empty());
  }
  void TearDown() override {
    for (pid_t pid : {old_pid, new_pid})
      if (pid > 0 && kill(pid, SIGTERM) == 0) wait_gone(pid, 10000);
    if (old_pid > 0) waitpid(old_pid, nullptr, WNOHANG);
    fs::remove_all(root);
    fs::remove_all(runtime);
  }

  void write_settings() {
    std::ofstream(folder / "Sorvelin.ini") << "[Playback]\nCheckForUpdates=1\n[Services]\nGitHubApi=" << server.base()
                                           << "\n";
  }
  void serve(const std::string& archive_body, Answer archive = {}) {
    Answer feed;
    feed.body = "[{\"tag_name\": \"v1.0.8\", \"body\": \"**Version:** 1.0.8\\r\\nBuilt from commit feedbee\", "
                "\"assets\": [{\"name\": \"" + next_archive.filename().string() + "\", \"browser_download_url\": \"" +
                server.base() + "/download/" + next_archive.filename().string() + "\"}]}]";
    server.answer(kReleaseFeedPath, feed);
    archive.body = archive_body;
    server.answer("/download/" + next_archive.filename().string(), archive);
  }
  std::string download_path() const { return "/download/" + next_archive.filename().string(); }

  void start_old_program() {
    const std::string log = (root / "program.log").string();
    old_pid = fork();
    if (old_pid == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      unsetenv("DISPLAY");
      setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("TMPDIR", (root / "tmp").c_str(), 1);
      setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
      setenv("SORVELIN_SPEECH_LOG", (root / "speech.log").c_str(), 1);
      freopen(log.c_str(), "a", stdout);
      freopen(log.c_str(), "a", stderr);
      chdir(root.c_str());
      const std::string program = (folder / "sorvelin").string();
      execl(program.c_str(), program.c_str(), nullptr);
      _exit(127);
    }
    ASSERT_GT(old_pid, 0);
  }

  test_tls::Server server;
  fs::path root, folder, next_archive, runtime;
  pid_t old_pid = -1, new_pid = -1;
};

// A copy started through its launcher, and one from before there was a launcher (the
// program itself under the name a user starts): each ends with the new launcher and the
// new program beside it, started through the launcher.
struct CopyLayout {
  const char* name;
  bool with_launcher;
};

void PrintTo(const CopyLayout& layout, std::ostream* out) { *out << layout.name; }

class UpdateOfACopy : public UpdateEndToEnd, public testing::WithParamInterface<CopyLayout> {};

INSTANTIATE_TEST_SUITE_P(Layouts, UpdateOfACopy,
                         testing::Values(CopyLayout{"ThroughItsLauncher", true}, CopyLayout{"AnOlderCopyWithoutOne", false}),
                         [](const testing::TestParamInfo<CopyLayout>& info) { return std::string(info.param.name); });

TEST_P(UpdateOfACopy, TheNewBuildReplacesTheOldAndStartsWithTheFolderKept) {
  const fs::path program = SORVELIN_PROGRAM_EXE;
  if (!GetParam().with_launcher) {
    fs::remove(folder / program.filename());
    fs::copy_file(program, folder / "sorvelin", fs::copy_options::overwrite_existing);
  }
  write_settings();
  serve(read_file(next_archive));
  const std::string old_program = read_file(folder / (GetParam().with_launcher ? program.filename() : "sorvelin"));
  start_old_program();
  // The check 3 s after start finds 1.0.8, the box's default answer is Yes.
  ASSERT_TRUE(server.wait_for_requests(kReleaseFeedPath, 1, std::chrono::seconds(30)));
  ASSERT_TRUE(server.wait_for_requests(download_path(), 1, std::chrono::seconds(30)));
  // The old program closes by itself, its settings saved as on any close.
  int status = -1;
  ASSERT_TRUE(wait_gone(old_pid, 30000));
  ASSERT_EQ(waitpid(old_pid, &status, 0), old_pid);
  old_pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The new one asks the feed again, 3 s after its own start: it finds itself current.
  ASSERT_TRUE(server.wait_for_requests(kReleaseFeedPath, 2, std::chrono::seconds(60)));
  // Started through the launcher, which became the new program.
  new_pid = process_running(folder / program.filename(), 0);
  ASSERT_GT(new_pid, 0);
  const std::string new_program = read_file(folder / program.filename());
  EXPECT_NE(new_program, old_program);
  EXPECT_NE(new_program.find("sorvelin-build-identity 1.0.8 feedbee"), std::string::npos);
  const std::string launcher = read_file(folder / "sorvelin");
  EXPECT_EQ(launcher.find("sorvelin-build-identity"), std::string::npos) << "the launcher a user starts";
  EXPECT_EQ(read_file("/proc/" + std::to_string(new_pid) + "/cmdline"), (folder / "sorvelin").string() + '\0');
  EXPECT_EQ(server.count(download_path()), 1);

  EXPECT_NE(read_file(folder / "Sorvelin.ini").find("GitHubApi=" + server.base()), std::string::npos);
  EXPECT_EQ(read_file(folder / "Sorvelin.db").rfind("SQLite format 3", 0), 0u);
  EXPECT_TRUE(fs::exists(folder / "lib/libphonon.so"));
  EXPECT_FALSE(fs::exists(folder / "installed.txt"));
  EXPECT_FALSE(fs::exists(folder / "update.sh"));
  EXPECT_FALSE(fs::exists(folder / "update_temp"));
  EXPECT_NE(read_file(root / "speech.log").find("Update available. 1.0.8"), std::string::npos);
  // The downloaded archive went with the script.
  bool archive_left = false;
  for (const auto& entry : fs::recursive_directory_iterator(root / "tmp"))
    if (entry.path().filename().string().rfind("Sorvelin-update-", 0) == 0) archive_left = true;
  EXPECT_FALSE(archive_left);

  // Closed from outside, the new program ends as closing its window does.
  ASSERT_EQ(kill(new_pid, SIGTERM), 0);
  EXPECT_TRUE(wait_gone(new_pid, 20000));
  new_pid = -1;
}

// An archive that fails the program's check, or a download cut short: the program stays
// as it was and keeps running. Its private temporary folder shows when it has dealt
// with the download: the archive (or its part file) is deleted there.
TEST_F(UpdateEndToEnd, AFailingArchiveOrACutDownloadLeavesTheOldProgramRunningAndUntouched) {
  namespace ta = test_archive;
  const std::string good = read_file(next_archive);
  // The program the launcher starts, so that each archive fails by its own fault.
  const ta::Member bin = ta::file("sorvelin-bin", "new", 0755);
  std::vector<ta::Member> many_names = {ta::file("sorvelin", "new", 0755), ta::file("sorvelin-bin", "new", 0755),
                                        ta::file("lib/big", std::string(6 << 20, '\0'))};
  for (int i = 0; i < 10000; ++i) many_names.push_back(ta::hard_link("lib/h" + std::to_string(i), "lib/big"));
  struct Case {
    const char* what;
    std::vector<ta::Member> members;  // empty: the good archive, cut
    const char* deleted_suffix;
  };
  const Case cases[] = {
      {"a ../x member", {ta::file("sorvelin", "new", 0755), bin, ta::file("../x", "outside")}, ".tar.gz"},
      {"no executable", {ta::file("lib/libphonon.so", "lib")}, ".tar.gz"},
      {"the launcher without the program", {ta::file("sorvelin", "new", 0755), ta::file("lib/libphonon.so", "lib")},
       ".tar.gz"},
      // Unpacked, update.sh's chmod would reach the file beside the folder, and the
      // program would become a link.
      {"the program again, as a link climbing out",
       {ta::file("sorvelin", "new", 0755), bin, ta::soft_link("y", "."), ta::soft_link("sorvelin", "y/y/../../outside")},
       ".tar.gz"},
      {"a link climbing out",
       {ta::file("sorvelin", "new", 0755), bin, ta::soft_link("y", "."), ta::soft_link("z", "y/y/../..")}, ".tar.gz"},
      {"far more unpacked than packed",
       {ta::file("sorvelin", "new", 0755), bin, ta::file("lib/zeros", std::string(16 << 20, '\0'))}, ".tar.gz"},
      // Each name would be copied whole where it is put in place.
      {"one file under ten thousand names", many_names, ".tar.gz"},
      {"a cut download", {}, ".part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_settings();
    std::string body = good;
    Answer archive;
    if (c.members.empty()) {
      archive.body_bytes_sent = good.size() / 2;
      archive.end = Answer::End::reset;
    } else {
      const fs::path made = root / "made.tar.gz";
      ASSERT_TRUE(ta::write(made, c.members));
      body = read_file(made);
    }
    server.forget();
    serve(body, archive);
    const fs::path temp = root / "tmp" / ("sorvelin-win32-temp-" + std::to_string(getuid()));
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms::owner_all);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, temp.c_str(), IN_DELETE), 0);
    const std::string old_program = read_file(folder / "sorvelin");
    const fs::path outside = root / "outside";
    std::ofstream(outside) << "beside the folder";
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    const std::string before = snapshot(folder, outside);
    start_old_program();

    bool deleted = false;
    alignas(inotify_event) char events[4096];
    while (!deleted) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 60000) != 1) break;
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = event->len ? event->name : "";
        if (name.rfind("Sorvelin-update-", 0) == 0 && name.size() > std::strlen(c.deleted_suffix) &&
            name.compare(name.size() - std::strlen(c.deleted_suffix), std::string::npos, c.deleted_suffix) == 0)
          deleted = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    if (!deleted) {
      for (const std::string& target : [&] {
             std::vector<std::string> out;
             for (const auto& seen : server.seen()) out.push_back(seen.target);
             return out;
           }())
        ADD_FAILURE() << "asked: " << target;
      ADD_FAILURE() << "program output: " << read_file(root / "program.log");
      for (const auto& entry : fs::directory_iterator(temp)) ADD_FAILURE() << "left: " << entry.path();
    }
    ASSERT_TRUE(deleted);
    EXPECT_EQ(server.count(download_path()), 1);
    // Still the old program, still running: it ends now as a closed window does.
    ASSERT_EQ(kill(old_pid, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(wait_gone(old_pid, 20000));
    ASSERT_EQ(waitpid(old_pid, &status, 0), old_pid);
    old_pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(folder / "sorvelin"), old_program);
    EXPECT_EQ(snapshot(folder, outside), before);
    EXPECT_FALSE(fs::exists(folder / "update.sh"));
    EXPECT_FALSE(fs::exists(folder / "update_temp"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "x"));
    EXPECT_NE(read_file(folder / "Sorvelin.ini").find("GitHubApi=" + server.base()), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

// Bytes that two tar readers read apart (GNU long names, then a pax header over them):
// the program puts in place the tree it read and checked, and nothing beside its folder
// changes, not even by a link planted where the program was.
TEST_F(UpdateEndToEnd, ACraftedArchiveIsPutInPlaceAsItWasCheckedAndNothingOutsideChanges) {
  namespace ta = test_archive;
  const std::string program = "#!/bin/sh\nprintf started > started.tmp && mv started.tmp started.txt\n";
  serve(ta::raw_tar({ta::raw_file("sorvelin", program, 0755), ta::raw_file("sorvelin-bin", "", 0755),
                     ta::gnu_long('L', "benign"), ta::gnu_long('K', "lib"),
                     ta::pax('x', {{"path", "sorvelin"}, {"linkpath", "../../outside"}}),
                     ta::raw_symlink("benign", "lib")}));
  write_settings();
  const fs::path outside = root / "outside";
  std::ofstream(outside) << "beside the folder";
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
  const auto beside = [&] {
    std::string out;
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path() != folder && entry.is_regular_file() && entry.path().filename() != "program.log" &&
          entry.path().filename() != "speech.log")
        out += entry.path().string() + " " + std::to_string(static_cast<unsigned>(entry.symlink_status().permissions())) +
               " " + read_file(entry.path()) + "\n";
    return out;
  };
  const std::string before = beside();
  start_old_program();
  ASSERT_TRUE(server.wait_for_requests(download_path(), 1, std::chrono::seconds(30)));
  ASSERT_TRUE(wait_gone(old_pid, 30000));
  waitpid(old_pid, nullptr, 0);
  old_pid = -1;
  // The script's last step removes it.
  for (int waited = 0; waited < 30000 && fs::exists(folder / "update.sh"); waited += 50) usleep(50 * 1000);
  EXPECT_FALSE(fs::exists(folder / "update.sh"));
  EXPECT_EQ(beside(), before);
  ASSERT_TRUE(win32_wait_for_file(folder / "started.txt", 30000)) << read_file(root / "program.log");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "sorvelin")));
  EXPECT_EQ(read_file(folder / "sorvelin"), program);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "benign")));
  EXPECT_EQ(fs::read_symlink(folder / "benign"), "lib");
  EXPECT_TRUE(fs::exists(folder / "lib/libphonon.so"));
  EXPECT_FALSE(fs::exists(folder / "update_temp"));
  EXPECT_FALSE(fs::exists(folder / "update-not-applied.txt"));
}

}  // namespace
