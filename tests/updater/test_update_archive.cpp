// The downloaded archive is read before anything is replaced.
#include "archive_fixture.h"
#include "platform/win32/win32_system.h"
#include "support/small_file_system.h"
#include "updater/update_archive.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace test_archive;

// Each test gets a fresh temporary folder with above/parent/program inside it. It holds an old
// program file, and victim.txt sits above it, so a write, delete or chmod that escapes staging
// shows up in outside_staging.
class UpdateArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so it needs the string's own writable buffer rather
    // than a copy.
    std::string pattern = fs::temp_directory_path() / "sorvelin-archive-XXXXXX";
    folder = mkdtemp(pattern.data());
    program = folder / "above" / "parent" / "program";
    fs::create_directories(program);
    std::ofstream(folder / "above" / "victim.txt") << "beside";
    // Only owner read and write are set, so a permission change made through an escaping link
    // would alter the recorded snapshot.
    fs::permissions(folder / "above" / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(program / "sorvelin") << "old";
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Everything but the staging folder and the archives: kind, permissions and bytes.
  std::string outside_staging() {
    std::string out;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
      // disable_recursion_pending keeps the staged tree, which stage_update_archive is allowed to
      // change, out of the snapshot.
      if (entry->path() == staging()) {
        entry.disable_recursion_pending();
        continue;
      }
      // Of the top-level entries, only "above" is described. The archives the tests write beside
      // it are left out.
      if (entry->path().parent_path() == folder && entry->path().filename() != "above") continue;
      // symlink_status describes a link itself instead of following it. Each line records the
      // kind, the permissions, and the link's target or the file's bytes.
      const fs::file_status status = fs::symlink_status(entry->path());
      out += entry->path().string() + " " + std::to_string(static_cast<int>(status.type())) + " " +
             std::to_string(static_cast<unsigned>(status.permissions())) + " " +
             (fs::is_symlink(status) ? fs::read_symlink(entry->path()).string()
              : fs::is_regular_file(status) ? bytes_of(entry->path())
                                            : "") +
             "\n";
    }
    return out;
  }
  fs::path staging() const { return program / "update_temp"; }
  // Unpacked and judged as the update does it, in a staging folder made anew.
  StagedUpdate stage(const fs::path& archive) {
    // The staging folder is removed first so that one archive's leftovers cannot make the next one
    // look usable or unusable.
    fs::remove_all(staging());
    const std::string before = outside_staging();
    const StagedUpdate staged = stage_update_archive(archive.wstring(), {"sorvelin"}, staging().string());
    // Whether usable or not, staging must leave everything outside update_temp exactly as it was
    // before.
    EXPECT_EQ(outside_staging(), before) << archive;
    return staged;
  }
  StagedUpdate check(const std::vector<Member>& members, Format format = Format::tar_gz) {
    // tar.xz archives are also named a.tar.gz. EachKindIsKnown therefore expects the format to be
    // recognized from the bytes, not from the name.
    const fs::path path = folder / (format == Format::zip ? "a.zip" : "a.tar.gz");
    EXPECT_TRUE(write(path, members, format));
    return stage(path);
  }
  // The links of the staged tree, "name -> target" each, in order.
  std::vector<std::string> staged_links() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(staging()))
      if (entry.is_symlink())
        out.push_back(entry.path().lexically_relative(staging()).string() + " -> " +
                      fs::read_symlink(entry.path()).string());
    // The order of a directory walk is unspecified, so the list is sorted before it is compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path folder, program;
};

// An archive is expected to be usable when its paths and links stay inside and the program is a
// regular file at the top or in the single top folder. In the second case, root is that folder,
// ending in a slash.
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
    const StagedUpdate result = check(c.members);
    EXPECT_EQ(result.usable, c.usable) << c.what;
    if (c.usable) {
      // root is compared only for usable results, because a refused archive's root is not expected
      // to hold anything.
      EXPECT_EQ(result.root, c.root) << c.what;
    }
  }
}

// A copy started through its launcher takes an update only with both the launcher and
// the program it starts, each a regular file in the program's folder, made runnable.
TEST_F(UpdateArchiveTest, TheLauncherAndTheProgramComeTogether) {
  const std::string top = "sorvelin-1.0.8-linux-x86_64/";
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool usable;
    std::string root;
  };
  const Case cases[] = {
      {"both at the top", {file("sorvelin", "launcher", 0644), file("sorvelin-bin", "program", 0644)}, true, ""},
      {"both in one folder", {file(top + "sorvelin", "launcher", 0755), file(top + "sorvelin-bin", "program", 0755)}, true,
       top},
      {"the launcher alone", {file("sorvelin", "launcher", 0755), file("lib/libphonon.so")}, false, ""},
      {"the program alone", {file("sorvelin-bin", "program", 0755), file("lib/libphonon.so")}, false, ""},
      {"the program as a link to the launcher", {file("sorvelin", "launcher", 0755), soft_link("sorvelin-bin", "sorvelin")},
       false, ""},
      {"the program as a folder", {file("sorvelin", "launcher", 0755), file("sorvelin-bin/x")}, false, ""},
      {"the program in another folder", {file(top + "sorvelin", "launcher", 0755), file("sorvelin-bin", "program", 0755)},
       false, ""},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / "a.tar.gz";
    // A write failure is fatal, since later cases would otherwise stage a stale archive.
    ASSERT_TRUE(write(path, c.members));
    fs::remove_all(staging());
    // Both names are required. A missing one, or one that is a link or a folder, or one that sits
    // in another folder, refuses the archive.
    const StagedUpdate result = stage_update_archive(path.wstring(), {"sorvelin", "sorvelin-bin"}, staging().string());
    EXPECT_EQ(result.usable, c.usable) << c.what;
    if (!c.usable) continue;
    EXPECT_EQ(result.root, c.root) << c.what;
    // Some cases pack both files as 0644, yet both are still expected to be executable once
    // staged.
    for (const char* name : {"sorvelin", "sorvelin-bin"})
      EXPECT_NE(fs::status(staging() / c.root / name).permissions() & fs::perms::owner_exec, fs::perms::none)
          << c.what << ": " << name;
  }
}

TEST_F(UpdateArchiveTest, EachKindIsKnown) {
  struct Case {
    Format format;
    bool zip;
  };
  // The zip flag only labels the failure message; the format to write comes from the format field.
  for (const Case& c : {Case{Format::tar_gz, false}, Case{Format::tar_xz, false}, Case{Format::zip, true}}) {
    const StagedUpdate result = check({file("sorvelin", "new", 0755), file("lib/a")}, c.format);
    EXPECT_TRUE(result.usable);
    EXPECT_EQ(bytes_of(staging() / "sorvelin"), "new") << c.zip;
    EXPECT_EQ(bytes_of(staging() / "lib/a"), "x") << c.zip;
  }
}

TEST_F(UpdateArchiveTest, ACutArchiveOrNoArchiveIsRefused) {
  std::string big(400000, '\0');
  // The bytes vary enough that the compressed file is large, so cutting it in half removes real
  // member data and not just padding.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  const fs::path whole = folder / "whole.tar.gz";
  ASSERT_TRUE(write(whole, {file("lib/big", big), file("sorvelin", "new", 0755)}));
  ASSERT_TRUE(stage(whole).usable);
  const fs::path cut = folder / "cut.tar.gz";
  fs::copy_file(whole, cut);
  // Half of the compressed size falls inside lib/big's data, so the stream ends partway through a
  // member.
  fs::resize_file(cut, fs::file_size(whole) / 2);
  EXPECT_FALSE(stage(cut).usable);

  const fs::path text = folder / "text.tar.gz";
  // A text page saved under an archive's name, and a file that does not exist, must each be
  // refused without an error being thrown.
  std::ofstream(text) << "<html>Not Found</html>";
  EXPECT_FALSE(stage(text).usable);
  EXPECT_FALSE(stage(folder / "missing.tar.gz").usable);
}

// Each member is judged by where it would land on disk, the members before it in
// place: links followed, names taken once, and all of it of a size the archive can hold.
TEST_F(UpdateArchiveTest, MembersAreJudgedWhereTheyWouldLandOnDisk) {
  // Packs to about a sixtieth.
  std::string regular(400000, '\0');
  // The same byte pattern as the cut-archive test is used, compressing only moderately.
  for (size_t i = 0; i < regular.size(); ++i) regular[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool usable;
    bool zip_too = true;  // zip has no hard links
  };
  // In the first case, y points at the top, so y/y/.. is the top and the final .. leaves it.
  // Resolving lexically would hide this; only following links as they stand on disk shows it.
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
      // Each name of one file is put in place as a whole copy.
      {"a hard link to an earlier file", {file("sorvelin", "new", 0755), file("lib/a"), hard_link("lib/b", "lib/a")}, false,
       false},
      {"a member that packs well", {file("sorvelin", "new", 0755), file("lib/packs_well", regular)}, true},
  };
  for (const Case& c : cases)
    for (const Format format : {Format::tar_gz, Format::zip}) {
      // Zip has no hard links, so cases that need them are run as tar.gz only.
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
  // After the members come two zero blocks of 512, then padding to the whole record, so at least
  // 1024 bytes must follow.
  ASSERT_LE(members_end + 1024, plain.size());
  const auto before = [](const char* marker) {
    // The length 4 is given explicitly because the markers are binary. Local headers begin
    // "PK\3\4", so the first "PK\1\2" is where the central directory starts.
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
    // A marker that is not found gives npos, which fails here instead of resizing the string
    // upward.
    ASSERT_LE(kept, bytes.size()) << c.what;
    bytes.resize(kept);
    const fs::path archive = folder / (c.format == Format::zip ? "cut.zip" : "cut.tar.gz");
    // The plain tar is cut first and then wrapped in a whole gzip stream, so only the tar's own
    // end is missing, not the gzip trailer.
    if (c.format == Format::tar) {
      ASSERT_TRUE(write_gzip(archive, bytes)) << c.what;
    } else {
      // The other formats are cut directly, removing the gzip trailer's 8 bytes, the xz footer's
      // 12 bytes, or the tail of the zip.
      std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    }
    EXPECT_EQ(stage(archive).usable, c.usable) << c.what;
  }
}

// Records that two tar readers read apart: what is staged is what libarchive read, and
// what is judged is what lies on disk, so no reading of them lets a link out.
TEST_F(UpdateArchiveTest, LongNamesAndPaxHeadersInAnyOrderAreStagedAsOneReaderReadsThem) {
  // The program comes first as a plain regular file, so a later record that renames itself to
  // sorvelin would clash with it.
  const RawRecord program = raw_file("sorvelin", "new", 0755);
  struct Case {
    const char* what;
    std::vector<RawRecord> records;
    bool usable;
    std::vector<std::string> links;  // staged, when usable
  };
  // In the first case, the expected staged link is benign -> lib, meaning the L and K names held.
  // The pax path naming the program and the link target above the staging folder never reached
  // disk.
  const Case cases[] = {
      {"L and K, then x over both, then a link",
       {program, gnu_long('L', "benign"), gnu_long('K', "lib"),
        pax('x', {{"path", "sorvelin"}, {"linkpath", "../../victim.txt"}}), raw_symlink("benign", "lib")},
       true, {"benign -> lib"}},
      {"K, then x, then a link",
       {program, gnu_long('K', "lib"), pax('x', {{"linkpath", "../../victim.txt"}}), raw_symlink("benign", "lib")},
       true, {"benign -> lib"}},
      {"x, then L and K, then a link",
       {program, pax('x', {{"path", "sorvelin"}, {"linkpath", "../../victim.txt"}}), gnu_long('L', "benign"),
        gnu_long('K', "lib"), raw_symlink("benign", "lib")},
       false},
      {"a global header's link target", {program, pax('g', {{"linkpath", "../../victim.txt"}}), raw_symlink("l", "lib")},
       true, {"l -> lib"}},
      {"a global header's path", {pax('g', {{"path", "../x"}}), program, raw_file("lib/a")}, true, {}},
      {"x naming a link out", {program, pax('x', {{"linkpath", "../../victim.txt"}}), raw_symlink("l", "lib")}, false},
      {"L naming a member out", {program, gnu_long('L', "../../x"), raw_file("benign")}, false},
      {"the program again through L", {program, gnu_long('L', "sorvelin"), gnu_long('K', "../../victim.txt"),
                                        raw_symlink("benign", "lib")},
       false},
      {"a hard link", {program, raw_file("lib/a"), raw_hard_link("lib/b", "lib/a")}, false},
  };
  for (const Case& c : cases) {
    const fs::path archive = folder / "raw.tar";
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << raw_tar(c.records);
    const StagedUpdate staged = stage(archive);
    EXPECT_EQ(staged.usable, c.usable) << c.what;
    if (staged.usable && c.usable) {
      EXPECT_EQ(staged_links(), c.links) << c.what;
      // lstat does not follow links, so this checks that no record replaced the program with a
      // link and that the program stayed runnable.
      struct stat info {};
      EXPECT_TRUE(lstat((staging() / "sorvelin").c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR))
          << c.what;
    }
  }
}

// Many names for one file declare nothing each and would be copied whole each.
TEST_F(UpdateArchiveTest, HardLinksAreRefusedBeforeTheyFillTheDisk) {
  std::vector<Member> members = {file("sorvelin", "new", 0755), file("lib/big", std::string(6 << 20, '\0'))};
  // Ten thousand names for one 6 MiB file still pack to under 400 KiB. Copying each name in full
  // would write about 60 GiB.
  for (int i = 0; i < 10000; ++i) members.push_back(hard_link("lib/h" + std::to_string(i), "lib/big"));
  const fs::path archive = folder / "links.tar.gz";
  ASSERT_TRUE(write(archive, members));
  ASSERT_LT(fs::file_size(archive), 400u << 10);
  EXPECT_FALSE(stage(archive).usable);
  // Nothing near the sum of its names was written.
  long long written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(staging()))
    if (entry.is_regular_file()) written += static_cast<long long>(entry.file_size());
  // The 7 MiB limit leaves room for lib/big itself and a little more, but not for one whole copy
  // of it.
  EXPECT_LE(written, 7 << 20);
}

// The central directory names one local header twice, under two names, which python's
// zipfile would refuse halfway through.
TEST_F(UpdateArchiveTest, AZipWithTwoEntriesOfOneHeaderIsStagedAsItIsRead) {
  const fs::path made = folder / "made.zip";
  ASSERT_TRUE(write(made, {file("sorvelin", "new", 0755), file("lib/a", "data")}, Format::zip));
  std::string bytes = bytes_of(made);
  const size_t end_record = bytes.rfind(std::string("PK\5\6", 4));
  ASSERT_NE(end_record, std::string::npos);
  // The search stops before the end record, so it finds the last central entry, which belongs to
  // lib/a, the second file written.
  const size_t second = bytes.rfind(std::string("PK\1\2", 4), end_record);
  ASSERT_NE(second, std::string::npos);
  std::string copy = bytes.substr(second, end_record - second);
  const size_t name_at = copy.find("lib/a");
  ASSERT_NE(name_at, std::string::npos);
  // This changes the a of lib/a to b. The length is unchanged, and the local header offset is
  // kept, so both entries point at one local header.
  copy[name_at + 4] = 'b';
  // Inserting the copy just before the end record puts it at the end of the central directory,
  // which keeps its start offset correct.
  bytes.insert(end_record, copy);
  const size_t eocd = end_record + copy.size();
  // Zip fields are little-endian 16-bit values.
  auto put16 = [&](size_t at, unsigned v) {
    bytes[at] = static_cast<char>(v & 0xff);
    bytes[at + 1] = static_cast<char>(v >> 8);
  };
  auto get16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  // The end record's entry counts for this disk and in total each go up by one.
  put16(eocd + 8, get16(eocd + 8) + 1);
  put16(eocd + 10, get16(eocd + 10) + 1);
  // The central directory size grows by the copy's length.
  put16(eocd + 12, get16(eocd + 12) + static_cast<unsigned>(copy.size()));
  const fs::path archive = folder / "twice.zip";
  std::ofstream(archive, std::ios::binary) << bytes;
  // libarchive reads one header once, under its first name; what it read is what is
  // put in place, and no other unpacker makes a second file of it.
  ASSERT_TRUE(stage(archive).usable);
  EXPECT_EQ(bytes_of(staging() / "lib/a"), "data");
  EXPECT_FALSE(fs::exists(staging() / "lib/b"));
}

// The user's own files of a portable copy never come from an archive.
TEST_F(UpdateArchiveTest, TheUsersNamesAreLeftOutOfTheStagedTree) {
  const std::string top = "sorvelin-1.0.8-linux-x86_64/";
  const StagedUpdate staged =
      check({file(top + "sorvelin", "new", 0644), file(top + "Sorvelin.ini", "[Playback]\nVolume=100\n"),
             file(top + "downloads/x.mp3"), soft_link(top + "Sorvelin.db", "lib/a"), file(top + "installed.txt", ""),
             file(top + "lib/Sorvelin.ini", "a plug-in's own")});
  ASSERT_TRUE(staged.usable);
  EXPECT_EQ(staged.root, top);
  // symlink_status counts a link whose target is missing as present, so a staged Sorvelin.db link
  // would still be caught.
  for (const char* gone : {"Sorvelin.ini", "downloads", "Sorvelin.db", "installed.txt"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging() / top / gone))) << gone;
  // Only these names at the program's top are left out; the same name deeper in the tree is staged
  // like any other file.
  EXPECT_EQ(bytes_of(staging() / top / "lib/Sorvelin.ini"), "a plug-in's own");
  EXPECT_TRUE((fs::status(staging() / top / "sorvelin").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

// A folder that cannot take the tree is told as such, not as a bad archive.
TEST_F(UpdateArchiveTest, AFullDiskOrAReadOnlyFolderIsNotTheArchivesFault) {
  std::string noise(2 << 20, '\0');
  // Two MiB of bytes are mixed so that they still take more than the 1 MiB disk once unpacked.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 11 ^ i * 31);
  const fs::path archive = folder / "big.tar.gz";
  ASSERT_TRUE(write(archive, {file("sorvelin", "new", 0755), file("lib/noise", noise)}));
  for (const bool read_only : {false, true}) {
    test_fs::SmallFileSystem disk;
    const std::string why = disk.mount_at(program.string(), 1 << 20);
    // Machines that cannot mount the small file system skip the test instead of failing it.
    if (!why.empty()) GTEST_SKIP() << why;
    if (read_only) ASSERT_EQ(disk.make_read_only(), "");
    const StagedUpdate staged = stage_update_archive(archive.wstring(), {"sorvelin"}, staging().string());
    EXPECT_FALSE(staged.usable) << read_only;
    // disk_failed tells a full disk or a read-only folder apart from a bad archive.
    EXPECT_TRUE(staged.disk_failed) << read_only;
    // The disk is unmounted in each pass so the second pass mounts a fresh one.
    disk.unmount();
  }
  // And a bad archive is not the disk's.
  const StagedUpdate bad = check({file("sorvelin"), file("../x")});
  EXPECT_FALSE(bad.usable);
  // A member named ../x refuses the archive, but this is not counted as a disk failure.
  EXPECT_FALSE(bad.disk_failed);
}

}  // namespace
