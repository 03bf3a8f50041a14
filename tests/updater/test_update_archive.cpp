// The downloaded archive is read before anything is replaced.
#include "archive_fixture.h"
#include "platform/win32/win32_system.h"
#include "updater/update_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace test_archive;

class UpdateArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "sorvelin-archive-XXXXXX";
    folder = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder); }
  ArchiveCheck check(const std::vector<Member>& members, Format format = Format::tar_gz) {
    const fs::path path = folder / (format == Format::zip ? "a.zip" : "a.tar.gz");
    EXPECT_TRUE(write(path, members, format));
    return check_update_archive(path.wstring(), "sorvelin");
  }
  fs::path folder;
};

TEST_F(UpdateArchiveTest, MembersStayInsideAndTheProgramIsThere) {
  const std::string top = "sorvelin-1.0.8-linux-x86_64/";
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool usable;
    std::string root;
  };
  const Case cases[] = {
      {"the program at the top", {file("sorvelin", "new", 0755), test_archive::folder("lib"), file("lib/libphonon.so")}, true, ""},
      {"all in one folder", {test_archive::folder(top), file(top + "sorvelin", "new", 0755), file(top + "docs/readme.txt")}, true,
       top},
      {"names with ./", {file("./sorvelin", "new", 0755), file("./lib/a")}, true, ""},
      {"a link that stays inside", {file("sorvelin"), file("lib/libx.so.1"), soft_link("lib/libx.so", "libx.so.1"),
                                    soft_link("lib/up", "../sorvelin")},
       true, ""},
      {"a member ../x", {file("sorvelin"), file("../x")}, false, ""},
      {"a member deeper up", {file("sorvelin"), file("lib/../../x")}, false, ""},
      {"an absolute member", {file("sorvelin"), file("/tmp/x")}, false, ""},
      {"a link leading up", {file("sorvelin"), soft_link("lib/out", "../../etc")}, false, ""},
      {"an absolute link", {file("sorvelin"), soft_link("lib/out", "/etc")}, false, ""},
      {"a member written through a link", {file("sorvelin"), test_archive::folder("sub"), soft_link("in", "sub"), file("in/x")},
       false, ""},
      {"a hard link to outside", {file("sorvelin"), hard_link("lib/h", "../x")}, false, ""},
      {"a pipe", {file("sorvelin"), fifo("lib/p")}, false, ""},
      {"without the program", {file("other"), file("lib/libphonon.so")}, false, ""},
      {"the program's name as a folder", {test_archive::folder("sorvelin"), file("sorvelin/x")}, false, ""},
      {"the program in one of two folders", {file("a/sorvelin"), file("b/x")}, false, ""},
  };
  for (const Case& c : cases) {
    const ArchiveCheck result = check(c.members);
    EXPECT_EQ(result.usable, c.usable) << c.what;
    if (c.usable) {
      EXPECT_EQ(result.root, c.root) << c.what;
    }
  }
}

TEST_F(UpdateArchiveTest, EachKindIsKnown) {
  struct Case {
    Format format;
    bool zip;
  };
  for (const Case& c : {Case{Format::tar_gz, false}, Case{Format::tar_xz, false}, Case{Format::zip, true}}) {
    const ArchiveCheck result = check({file("sorvelin", "new", 0755), file("lib/a")}, c.format);
    EXPECT_TRUE(result.usable);
    EXPECT_EQ(result.zip, c.zip);
  }
}

TEST_F(UpdateArchiveTest, ACutArchiveOrNoArchiveIsRefused) {
  std::string big(400000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  const fs::path whole = folder / "whole.tar.gz";
  ASSERT_TRUE(write(whole, {file("lib/big", big), file("sorvelin", "new", 0755)}));
  ASSERT_TRUE(check_update_archive(whole.wstring(), "sorvelin").usable);
  const fs::path cut = folder / "cut.tar.gz";
  fs::copy_file(whole, cut);
  fs::resize_file(cut, fs::file_size(whole) / 2);
  EXPECT_FALSE(check_update_archive(cut.wstring(), "sorvelin").usable);

  const fs::path text = folder / "text.tar.gz";
  std::ofstream(text) << "<html>Not Found</html>";
  EXPECT_FALSE(check_update_archive(text.wstring(), "sorvelin").usable);
  EXPECT_FALSE(check_update_archive((folder / "missing.tar.gz").wstring(), "sorvelin").usable);
}

}  // namespace
