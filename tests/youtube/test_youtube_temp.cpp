// The audio download: its exact arguments, the file it looks for in the user's own
// temporary folder, the extension preference, refused ids; and the six-hour cleaning.
#include "youtube_test_support.h"

#include "youtube/youtube_play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {

using youtube_test::Call;
using youtube_test::narrow;
using youtube_test::YouTubeTest;
namespace fs = std::filesystem;

class YouTubeTemp : public YouTubeTest {
 protected:
  // The folder is read after the base setup, so it follows the temporary root that setup chose.
  void SetUp() override {
    YouTubeTest::SetUp();
    folder = fs::path(narrow(youtube_temp_folder()));
  }
  // What the fake writes as the download; nothing here plays it.
  fs::path some_bytes() const {
    // Writes a small file under root and returns its path for the fake to copy as the download.
    std::ofstream(root / "bytes") << "audio";
    return root / "bytes";
  }
  // Builds a minimal result carrying the id under test.
  static YouTubeResult result(const std::wstring& id) {
    YouTubeResult r;
    r.id = id;
    r.title = L"Title";
    return r;
  }
  // A file in the temporary audio folder, last written `age` ago.
  void file_aged(const std::string& name, std::chrono::seconds age) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << "x";
    // Backdates the write time by age on the file clock, which is the time the cleaning compares
    // with its six-hour limit.
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }
  fs::path folder;
};

TEST_F(YouTubeTemp, TheFolderIsInsideTheUsersOwnTemporaryFolder) {
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.filename(), "Sorvelin");
  // The parent of Sorvelin must be private: mode exactly 0700 and owned by the effective user.
  struct stat parent {};
  ASSERT_EQ(stat(folder.parent_path().c_str(), &parent), 0);
  EXPECT_EQ(parent.st_mode & 0777, 0700u);
  EXPECT_EQ(parent.st_uid, geteuid());
  EXPECT_EQ(folder.parent_path().parent_path(), root) << "not in this user's TMPDIR";
}

TEST_F(YouTubeTemp, ADownloadAsksForTheBestAudioIntoItsOwnName) {
  point_services_at(L"https://www.googleapis.com", L"http://127.0.0.1:8123");
  // The fake copies the bytes to the -o template with %(ext)s replaced by webm, so the file
  // yt-abc_-9.webm appears.
  fake->download_as("webm", some_bytes());
  std::wstring path;
  ASSERT_TRUE(ytdlp_download_audio(result(L"abc_-9"), path));
  const std::string base = (folder / "yt-abc_-9").string();
  EXPECT_EQ(narrow(path), base + ".webm");
  // The format chain prefers m4a, then AAC, then format 140; -o ends in %(ext)s so yt-dlp fills in
  // the extension, and the watch link uses the web host.
  EXPECT_EQ(fake->calls(), std::vector<Call>{Call({"-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist",
                                                   "--no-progress", "--no-warnings", "--quiet", "-o",
                                                   base + ".%(ext)s", "http://127.0.0.1:8123/watch?v=abc_-9"})});
}

TEST_F(YouTubeTemp, TheFirstExtensionFoundInOrderIsTheFile) {
  struct Case {
    std::vector<std::string> present;
    std::string chosen;  // empty: none found
  };
  // Worked cases: m4a wins over webm, mp3 over opus and mp4 over aac, so the preference order
  // decides, not which file came first; ogg and wav are not looked for.
  const Case cases[] = {
      {{".webm"}, ".webm"},
      {{".webm", ".m4a"}, ".m4a"},
      {{".opus", ".mp3"}, ".mp3"},
      {{".aac", ".mp4"}, ".mp4"},
      {{".opus"}, ".opus"},
      {{".ogg", ".wav"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Each case starts from an empty folder so files left by an earlier case cannot count.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& extension : c.present) std::ofstream(folder / ("yt-vid" + extension)) << "x";
    std::wstring path;
    EXPECT_EQ(ytdlp_download_audio(result(L"vid"), path), !c.chosen.empty());
    if (!c.chosen.empty()) {
      EXPECT_EQ(narrow(path), (folder / ("yt-vid" + c.chosen)).string());
    }
  }
  // A folder of a listed name is no file.
  fs::remove_all(folder);
  // A directory named yt-vid.m4a fails the regular-file check, so the download fails.
  fs::create_directories(folder / "yt-vid.m4a");
  std::wstring path;
  EXPECT_FALSE(ytdlp_download_audio(result(L"vid"), path));
}

TEST_F(YouTubeTemp, AnIdThatIsNotPlainIsRefusedBeforeAnythingRuns) {
  fake->download_as("m4a", some_bytes());
  // Ids with a slash, a blank, a quote, shell signs or nothing at all are refused by both the
  // download and the watch link.
  for (const wchar_t* id : {L"../../x", L"a/b", L"", L"x y", L"\"&|"}) {
    std::wstring path, url;
    EXPECT_FALSE(ytdlp_download_audio(result(id), path)) << narrow(id);
    EXPECT_FALSE(youtube_watch_url(result(id), url)) << narrow(id);
  }
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_FALSE(fs::exists(root / "x.m4a"));
}

TEST_F(YouTubeTemp, WithoutYtdlpNothingIsDownloaded) {
  g_ytdlp_path.clear();
  std::wstring path;
  EXPECT_FALSE(ytdlp_download_audio(result(L"vid"), path));
}

TEST_F(YouTubeTemp, FilesOlderThanSixHoursAreDeletedAndTheRestStays) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // 5h59m stays and 6h1s goes: only files past six hours are removed.
  file_aged("yt-abc.m4a", hours(5) + minutes(59));
  file_aged("yt-old.webm", hours(6) + seconds(1));
  file_aged("yt-older.opus", hours(48));
  // Without the yt- prefix, this file is kept even at 48 hours.
  file_aged("notes.txt", hours(48));  // not one of ours
  // An old directory with the prefix stays, since only files are removed.
  fs::create_directories(folder / "yt-old");
  fs::last_write_time(folder / "yt-old", fs::file_time_type::clock::now() - hours(48));
  clean_youtube_temp();
  EXPECT_TRUE(fs::exists(folder / "yt-abc.m4a"));
  EXPECT_FALSE(fs::exists(folder / "yt-old.webm"));
  EXPECT_FALSE(fs::exists(folder / "yt-older.opus"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(folder / "yt-old"));
}

TEST_F(YouTubeTemp, AResetCleansAndEmptiesTheSearchState) {
  // Seven hours old, past the six-hour limit, so the reset's cleaning removes it.
  file_aged("yt-gone.m4a", std::chrono::hours(7));
  g_youtube_results.push_back(result(L"r"));
  g_youtube_query = L"query";
  g_youtube_next_page_token = L"T";
  reset_youtube_state();
  EXPECT_TRUE(g_youtube_results.empty());
  EXPECT_TRUE(g_youtube_query.empty());
  EXPECT_TRUE(g_youtube_next_page_token.empty());
  EXPECT_FALSE(fs::exists(folder / "yt-gone.m4a"));
}

}  // namespace
