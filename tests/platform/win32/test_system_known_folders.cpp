// Known folders from the XDG variables, private folders, and opening things with the
// desktop's program (a fake xdg-open records what it was given).
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh home folder under a mkdtemp root. HOME, both XDG variables and PATH are
// saved; HOME points at the new folder, and the XDG variables are unset so the defaults apply.
class SystemKnownFolders : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "sorvelin-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name;
    home_ = root_ + "/home";
    fs::create_directory(home_);
    // PATH is saved here so that this TearDown also undoes the PATH changes made by the
    // SystemShellExecute subclass.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PATH"}) {
      const char* value = std::getenv(variable);
      // nullopt means the variable was unset, so TearDown unsets it again instead of setting it
      // empty.
      saved_[variable] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    for (const auto& [variable, value] : saved_) {
      if (value) {
        setenv(variable.c_str(), value->c_str(), 1);
      } else {
        unsetenv(variable.c_str());
      }
    }
    fs::remove_all(root_);
  }

  // Asks SHGetFolderPathW for the current path of csidl, flags included, and returns it as UTF-8,
  // or nullopt when the call reports failure.
  static std::optional<std::string> folder(int csidl) {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
      return std::nullopt;
    return win32::wstring_to_utf8(path);
  }

  std::string root_, home_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(SystemKnownFolders, ApplicationDataFollowsXdgAndExists) {
  EXPECT_EQ(folder(CSIDL_APPDATA), home_ + "/.config");
  EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), home_ + "/.local/share");
  // Both default folders exist after the query, though CSIDL_FLAG_CREATE was not passed.
  EXPECT_TRUE(fs::is_directory(home_ + "/.config"));
  EXPECT_TRUE(fs::is_directory(home_ + "/.local/share"));

  // An absolute XDG variable replaces the default, and the trailing slash of XDG_DATA_HOME is
  // dropped from the result.
  setenv("XDG_CONFIG_HOME", (root_ + "/cfg").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/data/").c_str(), 1);
  EXPECT_EQ(folder(CSIDL_APPDATA), root_ + "/cfg");
  EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE), root_ + "/data");
  EXPECT_TRUE(fs::is_directory(root_ + "/cfg"));

  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored, as XDG says
  EXPECT_EQ(folder(CSIDL_APPDATA), home_ + "/.config");
  // The profile folder is HOME itself; 0x7F is refused.
  EXPECT_EQ(folder(CSIDL_PROFILE), home_);
  EXPECT_EQ(folder(0x7F), std::nullopt);
}

TEST_F(SystemKnownFolders, UserFoldersComeFromUserDirs) {
  EXPECT_EQ(folder(CSIDL_MYMUSIC), home_ + "/Music");
  EXPECT_EQ(folder(CSIDL_PERSONAL), home_ + "/Documents");
  // Without user-dirs.dirs, the music and documents folders default to HOME/Music and
  // HOME/Documents.
  EXPECT_FALSE(fs::exists(home_ + "/Music"));  // only made when asked

  setenv("XDG_CONFIG_HOME", (root_ + "/cfg").c_str(), 1);
  fs::create_directories(root_ + "/cfg");
  // Comment lines are skipped, an absolute value is used as it stands, $HOME is expanded, and a
  // relative value falls back to the default folder.
  std::ofstream(root_ + "/cfg/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
      << "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n"
      << "XDG_MUSIC_DIR=\"$HOME/My Tunes\"\n"
      << "XDG_VIDEOS_DIR=\"relative/ignored\"\n";
  EXPECT_EQ(folder(CSIDL_MYMUSIC), home_ + "/My Tunes");
  EXPECT_EQ(folder(CSIDL_PERSONAL), "/srv/shared docs");
  EXPECT_EQ(folder(CSIDL_MYVIDEO), home_ + "/Videos");
  // CSIDL_FLAG_CREATE makes the folder, which the query above did not.
  EXPECT_EQ(folder(CSIDL_MYMUSIC | CSIDL_FLAG_CREATE), home_ + "/My Tunes");
  EXPECT_TRUE(fs::is_directory(home_ + "/My Tunes"));
}

TEST_F(SystemKnownFolders, PrivateFolderIsOnlyTakenWhenNobodyElseCanEnter) {
  const std::string made = root_ + "/a/b/private";
  // Both missing parents are made too, and the last folder gets mode 0700.
  ASSERT_TRUE(win32::make_private_folder(made));
  struct stat st;
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(win32::make_private_folder(made));  // again: it is ours

  // Adding group bits makes the folder unacceptable. The mode is then put back so that the link
  // below points at a private folder.
  chmod(made.c_str(), 0750);
  EXPECT_FALSE(win32::make_private_folder(made));
  chmod(made.c_str(), 0700);

  // A link to a private folder is refused, as is a plain file, so the entry itself is checked and
  // not what it points to.
  fs::create_directory_symlink(made, root_ + "/link");
  EXPECT_FALSE(win32::make_private_folder(root_ + "/link"));
  std::ofstream(root_ + "/file") << "x";
  EXPECT_FALSE(win32::make_private_folder(root_ + "/file"));

  // Only root can hand the folder to another owner; still 0700, it is then refused as not ours.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(win32::make_private_folder(made));
  }
}

// A fake xdg-open goes first in PATH. Each run writes what it saw to record_, through a temporary
// file that mv renames, so the record only ever appears complete.
class SystemShellExecute : public SystemKnownFolders {
 protected:
  void SetUp() override {
    SystemKnownFolders::SetUp();
    fs::create_directory(root_ + "/bin");
    record_ = root_ + "/record";
    // Writes its folder, its parent and its arguments, one a line, in one rename.
    std::ofstream(root_ + "/bin/xdg-open")
        << "#!/bin/sh\n"
        << "{ pwd; echo \"$PPID\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
        << record_ << ".tmp'\n"
        << "mv '" << record_ << ".tmp' '" << record_ << "'\n";
    chmod((root_ + "/bin/xdg-open").c_str(), 0755);
    // /usr/bin and /bin stay in PATH so the script can find mv.
    setenv("PATH", (root_ + "/bin:/usr/bin:/bin").c_str(), 1);
  }

  // The opener's folder, its parent process and its arguments.
  std::vector<std::string> wait_for_record() const {
    // Polls every 10 ms for up to 500 rounds, about 5 s. If no record appears, the result is
    // empty, and the callers' size checks catch that.
    for (int i = 0; i < 500 && !fs::exists(record_); ++i) usleep(10000);
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string record_;
};

// ShellExecuteW reports its status as an HINSTANCE: as a number, above 32 means success, and 32 or
// less is an error code such as SE_ERR_FNF.
INT_PTR result_of(HINSTANCE instance) { return reinterpret_cast<INT_PTR>(instance); }

TEST_F(SystemShellExecute, PassesTheTargetAsOneArgumentWithoutAShell) {
  // Spaces, quotes, backticks, $(...) and ; would all be interpreted if the target went through a
  // shell. It must arrive as one argument, byte for byte.
  const std::string url = "https://example.invalid/a b?x=1&y=$(touch pwned)'\"`;|";
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", win32::utf8_to_wstring(url).c_str(), nullptr,
                    win32::utf8_to_wstring(home_).c_str(), 1);
  EXPECT_GT(result_of(result), 32);
  const auto record = wait_for_record();
  ASSERT_EQ(record.size(), 3u);
  // The record holds, one per line, the opener's folder, its parent's pid and the target.
  EXPECT_EQ(record[0], home_);
  EXPECT_NE(record[1], std::to_string(getpid()));  // detached: not our child
  EXPECT_EQ(record[2], url);
  EXPECT_FALSE(fs::exists(home_ + "/pwned"));
}

TEST_F(SystemShellExecute, OpensLocalFilesAndReportsFailures) {
  const std::string file = root_ + "/it's a \"song\".mp3";
  std::ofstream(file) << "x";
  // A null verb acts as open.
  EXPECT_GT(result_of(ShellExecuteW(nullptr, nullptr, win32::utf8_to_wstring(file).c_str(),
                                    nullptr, nullptr, 1)),
            32);
  auto record = wait_for_record();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[2], file);

  // A relative name lives in the given folder, and never passes for an option.
  fs::remove(record_);
  std::ofstream(home_ + "/-n.mp3") << "x";
  EXPECT_GT(result_of(ShellExecuteW(nullptr, L"open", L"-n.mp3", nullptr,
                                    win32::utf8_to_wstring(home_).c_str(), 1)),
            32);
  record = wait_for_record();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0], home_);
  // The target is passed with ./ in front, so a leading dash cannot be read as an option.
  EXPECT_EQ(record[2], "./-n.mp3");

  // A missing local file gives SE_ERR_FNF, and the print verb gives SE_ERR_NOASSOC.
  EXPECT_EQ(result_of(ShellExecuteW(nullptr, L"open",
                                    win32::utf8_to_wstring(root_ + "/missing.mp3").c_str(),
                                    nullptr, nullptr, 1)),
            SE_ERR_FNF);
  EXPECT_EQ(result_of(ShellExecuteW(nullptr, L"print", win32::utf8_to_wstring(file).c_str(),
                                    nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  // With no opener on PATH the call must fail with some code of 32 or less.
  setenv("PATH", (root_ + "/nothing").c_str(), 1);
  EXPECT_LE(result_of(ShellExecuteW(nullptr, L"open", L"https://example.invalid/", nullptr,
                                    nullptr, 1)),
            32);
}

// The opener runs in the file's folder: an opener found through a relative PATH entry
// would be the one lying beside the file (or above it), not the desktop's.
TEST_F(SystemShellExecute, NeverRunsAnOpenerFoundThroughARelativePathEntry) {
  // Decoy openers sit in the file's folder, its subfolder, its parent, and another folder with a
  // subfolder. Each writes its $0 to wrong, so wrong exists only if a decoy ran.
  const std::string music = root_ + "/music", elsewhere = root_ + "/elsewhere";
  const std::string wrong = root_ + "/wrong";
  for (const std::string& folder : {music + "/sub", elsewhere + "/sub"}) fs::create_directories(folder);
  for (const std::string& folder : {music, music + "/sub", root_, elsewhere, elsewhere + "/sub"}) {
    std::ofstream(folder + "/xdg-open") << "#!/bin/sh\necho \"$0\" > '" << wrong << "'\n";
    chmod((folder + "/xdg-open").c_str(), 0755);
  }
  const std::string song = music + "/song.mp3";
  std::ofstream(song) << "x";
  const fs::path old_cwd = fs::current_path();

  struct Case {
    const char* path;  // "{bin}" is the real opener's folder
    bool in_music;     // this process runs in the file's folder, else in another one
  };
  // An empty entry and . both mean the current folder, and .. and sub are relative too. Each one
  // comes before the real folders and is tried both with this process in the file's folder and
  // elsewhere.
  const Case cases[] = {
      {":{bin}", true},   {":{bin}", false}, {".:{bin}", true},    {".:{bin}", false},
      {"..:{bin}", true}, {"sub:{bin}", true}, {"sub:{bin}", false},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    // 5 is the length of "{bin}", which is replaced by the real folders.
    path.replace(path.find("{bin}"), 5, root_ + "/bin:/usr/bin:/bin");  // the fake needs mv
    SCOPED_TRACE(path + (c.in_music ? " in the file's folder" : " elsewhere"));
    const char* before = std::getenv("PATH");
    const std::optional<std::string> saved_path = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("PATH", path.c_str(), 1);
    // The current folder and PATH change for this case only; both are restored right after the
    // wait, before any check.
    fs::current_path(c.in_music ? music : elsewhere);
    fs::remove(record_);
    fs::remove(wrong);
    const INT_PTR result = result_of(ShellExecuteW(nullptr, L"open", win32::utf8_to_wstring(song).c_str(), nullptr,
                                                   win32::utf8_to_wstring(music).c_str(), 1));
    const auto record = wait_for_record();
    fs::current_path(old_cwd);
    if (saved_path)
      setenv("PATH", saved_path->c_str(), 1);
    else
      unsetenv("PATH");
    EXPECT_GT(result, 32);
    EXPECT_EQ(record.size(), 3u);
    if (record.size() == 3u) {
      EXPECT_EQ(record[0], music);
      EXPECT_EQ(record[2], song);
    }
    std::string ran;
    // Reads the decoy's $0 so that a failure names which decoy ran.
    std::getline(std::ifstream(wrong), ran);
    EXPECT_FALSE(fs::exists(wrong)) << ran << " ran";
  }
}

}  // namespace
