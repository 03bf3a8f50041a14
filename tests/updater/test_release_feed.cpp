// Reading a release feed against the running build (version 1.0.7, commit 0123abc):
// the first release, its commit and version, the archive this machine takes.
#include "updater/release_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Asset {
  std::string name;
};

// Every asset gets a size of 1 and a download URL made from a fixed prefix and its name. The
// description and tag are pasted in without escaping, so a case that wants a line break in the
// body passes the two characters backslash and n, which the JSON reader sees as an escape.
std::string release_json(const std::string& description, const std::string& tag, const std::vector<Asset>& assets) {
  std::string json = "{\"tag_name\": \"" + tag + "\", \"body\": \"" + description + "\", \"assets\": [";
  for (size_t i = 0; i < assets.size(); ++i) {
    // A comma goes before each asset but the first, so an empty list gives "assets": [].
    if (i) json += ", ";
    json += "{\"name\": \"" + assets[i].name + "\", \"size\": 1, \"browser_download_url\": \"https://files.example/" +
            assets[i].name + "\"}";
  }
  return json + "]}";
}

// The release under test is the first element of the array. A second, bare release follows it so
// that the reader must take its fields from the first one only.
std::string feed(const std::string& release) { return "[" + release + ", {\"tag_name\": \"v0.1\"}]"; }

// There is one x86-64 Linux tarball, so the version cases find an archive and expect no error.
const std::vector<Asset> kLinuxAsset = {{"sorvelin-2.0.0-linux-x86_64.tar.gz"}};

// Every case runs as build 1.0.7 at commit 0123abc on x86_64. In the first case the release names
// commit 0123abcd9. Its first seven characters, 0123abc, equal the build's, so there is no update
// even though the tag says v9.9.9. A commit that is found decides the result ahead of the version.
TEST(ReleaseFeed, CommitAndVersionDecideAgainstTheBuild) {
  struct Case {
    const char* what;
    std::string description;
    std::string tag;
    bool update;
    std::string version;
    std::string commit;
  };
  // An empty expected commit means none was read, so the version decides. After a leading v or V
  // is dropped, an equal version is no update and any other version, older ones included, is an
  // update.
  const Case cases[] = {
      {"a long commit compares its first 7", "Built from commit 0123abcd9 today", "v9.9.9", false, "9.9.9",
       "0123abcd9"},
      {"another commit is an update", "commit 0123abd", "v1.0.7", true, "1.0.7", "0123abd"},
      {"an equal commit with another version is no update", "commit 0123abc", "v2.0.0", false, "2.0.0", "0123abc"},
      {"the Version line wins over the tag", "**Version:** 2.1.0\\nnotes", "v2.1.0-beta", true, "2.1.0", ""},
      {"without it the tag, less its v", "notes", "v2.1.0-beta", true, "2.1.0-beta", ""},
      {"an upper-case V goes too", "", "V1.0.7", false, "1.0.7", ""},
      {"an equal version without commit is no update", "", "1.0.7", false, "1.0.7", ""},
      {"an older version that differs is an update", "", "v1.0.6", true, "1.0.6", ""},
      {"an upper-case commit is not found: the version decides", "commit ABC0123", "v1.0.7", false, "1.0.7", ""},
      {"a commit word without digits is passed over", "commit notes; commit 0123abc", "v2", false, "2", "0123abc"},
      {"a Version line without digits leaves the tag", "**Version:** x", "v1.0.7", false, "1.0.7", ""},
      {"a long commit is read whole", "commit " + std::string(50000, 'a'), "v1.0.7", true, "1.0.7",
       std::string(50000, 'a')},
      {"a long version is read whole", "**Version:** " + std::string(50000, '1'), "v1", true, std::string(50000, '1'),
       ""},
  };
  for (const Case& c : cases) {
    // The feed, machine, build version and build commit are passed in the same order as in the
    // other tests.
    const UpdateInfo info =
        read_release_feed(feed(release_json(c.description, c.tag, kLinuxAsset)), "x86_64", "1.0.7", "0123abc");
    EXPECT_EQ(info.error, "") << c.what;
    EXPECT_EQ(info.update_available, c.update) << c.what;
    EXPECT_EQ(info.version, c.version) << c.what;
    EXPECT_EQ(info.commit, c.commit) << c.what;
  }
}

// A build whose commit is "unknown" counts the release as an update even though the release's
// commit and version both match the running build.
TEST(ReleaseFeed, AnUnknownBuildCommitNeverEqualsARelease) {
  const UpdateInfo info =
      read_release_feed(feed(release_json("commit 0123abc", "v1.0.7", kLinuxAsset)), "x86_64", "1.0.7", "unknown");
  EXPECT_TRUE(info.update_available);
}

// An empty body is treated as a failed connection. An object, an empty array, or an array whose
// first element is not an object each give the no-releases message.
TEST(ReleaseFeed, BodiesThatHoldNoRelease) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"", "Failed to connect to GitHub. Please check your internet connection."},
      {"{\"message\": \"Not Found\"}", "No releases found."},
      {"[]", "No releases found."},
      {"[ \"x\" ]", "No releases found."},
  };
  for (const Case& c : cases) EXPECT_EQ(read_release_feed(c.body, "x86_64", "1.0.7", "0123abc").error, c.error) << c.body;
}

TEST(ReleaseFeed, OnlyTheFirstReleaseIsRead) {
  // Braces inside the first release's strings are counted too; the second release's
  // commit must not leak into the first.
  const std::string first = release_json("fixes {braces} here", "v1.0.7", kLinuxAsset);
  const std::string body = "[" + first + ", " + release_json("commit fffffff", "v3.0.0", kLinuxAsset) + "]";
  const UpdateInfo info = read_release_feed(body, "x86_64", "1.0.7", "0123abc");
  // The first release has no commit word and an equal version, so no update is expected. Had
  // fffffff leaked in from the second release, it would differ from 0123abc and report one.
  EXPECT_EQ(info.commit, "");
  EXPECT_FALSE(info.update_available);
}

// The cases expect raw text between the quotes. Escapes are kept as they stand, spaces are allowed
// around the colon, a missing closing quote runs to the end of the input, and an absent key or a
// non-string value gives an empty result.
TEST(ReleaseFeed, ValueScanner) {
  struct Case {
    std::string json, key, value;
  };
  const Case cases[] = {
      {R"({"tag_name" : "2024.08.06"})", "tag_name", "2024.08.06"},
      {R"({"body": "say \"hi\" now", "x": "y"})", "body", R"(say \"hi\" now)"},
      {R"({"body": "cut)", "body", "cut"},
      {R"({"other": "v"})", "body", ""},
      {R"({"body": 12})", "body", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_find_string(c.json, c.key), c.value) << c.json;
}

// The cases expect the Linux archive for this machine first, with amd64 and any letter case
// standing for x86_64 and arm64 for aarch64. Failing that comes the first archive with no platform
// word. A Linux archive for another machine is never a fallback, Windows, macOS and .exe names are
// skipped, and .deb and .AppImage are not archives at all.
TEST(ReleaseAssets, TheArchiveOfThisMachineElseAGenericOne) {
  struct Case {
    const char* what;
    std::vector<Asset> assets;
    std::string machine;
    std::string chosen;  // empty: none
  };
  const Case cases[] = {
      {"the x86-64 Linux archive among others",
       {{"Tool-Setup.exe"}, {"Tool-win64.zip"}, {"Tool-linux-aarch64.tar.gz"}, {"Tool-linux-x86_64.tar.gz"},
        {"Tool-portable.zip"}},
       "x86_64", "Tool-linux-x86_64.tar.gz"},
      {"amd64 names it too, any case", {{"Tool-Linux-AMD64.tar.xz"}}, "x86_64", "Tool-Linux-AMD64.tar.xz"},
      {"on ARM the arm archive", {{"Tool-linux-x86_64.tar.gz"}, {"Tool-linux-arm64.zip"}}, "aarch64",
       "Tool-linux-arm64.zip"},
      {"a Linux archive of another machine is no fallback", {{"Tool-linux-aarch64.tar.gz"}, {"Tool-portable.zip"}},
       "x86_64", "Tool-portable.zip"},
      {"the first generic archive", {{"Tool-portable.zip"}, {"Tool-other.tar.gz"}}, "x86_64", "Tool-portable.zip"},
      {"a setup zip is a generic archive", {{"Tool-setup.zip"}}, "x86_64", "Tool-setup.zip"},
      {"Windows and macOS names are skipped",
       {{"Tool-windows.zip"}, {"Tool-win32.zip"}, {"Tool-win-x64.zip"}, {"Tool-x64-win.zip"}, {"Tool-macos.zip"},
        {"Tool-darwin.tar.gz"}, {"Tool-mac-arm.zip"}, {"Tool-universal-mac.zip"}, {"Tool.exe.zip"}},
       "x86_64", ""},
      {"a Windows-only release", {{"Tool-Setup.exe"}, {"Tool-win64.zip"}}, "x86_64", ""},
      {"other kinds of file are no archive", {{"Tool-linux-x86_64.deb"}, {"Tool-linux-x86_64.AppImage"}}, "x86_64",
       ""},
  };
  for (const Case& c : cases) {
    const std::string url = choose_release_asset(release_json("", "v1", c.assets), c.machine);
    // When no asset is chosen, the result is an empty string, not the bare URL prefix.
    EXPECT_EQ(url, c.chosen.empty() ? "" : "https://files.example/" + c.chosen) << c.what;
  }
}

TEST(ReleaseAssets, NoArchiveIsTold) {
  const UpdateInfo info = read_release_feed(
      feed(release_json("commit 7777777", "v2", {{"Tool-Setup.exe"}, {"Tool-win64.zip"}})), "x86_64", "1.0.7",
      "0123abc");
  // Even with no usable asset, the version (from tag v2, less its v) and the commit are still
  // filled in.
  EXPECT_EQ(info.error, "No Linux download available for this release.");
  EXPECT_EQ(info.version, "2");
  EXPECT_EQ(info.commit, "7777777");
}

}  // namespace
