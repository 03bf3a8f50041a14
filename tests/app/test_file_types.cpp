// File types for the user against a temporary XDG tree, read back with the desktop's
// own tools (xdg-mime, gio): registering makes the program's entry the default of every
// type, declares the types the system lacks and leaves everyone else's defaults; the
// real program puts back at its next start only what another program took; the entry's
// Exec line hands a file to the running instance, and so does opening a file by its type.
#include "../support/child_process.h"
#include "../support/media_files.h"
#include "app/file_types.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "platform/win32/win32.h"
#include "../support/program_copy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using child_process::output_of;
using child_process::wait_until;
using test_files::read_text;

class FileTypesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-types-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SORVELIN_SPEECH_LOG", (root / "speech.log").c_str(), 1);
    // xdg-mime reads the files itself only when no desktop is named.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID"})
      unsetenv(name);
    init_translations();
  }
  void TearDown() override {
    if (program > 0) child_process::finish(program, 0);
    if (!saved_path.empty()) setenv("PATH", saved_path.c_str(), 1);
    set_module_path_for_tests(L"");
    fs::remove_all(root);
  }
  fs::path mimeapps() const { return root / "config" / "mimeapps.list"; }
  fs::path desktop_entry() const { return root / "data" / "applications" / "sorvelin.desktop"; }
  fs::path mimeinfo_cache() const { return root / "data" / "applications" / "mimeinfo.cache"; }
  static std::string default_for(const std::string& type) { return output_of({"xdg-mime", "query", "default", type}); }
  // The lines of the file's [Default Applications], each "type=ids".
  std::vector<std::string> default_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(mimeapps());
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '[') inside = line == "[Default Applications]";
      else if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
  }
  std::string exec_line() const {
    std::ifstream in(desktop_entry());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Exec=", 0) == 0) return line;
    return {};
  }

  // The real program from a folder of its own with RegisterFileTypes on, till it plays.
  void start_program(const fs::path& folder, const std::string& file = "tone.wav") {
    fs::create_directories(folder);
    program_copy::copy_program(folder / "sorvelin", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "Sorvelin.ini") << "[Playback]\r\nRegisterFileTypes=1\r\n[Speech]\r\nTrackChange=1\r\n";
    std::ofstream(root / file, std::ios::binary) << test_files::tone_wav(30);
    fs::remove(root / "speech.log");
    program = child_process::start({(folder / "sorvelin").string(), (root / file).string()}, root / "program.out");
    ASSERT_TRUE(wait_until([&] { return read_text(root / "speech.log").find("say!\t" + file + "\n") != std::string::npos; }, std::chrono::seconds(60)))
        << read_text(root / "program.out");
    // The types are registered on a worker: its last step is the desktop's index.
    if (wait_for_index) {
      ASSERT_TRUE(wait_until([&] { return read_text(mimeinfo_cache()).find("sorvelin.desktop") != std::string::npos; }, std::chrono::seconds(60)))
          << read_text(root / "program.out");
    }
  }
  void close_program() {
    kill(program, SIGTERM);
    EXPECT_EQ(child_process::finish(program, 60), 0) << read_text(root / "program.out");
    program = -1;
  }

  fs::path root;
  pid_t program = -1;
  bool wait_for_index = true;
  std::string saved_path;
};

TEST_F(FileTypesTest, RegisteringMakesTheProgramTheDefaultOfEveryTypeOnce) {
  set_module_path_for_tests((root / "my exe" / "sorvelin").wstring());
  register_all_file_types();
  for (const wchar_t* extension : g_file_types)
    EXPECT_TRUE(is_extension_registered(extension)) << win32::wstring_to_utf8(extension);

  struct Case {
    const char* type;  // a system type, or one the program declares for an extension without one
    const char* glob;
  };
  const Case cases[] = {{"audio/mpeg", nullptr},        {"video/x-matroska", nullptr}, {"audio/x-mpegurl", nullptr},
                        {"video/mp2t", nullptr},        {"audio/midi", nullptr},       {"audio/x-sorvelin-cda", "*.cda"},
                        {"audio/x-sorvelin-umx", "*.umx"}};
  const std::string globs = read_text(root / "data" / "mime" / "globs2");
  const std::string entry = read_text(desktop_entry());
  for (const Case& c : cases) {
    EXPECT_EQ(default_for(c.type), "sorvelin.desktop") << c.type;
    EXPECT_NE(entry.find(std::string(c.type) + ";"), std::string::npos) << c.type;
    if (c.glob) EXPECT_NE(globs.find(std::string(c.type) + ":" + c.glob), std::string::npos) << globs;
  }
  EXPECT_EQ(exec_line(), "Exec=\"" + (root / "my exe" / "sorvelin").string() + "\" %F");
  // .mid, .midi and .kar share a type: one line for it.
  const std::vector<std::string> lines = default_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "audio/midi=sorvelin.desktop;"), 1);

  // Everything registered: a second pass writes nothing.
  struct stat before {}, after {};
  stat(mimeapps().c_str(), &before);
  register_all_file_types();
  stat(mimeapps().c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(FileTypesTest, UnregisteringRemovesOnlyTheProgramsOwnDefaults) {
  fs::create_directories(root / "config");
  fs::create_directories(root / "data" / "applications");
  std::ofstream(root / "data" / "applications" / "other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\nMimeType=audio/flac;\n";
  std::ofstream(mimeapps()) << "[Added Associations]\naudio/mpeg=other.desktop;\n\n"
                               "[Default Applications]\naudio/flac=other.desktop;\ntext/plain=editor.desktop;\n";
  register_all_file_types();
  // Ours comes first now, the other program's after it.
  EXPECT_EQ(default_for("audio/flac"), "sorvelin.desktop");
  // Another program takes video/webm over afterwards.
  std::string text = read_text(mimeapps());
  const std::string ours = "video/webm=sorvelin.desktop;";
  ASSERT_NE(text.find(ours), std::string::npos);
  text.replace(text.find(ours), ours.size(), "video/webm=player.desktop;");
  std::ofstream(mimeapps()) << text;
  EXPECT_FALSE(is_extension_registered(L".webm"));

  unregister_all_file_types();
  for (const wchar_t* extension : g_file_types)
    EXPECT_FALSE(is_extension_registered(extension)) << win32::wstring_to_utf8(extension);
  const std::vector<std::string> expected{"audio/flac=other.desktop;", "text/plain=editor.desktop;",
                                          "video/webm=player.desktop;"};
  EXPECT_EQ(default_lines(), expected);
  EXPECT_NE(read_text(mimeapps()).find("[Added Associations]\naudio/mpeg=other.desktop;\n"), std::string::npos);
  // The other program's default is the one the desktop answers again.
  EXPECT_EQ(default_for("audio/flac"), "other.desktop");
}

TEST_F(FileTypesTest, NextStartPutsBackOnlyWhatAnotherProgramTook) {
  start_program(root / "first");
  close_program();
  ASSERT_EQ(default_for("audio/mpeg"), "sorvelin.desktop");
  // Another program takes .mp3; the program has moved meanwhile.
  std::vector<std::string> lines = default_lines();
  std::string text = read_text(mimeapps());
  const std::string ours = "audio/mpeg=sorvelin.desktop;";
  text.replace(text.find(ours), ours.size(), "audio/mpeg=other.desktop;");
  std::ofstream(mimeapps()) << text;

  start_program(root / "moved");
  // The index of the first start is still there: wait for this start's own change.
  EXPECT_TRUE(wait_until([&] { return read_text(mimeapps()).find("audio/mpeg=sorvelin.desktop;other.desktop;") != std::string::npos; },
                         std::chrono::seconds(60)))
      << read_text(mimeapps());
  close_program();
  EXPECT_EQ(default_for("audio/mpeg"), "sorvelin.desktop");
  std::vector<std::string> now = default_lines();
  ASSERT_EQ(now.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(now[i], lines[i] == ours ? "audio/mpeg=sorvelin.desktop;other.desktop;" : lines[i]);
  EXPECT_EQ(exec_line(), "Exec=" + (root / "moved" / "sorvelin").string() + " %F");

  // Nothing to register again: the entry keeps naming where it was written from.
  start_program(root / "third");
  close_program();
  EXPECT_EQ(exec_line(), "Exec=" + (root / "moved" / "sorvelin").string() + " %F");
}

TEST_F(FileTypesTest, EntryOpensAFileWithABlankAndAQuoteInTheRunningInstance) {
  start_program(root / "my \"exe\" $HOME");
  struct Case {
    const char* name;
    bool by_default;  // opened as the file manager does, through the type's default
  };
  const Case cases[] = {{"a b\"c.wav", false}, {"d 'e\" f.wav", true}};
  for (const Case& c : cases) {
    const fs::path file = root / c.name;
    std::ofstream(file, std::ios::binary) << test_files::tone_wav(30);
    int code = -1;
    if (c.by_default)
      output_of({"gio", "open", file.string()}, &code);
    else
      output_of({"gio", "launch", desktop_entry().string(), file.string()}, &code);
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_TRUE(wait_until(
        [&] { return read_text(root / "speech.log").find("say!\t" + std::string(c.name) + "\n") != std::string::npos; }, std::chrono::seconds(60)))
        << c.name << "\n" << read_text(root / "speech.log") << read_text(desktop_entry());
  }
  close_program();
}

TEST_F(FileTypesTest, AStuckDesktopToolHoldsNeitherTheStartNorTheClose) {
  // update-desktop-database that never ends: it notes its start, then sleeps.
  const fs::path tools = root / "tools";
  fs::create_directories(tools);
  std::ofstream(tools / "update-desktop-database") << "#!/bin/sh\necho $$ > '" << (root / "tool.pid").string()
                                                   << "'\nexec sleep 60\n";
  fs::permissions(tools / "update-desktop-database", fs::perms::owner_all);
  saved_path = std::getenv("PATH");
  setenv("PATH", (tools.string() + ":" + saved_path).c_str(), 1);
  wait_for_index = false;

  start_program(root / "program");
  ASSERT_FALSE(HasFatalFailure());
  // The file played while the tool was still running, and the defaults were written.
  ASSERT_TRUE(wait_until([&] { return !read_text(root / "tool.pid").empty(); }, std::chrono::seconds(60)));
  const pid_t tool = std::stoi(read_text(root / "tool.pid"));
  EXPECT_EQ(kill(tool, 0), 0) << "the tool ended before the close";
  EXPECT_TRUE(wait_until([&] { return read_text(mimeapps()).find("audio/mpeg=sorvelin.desktop;") != std::string::npos; }, std::chrono::seconds(60)))
      << read_text(mimeapps());

  // The close ends the tool with the program.
  close_program();
  EXPECT_TRUE(wait_until([&] { return !child_process::running(tool); }, std::chrono::seconds(10))) << "the tool outlived the program";
}

}  // namespace
