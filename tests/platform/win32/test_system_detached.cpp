// Programs started to outlive the caller: in the folder asked for, in a session of their
// own, with nothing of ours open, and a failure to start told at once.
#include "platform/win32/win32_detached.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DetachedProcess, RunsInItsFolderInASessionOfItsOwnWithNothingOfOurs) {
  std::string pattern = fs::temp_directory_path() / "sorvelin-detached-XXXXXX";
  const fs::path folder = mkdtemp(pattern.data());
  const fs::path odd = folder / "a 'b' $c";
  fs::create_directories(odd);
  // What the program sees: its folder, whether it leads its session, its open descriptors.
  const std::string script =
      "pwd > report.tmp; ps_sid=$(cut -d' ' -f6 /proc/$$/stat); echo \"$$ $ps_sid\" >> report.tmp; "
      "ls /proc/$$/fd | wc -l >> report.tmp; mv report.tmp report.txt";
  ASSERT_TRUE(win32::start_detached_process(L"/bin/sh", {L"-c", win32::utf8_to_wstring(script)}, odd.wstring()));
  ASSERT_TRUE(win32_test::pump_until([&] { return fs::exists(odd / "report.txt"); }, 20000));
  std::istringstream report(read_file(odd / "report.txt"));
  std::string where, pid, session;
  int descriptors = 0;
  std::getline(report, where);
  report >> pid >> session >> descriptors;
  EXPECT_EQ(where, odd.string());
  EXPECT_EQ(pid, session);  // it leads a session of its own
  EXPECT_LE(descriptors, 4);  // 0, 1, 2 and the one ls reads the folder through

  EXPECT_FALSE(win32::start_detached_process((folder / "missing").wstring(), {}, folder.wstring()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(win32::start_detached_process(L"/bin/sh", {}, (folder / "no folder").wstring()));
  fs::remove_all(folder);
}

}  // namespace
