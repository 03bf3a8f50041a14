// The downloaded archive is read before anything is replaced.
#include "archive_fixture.h"
#include "platform/win32/win32_system.h"
#include "updater/update_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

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
  std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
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

// Each member is judged by where it would land on disk, the members before it in
// place: links followed, names taken once, and all of it of a size the archive can hold.
TEST_F(UpdateArchiveTest, MembersAreJudgedWhereTheyWouldLandOnDisk) {
  // Packs to about a sixtieth.
  std::string regular(400000, '\0');
  for (size_t i = 0; i < regular.size(); ++i) regular[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool usable;
    bool zip_too = true;  // zip has no hard links
  };
  const Case cases[] = {
      {"a link climbing out through a link to its own folder",
       {file("sorvelin", "new", 0755), soft_link("y", "."), soft_link("z", "y/y/../..")}, false},
      {"a link that a later link turns outward", {file("sorvelin", "new", 0755), soft_link("x", "y/.."), soft_link("y", ".")},
       false},
      {"the program again, as a link outside",
       {file("sorvelin", "new", 0755), soft_link("y", "."), soft_link("sorvelin", "y/y/../../outside")}, false},
      {"the program again, as a link inside", {file("sorvelin", "new", 0755), file("lib/a"), soft_link("sorvelin", "lib/a")},
       false},
      {"a file's name twice", {file("sorvelin", "new", 0755), file("lib/a"), file("./lib/a", "again")}, false},
      {"a folder's name twice", {test_archive::folder("lib"), test_archive::folder("lib/"), file("sorvelin", "new", 0755)},
       false},
      {"a file and a folder of one name", {file("sorvelin", "new", 0755), file("lib"), test_archive::folder("lib")}, false},
      {"a member inside a file", {file("sorvelin", "new", 0755), file("lib"), file("lib/a")}, false},
      {"links that lead to each other", {file("sorvelin", "new", 0755), soft_link("a", "b"), soft_link("b", "a")}, false},
      {"a hard link to a later file", {hard_link("h", "sorvelin"), file("sorvelin", "new", 0755)}, false, false},
      {"a hard link through a link",
       {file("sorvelin", "new", 0755), file("sub/f"), soft_link("l", "sub"), hard_link("h", "l/f")}, false, false},
      // In one folder, that folder becomes the program's: a link may not leave it.
      {"in one folder, a link beside it", {file("app/sorvelin", "new", 0755), soft_link("app/other", "../other")}, false},
      {"in one folder, a link out of it and back in", {file("app/sorvelin", "new", 0755), soft_link("app/lib", "../app/lib")},
       false},
      {"in one folder, a link to its top", {file("app/sorvelin", "new", 0755), soft_link("app/lib/top", "..")}, true},
      {"far more unpacked than packed", {file("sorvelin", "new", 0755), file("lib/zeros", std::string(4 << 20, '\0'))},
       false},
      {"links through links that stay inside",
       {file("sorvelin", "new", 0755), test_archive::folder("lib"), file("lib/libx.so.1"), soft_link("lib/libx.so", "libx.so.1"),
        soft_link("current", "lib"), soft_link("up", "current/../sorvelin"), soft_link("lib/self", "../current/./libx.so")},
       true},
      {"a link to a later member", {file("sorvelin", "new", 0755), soft_link("lib/libx.so", "libx.so.1"), file("lib/libx.so.1")},
       true},
      {"a hard link to an earlier file", {file("sorvelin", "new", 0755), file("lib/a"), hard_link("lib/b", "lib/a")}, true,
       false},
      {"a member that packs well", {file("sorvelin", "new", 0755), file("lib/packs_well", regular)}, true},
  };
  for (const Case& c : cases)
    for (const Format format : {Format::tar_gz, Format::zip}) {
      if (format == Format::zip && !c.zip_too) continue;
      EXPECT_EQ(check(c.members, format).usable, c.usable) << c.what << (format == Format::zip ? " (zip)" : " (tar.gz)");
    }
}

// An archive that stops where a member ends has lost what came after it.
TEST_F(UpdateArchiveTest, AnArchiveWithoutItsEndIsRefused) {
  const std::vector<Member> members = {file("sorvelin", "new", 0755), file("lib/a", "tail")};
  const fs::path tar = folder / "plain.tar";
  ASSERT_TRUE(write(tar, members, Format::tar));
  const std::string plain = bytes_of(tar);
  // Blocks of 512: the last member's data ends in its last non-zero byte.
  const size_t members_end = (plain.find_last_not_of('\0') / 512 + 1) * 512;
  ASSERT_LE(members_end + 1024, plain.size());
  const auto before = [](const char* marker) {
    return [marker](const std::string& bytes) { return bytes.find(marker, 0, 4); };
  };
  struct Case {
    const char* what;
    Format format;  // tar: the plain tar cut, then packed with gzip
    std::function<size_t(const std::string&)> kept;
    bool usable;
  };
  const Case cases[] = {
      {"a tar cut where a member ends", Format::tar, [&](const std::string&) { return members_end; }, false},
      {"a tar with one zero block", Format::tar, [&](const std::string&) { return members_end + 512; }, false},
      {"a tar with both zero blocks", Format::tar, [&](const std::string&) { return members_end + 1024; }, true},
      {"a gzip stream without its trailer", Format::tar_gz, [](const std::string& b) { return b.size() - 8; }, false},
      {"an xz stream without its footer", Format::tar_xz, [](const std::string& b) { return b.size() - 12; }, false},
      {"a zip cut where its central directory starts", Format::zip, before("PK\1\2"), false},
      {"a zip without its end record", Format::zip, before("PK\5\6"), false},
      {"a whole zip", Format::zip, [](const std::string& b) { return b.size(); }, true},
  };
  for (const Case& c : cases) {
    const fs::path made = folder / "made";
    ASSERT_TRUE(write(made, members, c.format)) << c.what;
    std::string bytes = bytes_of(made);
    const size_t kept = c.kept(bytes);
    ASSERT_LE(kept, bytes.size()) << c.what;
    bytes.resize(kept);
    const fs::path archive = folder / (c.format == Format::zip ? "cut.zip" : "cut.tar.gz");
    if (c.format == Format::tar) {
      ASSERT_TRUE(write_gzip(archive, bytes)) << c.what;
    } else {
      std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    }
    EXPECT_EQ(check_update_archive(archive.wstring(), "sorvelin").usable, c.usable) << c.what;
  }
}

}  // namespace
