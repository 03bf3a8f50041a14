// The user's defaults in mimeapps.list as other programs leave the file: one type's line
// is changed, added or taken away, and every other byte stays; the entry's Exec line
// quotes the program only where the rules ask for it.
#include "platform/win32/win32_associations.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Opened in binary mode so CR LF endings and any bytes the library wrote come back exactly as
// stored; a missing file reads as an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a command run by the shell writes to its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  // The shell's error output is dropped, so a missing program or a failing command leaves the
  // output empty rather than holding an error message; if popen itself fails the result is also
  // empty.
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// `command -v` prints the program's path only when the shell can find it, so any output at all
// means the program is installed.
bool have_program(const char* name) { return !output_of(std::string("command -v ") + name).empty(); }

// gio's default for the type: the end of its first line, "Default application for
// 'type': id".
std::string gio_default_as(const std::string& runner, const std::string& type) {
  // Only the first line is kept, and the id is whatever follows its last ": ". For example,
  // "Default application for 'audio/mpeg': x.desktop" gives "x.desktop". A first line without ": "
  // gives an empty string.
  std::string line = output_of(runner + "gio mime " + type);
  line = line.substr(0, line.find('\n'));
  const size_t colon = line.rfind(": ");
  return colon == std::string::npos ? std::string() : line.substr(colon + 2);
}

std::string gio_default(const std::string& type) { return gio_default_as("", type); }

// Returns xdg-mime's first output line, with no further parsing.
std::string xdg_mime_default(const std::string& type) {
  std::string out = output_of("xdg-mime query default " + type);
  return out.substr(0, out.find('\n'));
}

class AssociationsTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/sorvelin-assoc-XXXXXX";
    root = mkdtemp(pattern);
    // The system's own lists and entries stay out: its folders are ours too.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "sysconfig").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "sysdata").c_str(), 1);
    // With no desktop named, only plain mimeapps.list files count; the desktop test sets
    // XDG_CURRENT_DESKTOP per case to bring in gnome- or kde-prefixed lists.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
      unsetenv(name);
    // These are the user, config and data folders that the cases write lists and entries into.
    for (const char* folder : {"home", "config", "sysconfig", "data/applications", "sysdata/applications"})
      fs::create_directories(root / folder);
    // Installed entries the desktop's tools accept: a program they can find.
    for (const char* id : {"a", "b", "x", "y", "ours"})
      std::ofstream(root / "data" / "applications" / (std::string(id) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true %F\nMimeType=audio/mpeg;\n";
  }
  void TearDown() override {
    // Some cases change permissions below the root, and the root test changes the root's own mode;
    // this gives the owner full rights on the root before remove_all deletes the tree.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
    // SetUp unsets this variable too, but the desktop test sets it per case, so it is cleared here
    // as well.
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  // This is the user's list under XDG_CONFIG_HOME, which is where set_default_application writes
  // when no desktop-specific list applies.
  fs::path list() const { return root / "config" / "mimeapps.list"; }
  fs::path root;
};

TEST_F(AssociationsTest, OneTypesDefaultChangesAndEverythingElseStays) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
    bool set;            // set "ours.desktop" first, else take it out
    const char* after;
  };
  // Traces: "put first" turns "audio/mpeg = x.desktop;ours.desktop;y.desktop" into
  // "audio/mpeg=ours.desktop;x.desktop;y.desktop;", so the spaces go and each id ends in ';'.
  // "already first" keeps the line byte for byte, CR LF included. "audio/mpegurl" is not matched
  // as audio/mpeg.
  const Case cases[] = {
      {"no file", nullptr, true, "[Default Applications]\naudio/mpeg=ours.desktop;\n"},
      {"no section", "[Added Associations]\ntext/plain=ed.desktop;", true,
       "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\naudio/mpeg=ours.desktop;\n"},
      {"added at the section's end, before the next one",
       "# kept\n[Default Applications]\nvideo/mp4=vlc.desktop\n\n[Added Associations]\naudio/mpeg=x.desktop;\n", true,
       "# kept\n[Default Applications]\nvideo/mp4=vlc.desktop\naudio/mpeg=ours.desktop;\n\n[Added Associations]\n"
       "audio/mpeg=x.desktop;\n"},
      {"put first, the others after it", "[Default Applications]\naudio/mpeg = x.desktop;ours.desktop;y.desktop\n", true,
       "[Default Applications]\naudio/mpeg=ours.desktop;x.desktop;y.desktop;\n"},
      {"already first: left as it is", "[Default Applications]\r\naudio/mpeg=ours.desktop\r\n", true,
       "[Default Applications]\r\naudio/mpeg=ours.desktop\r\n"},
      {"taken out, the others stay", "[Default Applications]\naudio/mpeg=x.desktop;ours.desktop;\nvideo/mp4=ours.desktop;\n",
       false, "[Default Applications]\naudio/mpeg=x.desktop;\nvideo/mp4=ours.desktop;\n"},
      {"taken out, the line goes", "[Default Applications]\naudio/mpeg=ours.desktop;\naudio/flac=x.desktop;\n", false,
       "[Default Applications]\naudio/flac=x.desktop;\n"},
      {"another program's default: left as it is", "[Default Applications]\naudio/mpeg=x.desktop;", false,
       "[Default Applications]\naudio/mpeg=x.desktop;"},
      {"a type with a longer name is another type", "[Default Applications]\naudio/mpegurl=ours.desktop;\n", false,
       "[Default Applications]\naudio/mpegurl=ours.desktop;\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from no list, or from exactly its own text written in binary so that CR LF
    // and a missing final newline survive.
    fs::remove(list());
    if (c.before) std::ofstream(list(), std::ios::binary) << c.before;
    const bool done = c.set ? win32::set_default_application(L"audio/mpeg", L"ours.desktop")
                            : win32::remove_default_application(L"audio/mpeg", L"ours.desktop");
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(read_all(list()), c.after) << c.name;
    // After a removal the remaining default is not checked; only the file's bytes are.
    if (c.set) {
      EXPECT_EQ(win32::default_application(L"audio/mpeg"), L"ours.desktop") << c.name;
    }
  }
}

TEST_F(AssociationsTest, AListLinkedInIsWrittenWhereItLives) {
  fs::create_directories(root / "dotfiles");
  std::ofstream(root / "dotfiles" / "mimeapps.list") << "[Default Applications]\ntext/plain=ed.desktop;\n";
  // The user's list is a symlink into another folder, and the test checks that the link survives
  // and that its target holds the new line.
  fs::create_symlink(root / "dotfiles" / "mimeapps.list", list());
  ASSERT_TRUE(win32::set_default_application(L"audio/mpeg", L"ours.desktop"));
  EXPECT_TRUE(fs::is_symlink(list()));
  EXPECT_EQ(read_all(root / "dotfiles" / "mimeapps.list"),
            "[Default Applications]\ntext/plain=ed.desktop;\naudio/mpeg=ours.desktop;\n");
}

TEST_F(AssociationsTest, TheDefaultIsTheFirstIdOfTheTypesLine) {
  struct Case {
    const char* text;
    const wchar_t* answer;
  };
  // Traces: spaces around the key and empty ';' items are skipped; only [Default Applications]
  // counts; a '#' line is a comment; a line before any section is ignored; gone.desktop has no
  // entry, so the next installed id wins, or none.
  const Case cases[] = {
      {"[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\n", L"a.desktop"},
      {"[Default Applications]\n audio/mpeg =  ; a.desktop\n", L"a.desktop"},
      {"[Added Associations]\naudio/mpeg=a.desktop;\n", L""},
      {"[Default Applications]\n#audio/mpeg=a.desktop;\naudio/mpeg=\n", L""},
      {"audio/mpeg=a.desktop;\n", L""},
      {"[Default Applications]\naudio/mpeg=gone.desktop;b.desktop;\n", L"b.desktop"},
      {"[Default Applications]\naudio/mpeg=gone.desktop;\n", L""},
  };
  for (const Case& c : cases) {
    std::ofstream(list(), std::ios::binary) << c.text;
    EXPECT_EQ(win32::default_application(L"audio/mpeg"), c.answer) << c.text;
  }
}

TEST_F(AssociationsTest, DesktopsOwnListsComeFirstAndRegisteringWinsThere) {
  struct File {
    const char* path;  // below the root
    const char* text;
  };
  struct Case {
    const char* name;
    const char* desktop;  // XDG_CURRENT_DESKTOP; null: unset
    std::vector<File> files;
    const char* before;   // the default before registering, and again after taking it out
    std::vector<File> registered;  // files as registering leaves them
  };
  // These are shared list texts: another program as default, ours put before it, and ours alone.
  const char* const kOther = "[Default Applications]\naudio/mpeg=x.desktop;\n";
  const char* const kOursFirst = "[Default Applications]\naudio/mpeg=ours.desktop;x.desktop;\n";
  const char* const kOurs = "[Default Applications]\naudio/mpeg=ours.desktop;\n";
  // Read "registered" as follows. Registering puts ours first in every user list the desktop reads
  // that names the type, and in the user's mimeapps.list. The system lists under sysconfig and
  // sysdata stay untouched. A list for a desktop not named in XDG_CURRENT_DESKTOP is neither read
  // nor written.
  const Case cases[] = {
      {"plain", nullptr, {{"config/mimeapps.list", kOther}}, "x.desktop", {{"config/mimeapps.list", kOursFirst}}},
      {"GNOME's own list names another program",
       "GNOME",
       {{"config/gnome-mimeapps.list", "# mine\n[Default Applications]\naudio/mpeg=x.desktop;\nvideo/mp4=y.desktop;\n"},
        {"config/mimeapps.list", "[Default Applications]\naudio/mpeg=a.desktop;\n"}},
       "x.desktop",
       {{"config/gnome-mimeapps.list",
         "# mine\n[Default Applications]\naudio/mpeg=ours.desktop;x.desktop;\nvideo/mp4=y.desktop;\n"},
        {"config/mimeapps.list", "[Default Applications]\naudio/mpeg=ours.desktop;a.desktop;\n"}}},
      {"KDE's own list", "KDE", {{"config/kde-mimeapps.list", kOther}}, "x.desktop",
       {{"config/kde-mimeapps.list", kOursFirst}, {"config/mimeapps.list", kOurs}}},
      {"several desktops", "ubuntu:GNOME", {{"config/gnome-mimeapps.list", kOther}}, "x.desktop",
       {{"config/gnome-mimeapps.list", kOursFirst}, {"config/mimeapps.list", kOurs}}},
      {"another desktop's list does not count", "GNOME", {{"config/kde-mimeapps.list", kOther}}, "",
       {{"config/kde-mimeapps.list", kOther}, {"config/mimeapps.list", kOurs}}},
      {"the system's lists come after the user's", "GNOME",
       {{"sysconfig/gnome-mimeapps.list", kOther}, {"sysdata/applications/mimeapps.list", kOther}}, "x.desktop",
       {{"sysconfig/gnome-mimeapps.list", kOther}, {"sysdata/applications/mimeapps.list", kOther},
        {"config/mimeapps.list", kOurs}}},
      {"an entry not installed is passed over", "GNOME",
       {{"config/gnome-mimeapps.list", "[Default Applications]\naudio/mpeg=gone.desktop;\n"},
        {"config/mimeapps.list", kOther}},
       "x.desktop",
       {{"config/gnome-mimeapps.list", "[Default Applications]\naudio/mpeg=ours.desktop;gone.desktop;\n"},
        {"config/mimeapps.list", kOursFirst}}},
  };
  // gio and xdg-mime are run beside the library only when both are present, as a check that the
  // expected answers match the desktop's own tools.
  const bool tools = have_program("gio") && have_program("xdg-mime");
  for (const Case& c : cases) {
    // Every list that any case may write is removed from the user and system folders, so a list
    // written by an earlier case cannot change the next case's default.
    for (const char* folder : {"config", "sysconfig", "sysdata/applications"})
      for (const char* name : {"mimeapps.list", "gnome-mimeapps.list", "kde-mimeapps.list", "ubuntu-mimeapps.list"})
        fs::remove(root / folder / name);
    if (c.desktop) setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    else unsetenv("XDG_CURRENT_DESKTOP");
    for (const File& file : c.files) std::ofstream(root / file.path, std::ios::binary) << file.text;

    // The library's default before registering must equal c.before, which is empty when no
    // installed default exists.
    EXPECT_EQ(win32::default_application(L"audio/mpeg"), win32::utf8_to_wstring(c.before)) << c.name;
    if (tools) {
      EXPECT_EQ(gio_default("audio/mpeg"), c.before) << c.name;
      // xdg-mime is asked only when a default is expected.
      if (*c.before) {
        EXPECT_EQ(xdg_mime_default("audio/mpeg"), c.before) << c.name;
      }
    }

    ASSERT_TRUE(win32::set_default_application(L"audio/mpeg", L"ours.desktop")) << c.name;
    // Each file in "registered" must hold exactly the given text after registering, which also
    // shows that lines of other types and comments kept their bytes.
    for (const File& file : c.registered) EXPECT_EQ(read_all(root / file.path), file.text) << c.name << ": " << file.path;
    EXPECT_EQ(win32::default_application(L"audio/mpeg"), L"ours.desktop") << c.name;
    if (tools) {
      EXPECT_EQ(gio_default("audio/mpeg"), "ours.desktop") << c.name;
      EXPECT_EQ(xdg_mime_default("audio/mpeg"), "ours.desktop") << c.name;
    }

    // Taking ours out must bring back the previous default in every case, including the empty one.
    ASSERT_TRUE(win32::remove_default_application(L"audio/mpeg", L"ours.desktop")) << c.name;
    EXPECT_EQ(win32::default_application(L"audio/mpeg"), win32::utf8_to_wstring(c.before)) << c.name;
    if (tools) {
      EXPECT_EQ(gio_default("audio/mpeg"), c.before) << c.name;
    }
  }
  // The skip comes after every case has run, so the library's checks still count, but the test is
  // reported as skipped when the tools were missing.
  if (!tools) GTEST_SKIP() << "gio or xdg-mime is not installed: checked without them";
}

TEST_F(AssociationsTest, AListTheUserKeepsIsWrittenAsItIsOrLeftAlone) {
  struct Case {
    const char* name;
    const char* before;
    bool linked;       // the list is a link to a file in another folder
    fs::perms mode;    // of the file itself
    size_t size;       // a comment before the text makes the file this long; 0: none
    const char* after; // null: left alone, registering fails
  };
  // kPrivate is the owner's read and write, which is the mode a list must keep when it is
  // rewritten; kReadOnly has no write bit for anyone.
  const fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const Case cases[] = {
      {"a link to a private file: the link stays, so does the mode", "[Default Applications]\nvideo/mp4=y.desktop\n", true,
       kPrivate, 0, "[Default Applications]\nvideo/mp4=y.desktop\naudio/mpeg=ours.desktop;\n"},
      {"a link to a read-only file", "[Default Applications]\naudio/mpeg=x.desktop;\n", true, kReadOnly, 0, nullptr},
      {"a read-only file", "[Default Applications]\naudio/mpeg=x.desktop;\n", false, kReadOnly, 0, nullptr},
      // The desktop's reader passes over a list with a line it cannot parse: writing there changes nothing.
      {"bytes that are not text", "[Default Applications]\naudio/mpeg=x.desktop;\n\xff\xfe\x01 binary\n", false, kPrivate,
       0, nullptr},
      {"CR LF: the new line too", "[Default Applications]\r\nvideo/mp4=y.desktop\r\n\r\n[Added Associations]\r\n", false,
       kPrivate, 0, "[Default Applications]\r\nvideo/mp4=y.desktop\r\naudio/mpeg=ours.desktop;\r\n\r\n[Added Associations]\r\n"},
      {"CR LF: a new section", "[Added Associations]\r\naudio/mpeg=x.desktop;\r\n", false, kPrivate, 0,
       "[Added Associations]\r\naudio/mpeg=x.desktop;\r\n\r\n[Default Applications]\r\naudio/mpeg=ours.desktop;\r\n"},
      {"CR LF: a changed line", "[Default Applications]\r\naudio/mpeg=x.desktop\r\n", false, kPrivate, 0,
       "[Default Applications]\r\naudio/mpeg=ours.desktop;x.desktop;\r\n"},
      {"over 1 MB, naming us: not read", "[Default Applications]\naudio/mpeg=ours.desktop;\n", false, kPrivate,
       (1 << 20) + 1, nullptr},
      // Room left for the id added.
      {"under 1 MB: read", "[Default Applications]\naudio/mpeg=x.desktop;\n", false, kPrivate, (1 << 20) - 16,
       "[Default Applications]\naudio/mpeg=ours.desktop;x.desktop;\n"},
  };
  for (const Case& c : cases) {
    fs::remove(list());
    fs::remove_all(root / "dotfiles");
    fs::create_directories(root / "dotfiles");
    // For a linked case the text lives in dotfiles and list() becomes a link to it; otherwise
    // list() is the file itself.
    const fs::path file = c.linked ? root / "dotfiles" / "mimeapps.list" : list();
    std::string comment;
    // The comment line is '#', then x's, then '\n', making the whole file exactly c.size bytes.
    // For "under 1 MB" the text is 45 bytes, so 1048560 − 45 − 2 = 1048513 x's; adding
    // "ours.desktop;" (13 bytes) gives 1048573, still below 1048576.
    if (c.size) comment = "#" + std::string(c.size - std::string(c.before).size() - 2, 'x') + "\n";
    const std::string text = comment + c.before;
    { std::ofstream(file, std::ios::binary) << text; }
    fs::permissions(file, c.mode);
    // The link is made after the target's mode is set, so the mode under test belongs to the
    // target file.
    if (c.linked) fs::create_symlink(file, list());

    win32::ListProblem problem;
    // problem receives why registering failed.
    const bool done = win32::set_default_application(L"audio/mpeg", L"ours.desktop", &problem);
    EXPECT_EQ(done, c.after != nullptr) << c.name;
    // A problem is reported exactly when registering fails, and its text is printed to explain an
    // unexpected failure.
    EXPECT_EQ(problem.empty(), done) << c.name << ": " << problem.text();
    // The reported list is list() as the user names it, even when it is a link to a file
    // elsewhere.
    if (!done) EXPECT_EQ(problem.list, list().string()) << c.name;
    // On failure the file keeps every byte. On success the padding comment stays ahead of the
    // changed text.
    EXPECT_EQ(read_all(file), c.after ? comment + c.after : text) << c.name;
    // Rewriting must not change the file's mode, whether it is private or read-only.
    EXPECT_EQ(fs::status(file).permissions(), c.mode) << c.name;
    EXPECT_EQ(fs::is_symlink(list()), c.linked) << c.name;
    // The lookup names ours exactly when registering succeeded; a list that was left alone still
    // gives another program.
    EXPECT_EQ(win32::default_application(L"audio/mpeg") == L"ours.desktop", done) << c.name;
    // Each case ends with its file back at owner read and write, whatever mode it tested.
    fs::permissions(file, kPrivate);
  }
}

// A list this user may not read is passed over, as the desktop passes over it; one the
// lookup cannot read for another reason leaves the answer unknown. Root reads every file,
// so the lookup runs as the unprivileged user "nobody", and so does gio beside it.
TEST_F(AssociationsTest, AListTheUserMayNotReadIsPassedOverAsTheDesktopPassesOverIt) {
  // Only root can switch to another user, which the child process needs.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the lookup as another user";
  const bool tools = have_program("gio") && have_program("setpriv");
  // This list lies under XDG_DATA_HOME and names ours, so its answer shows up only when the user's
  // config list is passed over.
  std::ofstream(root / "data" / "applications" / "mimeapps.list") << "[Default Applications]\naudio/mpeg=ours.desktop;\n";
  std::ofstream(list()) << "[Default Applications]\naudio/mpeg=x.desktop;\n";
  // Search rights for group and others let the unprivileged user reach data/applications and
  // config below the root.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  struct Case {
    const char* name;
    fs::perms list_mode, folder_mode;  // the user's list and its folder, both root's
    const char* answer;
  };
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const fs::perms entered = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  // A readable list gives x.desktop. If the list or its folder is unreadable to that user, the
  // lookup falls back to the data list and gives ours.desktop.
  const Case cases[] = {
      {"a list the user reads", readable, entered, "x.desktop"},
      {"a list the user may not read", fs::perms::owner_read | fs::perms::owner_write, entered, "ours.desktop"},
      {"a folder the user may not enter", readable, fs::perms::owner_all, "ours.desktop"},
  };
  for (const Case& c : cases) {
    fs::permissions(list(), c.list_mode);
    fs::permissions(root / "config", c.folder_mode);
    int answer[2];
    // The child sends its answer back through this pipe, since a process that has given up root
    // cannot report through the test framework.
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(answer[0]);
      // Groups and gid are dropped before the uid, because once the uid is 65534 the process may
      // no longer change them. Exit code 2 marks a failed switch and 3 a short write; the parent
      // accepts only 0.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      const std::string id = win32::wstring_to_utf8(win32::default_application(L"audio/mpeg"));
      _exit(write(answer[1], id.data(), id.size()) == ssize_t(id.size()) ? 0 : 3);
    }
    // The parent closes its copy of the write end, so read returns 0 once the child exits instead
    // of waiting forever.
    close(answer[1]);
    std::string id;
    char buffer[256];
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) id.append(buffer, size_t(n));
    close(answer[0]);
    int status = 0;
    // waitpid also collects the child, so the exit status is checked only after all of its output
    // has been read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    EXPECT_EQ(id, c.answer) << c.name;
    if (tools)
      EXPECT_EQ(gio_default_as("setpriv --reuid=65534 --regid=65534 --clear-groups ", "audio/mpeg"), c.answer) << c.name;
  }
  fs::permissions(root / "config", fs::perms::owner_all);
  if (!tools) GTEST_SKIP() << "gio or setpriv is not installed: checked without them";
}

TEST_F(AssociationsTest, ExecQuotesTheProgramOnlyWhereItMust) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // Traces: '%' becomes "%%" because a lone '%' would begin a field code; a space calls for
  // quotes; '"' becomes \" inside quotes, then \\" once the file escapes its backslashes.
  const Case cases[] = {
      {"/opt/sorvelin/sorvelin", "Exec=/opt/sorvelin/sorvelin %F"},
      {"/opt/100%/sorvelin", "Exec=/opt/100%%/sorvelin %F"},
      {"/my exe/sorvelin", "Exec=\"/my exe/sorvelin\" %F"},
      // Inside quotes a quote, a dollar and a backslash get a backslash, which the
      // file's own escaping doubles.
      {"/a \"b\" $c\\d/sorvelin", "Exec=\"/a \\\\\"b\\\\\" \\\\$c\\\\\\\\d/sorvelin\" %F"},
  };
  for (const Case& c : cases) {
    win32::ApplicationEntry entry;
    entry.id = L"test.desktop";
    entry.name = L"Test";
    entry.program = win32::utf8_to_wstring(c.program);
    entry.mime_types = {L"audio/mpeg", L"video/mp4"};
    // The entry is written under XDG_DATA_HOME/applications with its id as the file name, and is
    // overwritten on each case.
    ASSERT_TRUE(win32::write_application_entry(entry));
    const std::string text = read_all(root / "data" / "applications" / "test.desktop");
    // A newline must follow the expected text, so the whole Exec line must match and not just its
    // start.
    EXPECT_NE(text.find(std::string(c.exec) + "\n"), std::string::npos) << text;
    // The newline on each side makes this a whole line: every type is followed by ';', in the
    // order given.
    EXPECT_NE(text.find("\nMimeType=audio/mpeg;video/mp4;\n"), std::string::npos) << text;
  }
}

}  // namespace
