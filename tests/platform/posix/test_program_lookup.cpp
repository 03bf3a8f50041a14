// The program lookup over PATH values that would find a program by a relative name, or a
// file that cannot be run, before the real one.
#include "platform/posix/program_lookup.h"

#include "support/saved_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The file is written first and its mode set afterwards; 0644 gives a script that exists but
// cannot be run.
void write_program(const std::string& path, mode_t mode) {
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  chmod(path.c_str(), mode);
}

class ProgramLookup : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place inside name's buffer, which is why the
    // string's own data is passed.
    std::string name = (fs::temp_directory_path() / "sorvelin-lookup-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name;
    // The working directory is saved because SetUp changes it, and TearDown restores it before
    // removing root.
    old_cwd_ = fs::current_path();
    // Every place a relative entry could reach holds a runnable "tool".
    for (const char* folder : {"cwd", "cwd/rel", "noexec", "dir/tool", "good", "later", "link", "dangling"})
      fs::create_directories(root_ + "/" + folder);
    write_program(root_ + "/cwd/tool", 0755);
    // An sh in the working directory means the empty-PATH case would catch a lookup that falls
    // back to the current folder.
    write_program(root_ + "/cwd/sh", 0755);
    write_program(root_ + "/cwd/rel/tool", 0755);
    // From root/cwd, the ".." entry reaches this file.
    write_program(root_ + "/tool", 0755);
    write_program(root_ + "/noexec/tool", 0644);
    write_program(root_ + "/good/tool", 0755);
    write_program(root_ + "/later/tool", 0755);
    fs::create_symlink(root_ + "/good/tool", root_ + "/link/tool");
    fs::create_symlink(root_ + "/missing", root_ + "/dangling/tool");
    // With the working directory at root/cwd, the entries "", "." and "rel" each reach a runnable
    // tool.
    fs::current_path(root_ + "/cwd");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }

  std::string root_;
  fs::path old_cwd_;
};

// "{root}" in a PATH value or an answer stands for the test's folder.
std::string with_root(std::string text, const std::string& root) {
  // Each pass searches from the start again and replaces one "{root}", whose length is 6, until
  // none is left.
  for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

TEST_F(ProgramLookup, OnlyAbsoluteEntriesAndRunnableFilesAreTaken) {
  struct Case {
    const char* label;
    std::optional<std::string> path;  // nullopt: PATH unset
    const char* name;
    std::set<std::string> accepted;
  };
  // An accepted set of {""} means the lookup must find nothing and return an empty string. The
  // last case accepts any of the three default folders.
  const Case cases[] = {
      {"empty entry first", ":{root}/good", "tool", {"{root}/good/tool"}},
      {"empty entry last", "{root}/noexec:", "tool", {""}},
      {"dot", ".:{root}/good", "tool", {"{root}/good/tool"}},
      {"dot dot", "..:{root}/good", "tool", {"{root}/good/tool"}},
      {"relative folder", "rel:{root}/good", "tool", {"{root}/good/tool"}},
      {"not executable", "{root}/noexec:{root}/good", "tool", {"{root}/good/tool"}},
      {"a directory of that name", "{root}/dir:{root}/good", "tool", {"{root}/good/tool"}},
      {"dangling link", "{root}/dangling:{root}/good", "tool", {"{root}/good/tool"}},
      {"link to a program", "{root}/link:{root}/good", "tool", {"{root}/link/tool"}},
      {"first absolute folder wins", "{root}/good:{root}/later", "tool", {"{root}/good/tool"}},
      {"trailing slash", "{root}/good/:{root}/later", "tool", {"{root}/good/tool"}},
      {"only relative entries", "::.:rel", "tool", {""}},
      {"empty PATH", "", "sh", {""}},
      {"name with a slash", "{root}", "good/tool", {""}},
      {"unset, not in the default folders", std::nullopt, "tool", {""}},
      {"unset, in the default folders", std::nullopt, "sh", {"/usr/local/bin/sh", "/usr/bin/sh", "/bin/sh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // PATH is saved for each case and put back when the case's scope ends.
    test_env::SavedEnvironment saved({"PATH"});
    if (c.path)
      setenv("PATH", with_root(*c.path, root_).c_str(), 1);
    else
      unsetenv("PATH");
    std::set<std::string> accepted;
    for (const std::string& answer : c.accepted) accepted.insert(with_root(answer, root_));
    const std::string found = posix::find_program_in_path(c.name);
    EXPECT_TRUE(accepted.count(found)) << "found \"" << found << "\"";
  }
}

}  // namespace
