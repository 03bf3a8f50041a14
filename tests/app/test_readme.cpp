// The readme the build puts beside the program: Help > Readme opens it without an
// error box, and it tells the user every key of the main window.
#include "main_window_fixture.h"

#include "ids/command_ids.h"

#include <sys/stat.h>

#include <cctype>
#include <string>

namespace {

namespace fs = std::filesystem;

// The built program's path; the readme is looked for in the docs folder beside it.
const fs::path kProgram = SORVELIN_EXE;

// A file that cannot be opened inserts nothing, so the result is empty and the test's empty check
// reports it.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The key as the readme writes it at the start of its line: "Ctrl+Shift+O", "Comma".
std::string key_name(const ACCEL& a) {
  std::string name;
  // Modifiers are always written in the order Ctrl, Shift, Alt: FCONTROL|FSHIFT with 'O' gives
  // "Ctrl+Shift+O".
  if (a.fVirt & FCONTROL) name += "Ctrl+";
  if (a.fVirt & FSHIFT) name += "Shift+";
  if (a.fVirt & FALT) name += "Alt+";
  const int vk = a.key;
  // Virtual-key codes of letters and digits equal their uppercase ASCII characters, so they are
  // written as themselves.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return name + static_cast<char>(vk);
  // VK_F5 gives "F" + (VK_F5 - VK_F1 + 1) = "F5".
  if (vk >= VK_F1 && vk <= VK_F12) return name + "F" + std::to_string(vk - VK_F1 + 1);
  switch (vk) {
    case VK_SPACE: return name + "Space";
    case VK_LEFT: return name + "Left";
    case VK_RIGHT: return name + "Right";
    case VK_UP: return name + "Up";
    case VK_DOWN: return name + "Down";
    case VK_HOME: return name + "Home";
    case VK_END: return name + "End";
    case VK_BACK: return name + "Backspace";
    case VK_OEM_COMMA: return name + "Comma";
    case VK_OEM_PERIOD: return name + "Period";
    case VK_OEM_MINUS: return name + "Minus";
    case VK_OEM_PLUS: return name + "Equals";
    case VK_OEM_4: return name + "Left bracket";
    case VK_OEM_6: return name + "Right bracket";
    // A key without a name here becomes "key N", which the readme will not contain, so a new
    // accelerator fails the test until it is named.
    default: return name + "key " + std::to_string(vk);
  }
}

// A line of the key lists: the key, then ':' or " (" and the plain sign.
bool has_key_line(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    const std::string rest = line.substr(start + key.size());
    // The suffix check keeps a key from matching a longer one: for "F1", the line "F10: ..."
    // leaves "0: ", which is rejected.
    if (rest.rfind(": ", 0) == 0 || rest.rfind(" (", 0) == 0) return true;
  }
  return false;
}

TEST(Readme, TheBuildPutsItWhereTheCommandLooksAndItNamesEveryKeyAndTheSettingsFile) {
  const std::string text = read_all(kProgram.parent_path() / "docs" / "readme.txt");
  ASSERT_FALSE(text.empty()) << "no readme beside " << kProgram;
  // Every entry of the main window's accelerator table must have its own line.
  for (const ACCEL& a : main_accelerator_table())
    EXPECT_TRUE(has_key_line(text, key_name(a))) << "the readme does not explain " << key_name(a);
  // These only need to appear somewhere in the text.
  for (const char* must : {"Alt+F4", "F10", "Sorvelin.ini", "~/.config/Sorvelin", "Sorvelin.db"})
    EXPECT_NE(text.find(must), std::string::npos) << must;
}

class ReadmeCommandTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // An unset PATH is kept as empty, and TearDown restores it.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The desktop's opener, replaced by one that notes what it was asked to open.
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    opened = root / "opened";
    // The opener writes to a ".part" file and then renames it, so the test never reads a
    // half-written file.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '"
                                    << opened.string() << ".part' '" << opened.string() << "'\n";
    chmod((bin / "xdg-open").c_str(), 0755);
    // Put first on PATH, so this opener is found before any other.
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    MainWindowTest::TearDown();
  }
  std::string saved_path;
  fs::path opened;
};

TEST_F(ReadmeCommandTest, HelpReadmeOfTheBuiltProgramOpensItsReadmeWithNoErrorBox) {
  // The command looks for the readme beside the module path, so it is pointed at the built
  // program.
  set_module_path_for_tests(kProgram.wstring());
  win32_test::clear_message_boxes();
  ASSERT_TRUE(win32_test::choose_menu_command(main, IDM_README));
  ASSERT_TRUE(win32_test::pump_until([&] { return fs::exists(opened); }, 20000));
  EXPECT_TRUE(win32_test::message_boxes().empty());
  // The opener was given the readme's full path.
  EXPECT_EQ(read_all(opened), (kProgram.parent_path() / "docs" / "readme.txt").string());
}

}  // namespace
