// The build installed as a user installs it (cmake --install into a prefix of its own):
// the command on PATH starts an installed copy, the menu entry is one a desktop takes
// and opens files with, and the install manifest removes everything again.
#include "../support/child_process.h"
#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_files::read_text;
using test_files::tone_wav;
using child_process::wait_exit;
using child_process::wait_until;

const fs::path kBuild = SORVELIN_BUILD_DIR;
const std::string kMimeCache = "share/applications/mimeinfo.cache";

// The program's file types, by extension.
const char* const kExtensions[] = {
    "mp3", "mp2", "mp1", "wav", "ogg", "oga", "aiff", "aif", "flac", "aac", "m4a", "m4b", "m4r",
    "mp4", "wma", "wmv", "opus", "wv", "ape", "alac", "mid", "midi", "rmi", "kar", "dff", "dsf", "cda",
    "mod", "s3m", "xm", "it", "mtm", "umx", "m3u", "m3u8", "pls", "mkv", "avi", "mov", "webm", "flv",
    "ts", "m2ts", "vob", "ogv", "3gp", "mpg", "mpeg", "m4v"};

// A child with this process's environment changed by `env` (an empty value removes the
// variable), its output in files.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& out, const fs::path& err) {
  const std::vector<std::string> environment = child_process::environment_with(env);
  return child_process::start(args, out, err, &environment);
}

bool exited_cleanly(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The running processes whose executable is `program` (a desktop's launch is no child
// of ours). Zombies left to a parent that does not reap are not running.
std::vector<pid_t> processes_of(const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) != program) continue;
    const std::string stat = read_text(entry.path() / "stat");
    const size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') continue;
    found.push_back(std::stoi(name));
  }
  return found;
}

// Every file and link below `folder`, relative to it.
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory() || entry.is_symlink()) files.insert(entry.path().lexically_relative(folder).string());
  return files;
}

// Everything below `folder`, folders included, relative to it.
std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries.insert(entry.path().lexically_relative(folder).string());
  return entries;
}

// The value of `key` in the [Desktop Entry] group; nothing when it is missing.
std::optional<std::string> entry_value(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return std::nullopt;
}

std::vector<std::string> split(const std::string& list, char separator) {
  std::vector<std::string> items;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, separator);)
    if (!item.empty()) items.push_back(item);
  return items;
}

class InstallTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sorvelin-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    prefix = root / "prefix";
    for (const char* folder : {"config", "data", "out"}) fs::create_directories(root / folder);
    reinstall();
    if (HasFatalFailure()) return;

    // The command starts the launcher, which becomes the program beside it.
    launcher = fs::canonical(prefix / "lib" / "sorvelin" / "sorvelin");
    program = fs::canonical(prefix / "lib" / "sorvelin" / "sorvelin-bin");
    const char* path = std::getenv("PATH");
    std::ofstream(root / "my tone.wav", std::ios::binary) << tone_wav(30, 8000, 1);
    env = {{"XDG_CONFIG_HOME", (root / "config").string()},
           {"XDG_DATA_HOME", (root / "data").string()},
           // The prefix's menu entry and the system's MIME database, no other install.
           {"XDG_DATA_DIRS", (prefix / "share").string() + ":/usr/share"},
           {"PATH", (prefix / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
           {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
           {"SDL_AUDIODRIVER", "dummy"},
           {"QT_QPA_PLATFORM", "offscreen"}};
    // Announced titles tell that the installed copy read its settings and plays.
    fs::create_directories(root / "config" / "Sorvelin");
    std::ofstream(settings()) << "[Playback]\r\nVolume=37\r\n[Speech]\r\nTrackChange=1\r\n";
  }
  void TearDown() override {
    if (!program.empty())
      for (pid_t pid : processes_of(program)) kill(pid, SIGKILL);
    for (pid_t pid : started) waitpid(pid, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // The build installed into the prefix; `over_the_last` as the user installs again from
  // the same build folder, which holds what the last install wrote.
  void reinstall(bool over_the_last = false) {
    // The install writes the build's manifest and its record of what it made: those of the
    // user's own install are put back.
    const fs::path manifest = kBuild / "install_manifest.txt";
    const fs::path record = kBuild / "install_made.txt";
    const std::optional<std::string> users_manifest = file_if_any(manifest), users_record = file_if_any(record);
    if (over_the_last) {
      std::ofstream(manifest, std::ios::binary) << installed_manifest;
      std::ofstream(record, std::ios::binary) << installed_record;
    }
    const pid_t pid = spawn({CMAKE_COMMAND, "--install", kBuild.string(), "--prefix", prefix.string()},
                            {{"DESTDIR", ""}}, root / "out" / "install.out", root / "out" / "install.err");
    ASSERT_GT(pid, 0);
    const std::optional<int> status = wait_exit(pid, 120);
    installed_manifest = read_text(manifest);
    installed_record = read_text(record);
    put_back(manifest, users_manifest);
    put_back(record, users_record);
    ASSERT_TRUE(exited_cleanly(status)) << read_text(root / "out" / "install.err");
  }
  static std::optional<std::string> file_if_any(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    return read_text(path);
  }
  static void put_back(const fs::path& path, const std::optional<std::string>& bytes) {
    if (bytes) std::ofstream(path, std::ios::binary) << *bytes;
    else fs::remove(path);
  }
  // The README's uninstall, from a build folder holding what the last install wrote.
  void uninstall() {
    fs::create_directories(root / "built");
    std::ofstream(root / "built" / "install_manifest.txt") << installed_manifest;
    std::ofstream(root / "built" / "install_made.txt") << installed_record;
    const pid_t pid = run({(fs::path(SORVELIN_SOURCE_DIR) / "scripts" / "uninstall.sh").string(),
                           (root / "built").string()},
                          "uninstall");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(exited_cleanly(wait_exit(pid, 60))) << output("uninstall");
  }
  fs::path settings() const { return root / "config" / "Sorvelin" / "Sorvelin.ini"; }
  pid_t run(const std::vector<std::string>& args, const std::string& name) {
    const pid_t pid = spawn(args, env, root / "out" / (name + ".out"), root / "out" / (name + ".err"));
    if (pid > 0) started.push_back(pid);
    return pid;
  }
  std::string output(const std::string& name) const {
    return read_text(root / "out" / (name + ".out")) + read_text(root / "out" / (name + ".err"));
  }
  bool heard_playing() {
    return wait_until([&] { return read_text(root / "speech.log").find("say!\tmy tone.wav\n") != std::string::npos; }, std::chrono::seconds(60));
  }
  // What an installed copy leaves once closed: its settings, database and log in the
  // user's folders, nothing beside the program.
  void expect_kept_in_the_users_folders() const {
    const std::string saved = read_text(settings());
    EXPECT_NE(saved.find("Volume=37\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("RepeatMode=0\r\n"), std::string::npos) << "every key was written: " << saved;
    EXPECT_TRUE(fs::is_regular_file(root / "data" / "Sorvelin" / "Sorvelin.db"));
    const std::string log = read_text(root / "data" / "Sorvelin" / "sorvelin.log");
    EXPECT_NE(log.find("[EXIT] Sorvelin logger stopped\r\n"), std::string::npos) << log;
    for (const std::string& file : files_below(prefix))
      EXPECT_EQ(file.find("Sorvelin."), std::string::npos) << "beside the program: " << file;
  }

  fs::path root, prefix, launcher, program;
  std::string installed_manifest, installed_record;
  std::map<std::string, std::string> env;
  std::vector<pid_t> started;
};

TEST_F(InstallTest, TheCommandTheMarkerTheMenuEntryAndTheIconAreInstalledAndTheManifestNamesThemAll) {
  const struct {
    const char* path;
    const char* link_to;  // nullptr: a regular file
  } installed[] = {
      {"bin/sorvelin", "../lib/sorvelin/sorvelin"},
      {"lib/sorvelin/sorvelin", nullptr},
      {"lib/sorvelin/sorvelin-bin", nullptr},
      {"lib/sorvelin/installed.txt", nullptr},
      {"lib/sorvelin/docs/readme.txt", nullptr},
      {"lib/sorvelin/lib/libphonon.so", nullptr},
      {"share/applications/sorvelin.desktop", nullptr},
      {"share/icons/hicolor/scalable/apps/sorvelin.svg", nullptr},
  };
  std::set<std::string> expected;
  for (const auto& file : installed) {
    SCOPED_TRACE(file.path);
    expected.insert(file.path);
    const fs::path path = prefix / file.path;
    if (file.link_to) {
      ASSERT_TRUE(fs::is_symlink(path));
      EXPECT_EQ(fs::read_symlink(path), file.link_to) << "relative, so that the prefix can move";
      EXPECT_EQ(fs::canonical(path), launcher);
    } else {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    }
  }
  for (const fs::path& runnable : {prefix / "bin" / "sorvelin", program})
    EXPECT_EQ(fs::status(runnable).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << runnable;
  // Whatever else is installed, the manifest names it, so that an uninstall finds it;
  // the desktop's cache of the folder's entries is no file of ours.
  std::set<std::string> listed;
  for (const std::string& line : split(installed_manifest, '\n'))
    listed.insert(fs::path(line).lexically_relative(prefix).string());
  std::set<std::string> files = files_below(prefix);
  EXPECT_EQ(files.erase(kMimeCache), 1u);
  EXPECT_EQ(listed, files) << installed_manifest;
  for (const std::string& file : expected) EXPECT_TRUE(listed.count(file)) << file;
}

// The README's uninstall: alone in its prefix, nothing of the install is left, not even
// a folder or the menus' cache; beside another program's menu entry, that entry and its
// cache stay.
TEST_F(InstallTest, UninstallingLeavesNoFileOrFolderOfTheInstall) {
  const fs::path other = prefix / "share" / "applications" / "other.desktop";
  for (const bool beside_another : {false, true}) {
    SCOPED_TRACE(beside_another);
    if (beside_another) {
      reinstall();
      std::ofstream(other) << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
                              "MimeType=audio/x-other;\n";
    }
    uninstall();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::is_directory(prefix));
    if (!beside_another) {
      EXPECT_EQ(entries_below(prefix), std::set<std::string>{});
    } else {
      EXPECT_EQ(entries_below(prefix),
                (std::set<std::string>{"share", "share/applications", "share/applications/other.desktop", kMimeCache}));
      const std::string cache = read_text(prefix / kMimeCache);
      EXPECT_NE(cache.find("audio/x-other=other.desktop"), std::string::npos) << cache;
      EXPECT_EQ(cache.find("sorvelin"), std::string::npos) << cache;
    }
  }
}

// What was there before the install outlives its uninstall: empty folders of the user's
// own, a menu entry that did without a file-type cache, and the caches that were there,
// brought up to date (naming nothing of ours once it has gone); what the install made
// goes, also when it was installed twice over.
TEST_F(InstallTest, UninstallingLeavesWhatWasThereBeforeTheInstall) {
  const std::string entry = "share/applications/mine.desktop", icon = "share/icons/hicolor/scalable/apps/mine.svg";
  const std::string theme = "share/icons/hicolor", icon_cache = theme + "/icon-theme.cache";
  const struct {
    const char* name;
    std::vector<std::string> before;  // folders (ending in /) and files made before the install
    bool caches;                      // the menu folder's and the icon theme's caches made before it
    int installs;
    std::set<std::string> extra_left;  // what is left below the prefix besides `before`'s own
  } cases[] = {
      {"empty folders of the user's own", {"bin/", "share/icons/hicolor/scalable/apps/", entry}, false, 1, {}},
      {"caches that were there", {entry, icon}, true, 1, {kMimeCache, icon_cache}},
      {"installed twice over", {"bin/"}, false, 2, {}},
  };
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefix = root / ("prefix " + std::to_string(++count));
    std::set<std::string> left = c.extra_left;
    for (const std::string& made : c.before) {
      const fs::path path = prefix / made;
      if (made.back() == '/') {
        fs::create_directories(path);
      } else {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << (made == entry ? "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine %F\n"
                                                "MimeType=audio/x-mine;\n"
                                              : "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"/>\n");
      }
      for (fs::path part = made.substr(0, made.find_last_not_of('/') + 1); !part.empty(); part = part.parent_path())
        left.insert(part.string());
    }
    if (c.caches) {
      for (const std::vector<std::string>& tool :
           {std::vector<std::string>{"/usr/bin/update-desktop-database", (prefix / "share/applications").string()},
            std::vector<std::string>{"/usr/bin/gtk-update-icon-cache", "-q", "-t", (prefix / theme).string()}}) {
        const pid_t pid = run(tool, "cache");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(exited_cleanly(wait_exit(pid, 60))) << output("cache");
      }
    }
    for (int i = 0; i < c.installs; ++i) {
      reinstall(i > 0);
      ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(fs::is_regular_file(prefix / "lib" / "sorvelin" / "sorvelin"));
    if (c.caches) {
      EXPECT_NE(read_text(prefix / kMimeCache).find("sorvelin.desktop"), std::string::npos);
      EXPECT_NE(read_text(prefix / icon_cache).find("sorvelin"), std::string::npos) << "the icon theme's cache kept up";
    }

    uninstall();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(entries_below(prefix), left);
    if (c.caches) {
      const std::string menus = read_text(prefix / kMimeCache), icons = read_text(prefix / icon_cache);
      EXPECT_NE(menus.find("audio/x-mine=mine.desktop"), std::string::npos) << menus;
      EXPECT_EQ(menus.find("sorvelin"), std::string::npos) << menus;
      EXPECT_NE(icons.find("mine"), std::string::npos);
      EXPECT_EQ(icons.find("sorvelin"), std::string::npos);
    }
  }
}

// Started by the name of the link, the program finds the marker in its real folder.
TEST_F(InstallTest, TheCommandStartsAnInstalledCopyThatKeepsItsFilesInTheUsersFolders) {
  const pid_t pid = run({(prefix / "bin" / "sorvelin").string(), (root / "my tone.wav").string()}, "program");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(heard_playing()) << "not playing, or the settings in $XDG_CONFIG_HOME were not read: "
                               << output("program") << testing::PrintToString(files_below(prefix));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(exited_cleanly(wait_exit(pid, 60))) << output("program");
  expect_kept_in_the_users_folders();
}

// The command starts the launcher, which holds a close signal for the program: one in
// the first milliseconds, while the program's libraries load, ends it cleanly. A try whose
// signal came while the kernel still set the launcher up does not count.
TEST_F(InstallTest, ASignalInTheFirstMillisecondsOfTheCommandEndsTheProgramCleanly) {
  const auto blocked = [](pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("SigBlk:", 0) == 0) {
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        const unsigned long long close = (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1)) | (1ull << (SIGTERM - 1));
        return (mask & close) == close;
      }
    return false;
  };
  for (const int moment_ms : {1, 3, 8, 20, 40}) {
    bool counted = false;
    for (int attempt = 0; attempt < 10 && !counted; ++attempt) {
      SCOPED_TRACE(testing::Message() << moment_ms << " ms after the start, try " << attempt + 1);
      const pid_t pid = run({(prefix / "bin" / "sorvelin").string()}, "program");
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms));
      std::error_code unread;
      counted = blocked(pid) || fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unread) == program;
      ASSERT_EQ(kill(pid, SIGTERM), 0);
      const std::optional<int> status = wait_exit(pid, 60);
      ASSERT_TRUE(status) << "still running 60 s after the signal";
      if (counted) EXPECT_TRUE(exited_cleanly(status)) << child_process::describe(*status) << " " << output("program");
    }
    EXPECT_TRUE(counted) << "the close signals were not blocked yet " << moment_ms << " ms after the start";
    if (HasFailure()) return;
  }
  expect_kept_in_the_users_folders();
}

TEST_F(InstallTest, TheMenuEntryIsValidAndNamesTheProgramItsIconAndItsFileTypes) {
  const fs::path desktop = prefix / "share" / "applications" / "sorvelin.desktop";
  const pid_t pid = run({"/usr/bin/desktop-file-validate", desktop.string()}, "validate");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(exited_cleanly(wait_exit(pid, 60))) << output("validate");
  EXPECT_EQ(output("validate"), "") << "no warning, no hint";

  const std::string entry = read_text(desktop);
  const struct {
    const char* key;
    const char* value;
  } keys[] = {
      {"Type", "Application"},  {"Name", "Sorvelin"},         {"Exec", "sorvelin %F"},
      {"Terminal", "false"},    {"Icon", "sorvelin"},         {"Categories", "AudioVideo;Audio;Player;"},
      {"GenericName[fr]", "Lecteur multimédia"},
  };
  for (const auto& key : keys) EXPECT_EQ(entry_value(entry, key.key), key.value) << key.key;
  for (const char* key : {"Comment", "Comment[fr]", "GenericName"}) EXPECT_TRUE(entry_value(entry, key)) << key;

  const std::string icon = read_text(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "sorvelin.svg");
  EXPECT_EQ(icon.rfind("<?xml", 0), 0u);
  EXPECT_NE(icon.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(icon.find("viewBox="), std::string::npos) << "drawn to scale";

  // Each extension the system's MIME database knows is claimed by one of its types.
  const std::string globs = read_text("/usr/share/mime/globs2");
  ASSERT_FALSE(globs.empty()) << "the shared MIME database is missing";
  const std::vector<std::string> claimed = split(entry_value(entry, "MimeType").value_or(""), ';');
  const std::set<std::string> types(claimed.begin(), claimed.end());
  int known = 0;
  for (const char* extension : kExtensions) {
    std::vector<std::string> system_types;
    for (const std::string& line : split(globs, '\n')) {
      const std::vector<std::string> fields = split(line, ':');  // weight:type:glob[:flags]
      if (fields.size() >= 3 && fields[2] == std::string("*.") + extension) system_types.push_back(fields[1]);
    }
    if (system_types.empty()) continue;
    ++known;
    bool listed = false;
    for (const std::string& type : system_types) listed = listed || types.count(type);
    EXPECT_TRUE(listed) << "." << extension << " is " << testing::PrintToString(system_types);
  }
  EXPECT_GT(known, 40);
}

// Found through $XDG_DATA_DIRS and launched by GLib's own desktop-entry code with the
// Exec line's %F, as a desktop opens a file; the command is found on PATH.
TEST_F(InstallTest, TheDesktopFindsTheMenuEntryAndItsExecLineOpensAFile) {
  const pid_t query = run({"/usr/bin/gio", "mime", "audio/mpeg"}, "mime");
  ASSERT_GT(query, 0);
  ASSERT_TRUE(exited_cleanly(wait_exit(query, 60))) << output("mime");
  EXPECT_NE(output("mime").find("sorvelin.desktop"), std::string::npos) << output("mime");

  const fs::path desktop = prefix / "share" / "applications" / "sorvelin.desktop";
  const pid_t launch = run({"/usr/bin/gio", "launch", desktop.string(), (root / "my tone.wav").string()}, "launch");
  ASSERT_GT(launch, 0);
  ASSERT_TRUE(exited_cleanly(wait_exit(launch, 60))) << output("launch");
  ASSERT_TRUE(heard_playing()) << output("launch");
  const std::vector<pid_t> running = processes_of(program);
  ASSERT_EQ(running.size(), 1u);
  // The command by its name, or by where GLib found it on PATH (newer GLib runs it so);
  // the file whole, as one argument.
  const std::string cmdline = read_text("/proc/" + std::to_string(running[0]) + "/cmdline");
  const std::string file = (root / "my tone.wav").string() + std::string(1, '\0');
  const std::set<std::string> launched = {"sorvelin" + std::string(1, '\0') + file,
                                          (prefix / "bin" / "sorvelin").string() + std::string(1, '\0') + file};
  EXPECT_TRUE(launched.count(cmdline)) << testing::PrintToString(cmdline);
  ASSERT_EQ(kill(running[0], SIGTERM), 0);
  // Not our child: its end shows in its log.
  ASSERT_TRUE(wait_until([&] { return processes_of(program).empty(); }, std::chrono::seconds(60)));
  expect_kept_in_the_users_folders();
}

}  // namespace
