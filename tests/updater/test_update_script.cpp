// update.sh run for real on a portable folder whose path holds a blank, quotes, a '$'
// and a backquote, on a tree the program staged from a real archive: it waits for the
// program's process, moves the staged files in, keeps the user's own ones, cleans up
// and starts the program again; a move that fails puts the old program back whole.
#include "archive_fixture.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"
#include "support/private_mounts.h"
#include "updater/update_apply.h"
#include "updater/update_archive.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace test_archive;

// A file that cannot be opened reads as empty, which the note check at the end relies on.
std::string read_script_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A program that says which one it is and where it was started.
std::string program_text(const std::string& which) {
  // The program writes to a temporary file and then renames it, so started.txt only ever appears
  // whole. pwd shows the folder the script started it in.
  return "#!/bin/sh\nprintf '%s %s' " + which + " \"$(pwd)\" > started.tmp && mv started.tmp started.txt\n";
}

TEST(UpdateScript, QuotingKeepsEveryByte) {
  // Blanks, quotes, $ expansions, command substitution, a newline, a backslash and a lone quote
  // must all pass through sh -c unchanged.
  const std::string texts[] = {"plain", "with blank", "it's", "$HOME and ${x}", "`id`", "a\nb", "\\ back", "'"};
  for (const std::string& text : texts) {
    win32::ChildProcess* child =
        win32::start_child_process(L"/bin/sh", {L"-c", win32::utf8_to_wstring("printf %s " + shell_quoted(text))});
    ASSERT_NE(child, nullptr);
    std::string out;
    char buffer[256];
    long n;
    while ((n = win32::read_child_output(child, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    EXPECT_TRUE(win32::wait_child_exit(child, 10000));
    win32::close_child_process(child);
    EXPECT_EQ(out, text);
  }
}

class UpdateScriptRun : public testing::Test {
 protected:
  // A fresh folder for each case.
  void prepare() {
    // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
    std::string pattern = fs::temp_directory_path() / "sorvelin-script-XXXXXX";
    root = mkdtemp(pattern.data());
    // A blank, quotes, $HOME and backquotes in the path: any unquoted use of it in the script
    // would split, expand or substitute it.
    folder = root / "my 'copy' $HOME `x`";
    write_file(folder / "sorvelin", program_text("old"));
    // owner_all replaces the permissions, so the program is executable by its owner.
    fs::permissions(folder / "sorvelin", fs::perms::owner_all);
    write_file(folder / "lib/libold.so", "old lib");
    // These are the user's own files, which the update must keep unchanged.
    write_file(folder / "Sorvelin.ini", "[Playback]\nVolume=33\n");
    write_file(folder / "Sorvelin.db", "the user's database");
    write_file(folder / "Sorvelin.db-wal", "wal");
    write_file(folder / "downloads/episode.mp3", "an episode");
  }
  void TearDown() override {
    if (!root.empty()) fs::remove_all(root);
  }

  // Runs the script against a stand-in for the program's process, which it must wait for.
  void run(const fs::path& archive, const std::string& staged_root) {
    // "sorvelin" is the executable the archive must contain. It is staged into update_temp inside
    // the folder, where the script expects it.
    const StagedUpdate staged =
        stage_update_archive(archive.wstring(), {"sorvelin"}, (folder / "update_temp").string());
    ASSERT_TRUE(staged.usable);
    ASSERT_EQ(staged.root, staged_root);
    // The forked child stands in for the program's process. It blocks reading the pipe until every
    // write end is closed, then exits.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t program = fork();
    if (program == 0) {
      // The child closes its copy of the write end; otherwise its read would never see end of
      // file.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);
      // _exit leaves the forked child without running the test process's exit handlers.
      _exit(0);
    }
    close(gate[0]);
    UpdateScriptPaths paths;
    paths.pid = static_cast<unsigned long>(program);
    paths.folder = folder.string();
    paths.staged_root = staged.root;
    paths.executable = "sorvelin";
    const fs::path script = folder / "update.sh";
    write_file(script, update_script_text(paths));
    win32::ChildProcess* child = win32::start_child_process(L"/bin/sh", {script.wstring()});
    ASSERT_NE(child, nullptr);
    std::string said;
    char buffer[256];
    // Output is read only up to the first newline, because the script keeps running while it
    // waits.
    while (said.find('\n') == std::string::npos) {
      const long n = win32::read_child_output(child, buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, n);
    }
    EXPECT_EQ(said, "Updating Sorvelin...\n");
    // Still waiting: nothing replaced while the program runs.
    EXPECT_FALSE(win32::wait_child_exit(child, 0));
    EXPECT_EQ(read_script_file(folder / "sorvelin"), program_text("old"));
    close(gate[1]);
    waitpid(program, nullptr, 0);
    EXPECT_TRUE(win32::wait_child_exit(child, 30000));
    win32::close_child_process(child);
    // The script starts the program again, which writes started.txt on its own time, so the test
    // polls for it.
    EXPECT_TRUE(win32_test::pump_until([&] { return fs::exists(folder / "started.txt"); }, 30000));
  }

  fs::path root, folder;
};

TEST_F(UpdateScriptRun, ReplacesTheProgramKeepsTheUsersFilesAndStartsItAgain) {
  struct Case {
    const char* what;
    Format format;
    std::string top;
  };
  // A tar.gz whose members sit under one top folder, and a zip with its members at the top.
  const Case cases[] = {
      {"a tar.gz with one folder", Format::tar_gz, "sorvelin-1.0.8-linux-x86_64/"},
      {"a zip at its top", Format::zip, ""},
  };
  for (const Case& c : cases) {
    prepare();
    const fs::path archive = root / (c.format == Format::zip ? "update.zip" : "update.tar.gz");
    std::vector<Member> members = {
        file(c.top + "sorvelin", program_text("new"), 0755),
        file(c.top + "lib/libnew.so", "new lib"),
        file(c.top + "docs/readme.txt", "read me"),
        // Files of the user's names in the archive change nothing of the user's.
        file(c.top + "Sorvelin.ini", "[Playback]\nVolume=100\n"),
        file(c.top + "Sorvelin.db", "an empty database"),
        file(c.top + "Sorvelin.db-shm", "shm"),
        file(c.top + "downloads/other.mp3", "other"),
        file(c.top + "installed.txt", ""),
    };
    // The top folder gets its own entry ahead of its members.
    if (!c.top.empty()) members.insert(members.begin(), test_archive::folder(c.top));
    ASSERT_TRUE(write(archive, members, c.format)) << c.what;
    run(archive, c.top);

    EXPECT_EQ(read_script_file(folder / "started.txt"), "new " + folder.string()) << c.what;
    EXPECT_EQ(read_script_file(folder / "sorvelin"), program_text("new")) << c.what;
    EXPECT_EQ(read_script_file(folder / "lib/libnew.so"), "new lib") << c.what;
    EXPECT_EQ(read_script_file(folder / "docs/readme.txt"), "read me") << c.what;
    // A file the archive does not contain stays in place.
    EXPECT_TRUE(fs::exists(folder / "lib/libold.so")) << c.what;
    // The archive's copies of the user's names do not overwrite the user's files, and names the
    // user lacked (db-shm, downloads/other.mp3) are not brought in either.
    EXPECT_EQ(read_script_file(folder / "Sorvelin.ini"), "[Playback]\nVolume=33\n") << c.what;
    EXPECT_EQ(read_script_file(folder / "Sorvelin.db"), "the user's database") << c.what;
    EXPECT_EQ(read_script_file(folder / "Sorvelin.db-wal"), "wal") << c.what;
    EXPECT_FALSE(fs::exists(folder / "Sorvelin.db-shm")) << c.what;
    EXPECT_FALSE(fs::exists(folder / "downloads/other.mp3")) << c.what;
    EXPECT_EQ(read_script_file(folder / "downloads/episode.mp3"), "an episode") << c.what;
    // installed.txt, which marks an installed copy in the prompt tests, is not brought in.
    EXPECT_FALSE(fs::exists(folder / "installed.txt")) << c.what;
    // It cleans up after itself.
    EXPECT_FALSE(fs::exists(folder / "update_temp")) << c.what;
    EXPECT_FALSE(fs::exists(folder / "update.sh")) << c.what;
    EXPECT_FALSE(fs::exists(folder / "update_old")) << c.what;
    EXPECT_FALSE(fs::exists(folder / "update-not-applied.txt")) << c.what;
    fs::remove_all(root);
  }
}

// A name that cannot be moved (a mount point: busy even to root) stops the update: what
// was moved in goes, what it replaced comes back, and the note tells the next start.
TEST_F(UpdateScriptRun, AMoveThatFailsPutsTheOldProgramBackAndLeavesANote) {
  // The bind mount below needs a private mount namespace. Without one the test is skipped.
  if (!test_fs::private_mount_namespace()) GTEST_SKIP() << "no right to mount";
  prepare();
  std::vector<Member> members = {file("sorvelin", program_text("new"), 0755), file("lib/busy.so", "new busy")};
  // Thirty more libraries that the update replaces, all of which must come back.
  for (int i = 0; i < 30; ++i) {
    const std::string name = "lib/lib" + std::to_string(i) + ".so";
    write_file(folder / name, "old " + name);
    members.push_back(file(name, "new " + name));
  }
  write_file(folder / "lib/busy.so", "old busy");
  write_file(root / "mounted", "mounted");
  // The name and content of every regular file before the update.
  const auto old_files = [&] {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() != "started.txt")
        out[entry.path().lexically_relative(folder).string()] = read_script_file(entry.path());
    return out;
  }();
  // busy.so becomes a mount point, which cannot be renamed, so the script's move of it fails.
  ASSERT_EQ(mount((root / "mounted").c_str(), (folder / "lib/busy.so").c_str(), nullptr, MS_BIND, nullptr), 0);
  const fs::path archive = root / "update.tar.gz";
  ASSERT_TRUE(write(archive, members));
  run(archive, "");
  // The bind mount is removed before comparing, so the file's own content is read.
  umount((folder / "lib/busy.so").c_str());
  // The old program is the one started again.
  EXPECT_EQ(read_script_file(folder / "started.txt"), "old " + folder.string());
  std::map<std::string, std::string> now;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "started.txt" &&
        entry.path().filename() != "update-not-applied.txt")
      now[entry.path().lexically_relative(folder).string()] = read_script_file(entry.path());
  // Every old file is back with its old content, and nothing new remains.
  EXPECT_EQ(now, old_files);
  EXPECT_FALSE(read_script_file(folder / "update-not-applied.txt").empty());
  EXPECT_FALSE(fs::exists(folder / "update_temp"));
  EXPECT_FALSE(fs::exists(folder / "update_old"));
  EXPECT_FALSE(fs::exists(folder / "update-not-applied.tmp"));
  EXPECT_FALSE(fs::exists(folder / "update.sh"));
}

}  // namespace
