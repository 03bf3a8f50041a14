// The user's defaults in mimeapps.list as other programs leave the file: one type's line
// is changed, added or taken away, and every other byte stays; the entry's Exec line
// quotes the program only where the rules ask for it.
#include "platform/win32/win32_associations.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AssociationsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-assoc-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    fs::create_directories(root / "config");
  }
  void TearDown() override { fs::remove_all(root); }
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
    fs::remove(list());
    if (c.before) std::ofstream(list(), std::ios::binary) << c.before;
    const bool done = c.set ? win32::set_default_application(L"audio/mpeg", L"ours.desktop")
                            : win32::remove_default_application(L"audio/mpeg", L"ours.desktop");
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(read_all(list()), c.after) << c.name;
    if (c.set) EXPECT_EQ(win32::default_application(L"audio/mpeg"), L"ours.desktop") << c.name;
  }
}

TEST_F(AssociationsTest, AListLinkedInIsWrittenWhereItLives) {
  fs::create_directories(root / "dotfiles");
  std::ofstream(root / "dotfiles" / "mimeapps.list") << "[Default Applications]\ntext/plain=ed.desktop;\n";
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
  const Case cases[] = {
      {"[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\n", L"a.desktop"},
      {"[Default Applications]\n audio/mpeg =  ; a.desktop\n", L"a.desktop"},
      {"[Added Associations]\naudio/mpeg=a.desktop;\n", L""},
      {"[Default Applications]\n#audio/mpeg=a.desktop;\naudio/mpeg=\n", L""},
      {"audio/mpeg=a.desktop;\n", L""},
  };
  for (const Case& c : cases) {
    std::ofstream(list(), std::ios::binary) << c.text;
    EXPECT_EQ(win32::default_application(L"audio/mpeg"), c.answer) << c.text;
  }
}

TEST_F(AssociationsTest, ExecQuotesTheProgramOnlyWhereItMust) {
  struct Case {
    const char* program;
    const char* exec;
  };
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
    ASSERT_TRUE(win32::write_application_entry(entry));
    const std::string text = read_all(root / "data" / "applications" / "test.desktop");
    EXPECT_NE(text.find(std::string(c.exec) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMimeType=audio/mpeg;video/mp4;\n"), std::string::npos) << text;
  }
}

}  // namespace
