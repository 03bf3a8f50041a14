// Episode file names and list lines: what a title and an audio URL become on disk, and
// how an episode reads in the Podcasts dialog's list.
#include "podcasts/episode_files.h"
#include "podcasts/episode_line.h"

#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// UTF-8 of a wide string, so a failing case prints readably.
std::string narrow(const std::wstring& text) { return win32::wstring_to_utf8(text); }

TEST(EpisodeFileNames, TitlesBecomeOneNameComponent) {
  const struct {
    const wchar_t* title;
    const wchar_t* name;
  } cases[] = {
      {L"Show: Part 1?", L"Show_ Part 1_"},
      {L"Show: Part 1?...", L"Show_ Part 1_"},
      {L"a/b\\c|d*e\"f<g>h", L"a_b_c_d_e_f_g_h"},
      {L"Trailing blanks and dots . . ", L"Trailing blanks and dots"},
      {L"Caf\u00e9 \u65e5\u672c", L"Caf\u00e9 \u65e5\u672c"},
      {L". . .", L""},
      {L".hidden", L"hidden"},
      {L"..", L""},
      {L" . .profile", L"profile"},
      // Titles of pretty-printed feeds span lines; control characters never reach a name.
      {L"Episode\n    42", L"Episode 42"},
      {L"\n\t\tEpisode 42\r\n\t", L"Episode 42"},
      {L"A\tB\x01" L"C\x7F" L"D\x85" L"E\u2028F", L"A B C D E F"},
      {L"Two  blanks\t\t and tabs", L"Two blanks and tabs"},
      {L"\x1b[31mred", L"[31mred"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.title), c.name) << narrow(c.title);
}

TEST(EpisodeFileNames, ExtensionsAreShortLettersAndDigitsOrMp3) {
  // The extension comes from the last path segment with query and fragment cut off; it keeps its
  // case and may hold up to five ASCII letters or digits (".mpeg4" passes, ".mpeg4a" does not);
  // anything else, a URL without a path or a bare "ep.ogg" included, gives ".mp3".
  const struct {
    const wchar_t* url;
    const wchar_t* extension;
  } cases[] = {
      {L"https://cdn.example/ep.m4a?x=1", L".m4a"},
      {L"https://cdn.example/ep.MP3", L".MP3"},
      {L"https://cdn.example/ep.opus#t=30", L".opus"},
      {L"https://cdn.example/download", L".mp3"},
      {L"https://cdn.example/a.b/c", L".mp3"},
      {L"https://cdn.example/get?id=5#x", L".mp3"},
      {L"https://cdn.example/get#x.y", L".mp3"},
      {L"https://cdn.example/ep.mpeg4", L".mpeg4"},
      {L"https://cdn.example/ep.mpeg4a", L".mp3"},
      {L"https://cdn.example/ep.toolong", L".mp3"},
      {L"https://cdn.example/ep.m-4", L".mp3"},
      {L"https://cdn.example/ep.", L".mp3"},
      {L"https://cdn.example/ep.\u00e9", L".mp3"},
      {L"https://cdn.example.com", L".mp3"},
      {L"ep.ogg", L".mp3"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_extension(c.url), c.extension) << narrow(c.url);
}

// Linux takes 255 bytes in one name: a long title is cut so that its numbered name and
// its temporary name still fit, and never in the middle of a character.
TEST(EpisodeFileNames, LongTitlesAreCutToFitOneName) {
  const struct {
    const char* name;
    std::wstring title;
  } cases[] = {
      {"ASCII", std::wstring(400, L'a')},
      {"two-byte letters", std::wstring(300, L'\u00e9')},
      {"three-byte letters", std::wstring(300, L'\u65e5')},
      {"four-byte letters", std::wstring(300, L'\U0001F3B5')},
      {"a cut that ends in dots", std::wstring(220, L'a') + std::wstring(100, L'.') + L"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // None of these titles changes when sanitized, so the cut result must be a start of the title
    // itself.
    const std::wstring base = fit_file_name(sanitize_file_name(c.title), L".mp3");
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(c.title.compare(0, base.size(), base), 0) << "a start of the title";
    EXPECT_NE(base.back(), L'.');
    // The longest name it may need: numbered, and its temporary name numbered too.
    const std::wstring longest = base + L" (9999999999).mp3.99.part";
    // Counted in UTF-8 bytes: the suffix above is 25 bytes, so the base may take at most 230.
    EXPECT_LE(narrow(longest).size(), 255u);
    // At least 200 bytes, so every case lands between 200 and 230.
    EXPECT_GE(narrow(base).size(), 200u) << "no shorter than it must be";
  }
  // A name that already fits comes back unchanged.
  EXPECT_EQ(fit_file_name(L"Short", L".mp3"), L"Short");
}

class EpisodePlans : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder made by mkdtemp under TMPDIR, or /tmp when that is unset or empty, so each
    // plan sees only the files its test writes.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-episodes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  // Destination paths relative to the folder, in request order.
  std::vector<std::string> names(const DownloadPlan& plan) const {
    std::vector<std::string> out;
    for (const DownloadRequest& r : plan.requests) out.push_back(fs::path(r.dest_path).lexically_relative(folder).string());
    return out;
  }

  fs::path folder;
};

TEST_F(EpisodePlans, SameTitlesAreNumberedAndExistingFilesSkipped) {
  std::ofstream(folder / "Kept.mp3") << "already here";
  const std::vector<PodcastEpisode> episodes = {
      {L"Title", L"", L"https://cdn.example/1.m4a", L""},
      {L"Title", L"", L"https://cdn.example/2.m4a?sig=1", L""},
      {L"Title", L"", L"https://cdn.example/3", L""},
      {L"Title", L"", L"https://cdn.example/4.m4a", L""},
      {L"Kept", L"", L"https://cdn.example/kept", L""},
      {L"Show: Part 1?...", L"", L"https://cdn.example/get?id=5#x", L""},
      {L"...", L"", L"https://cdn.example/dots.ogg", L""},
      {L"\n      Episode\n      42\n    ", L"", L"https://cdn.example/42.mp3", L""},
  };
  std::vector<const PodcastEpisode*> chosen;
  for (const PodcastEpisode& e : episodes) chosen.push_back(&e);
  // Numbering goes by full name: the third "Title" has no extension and becomes Title.mp3
  // unnumbered, the fourth is the third .m4a, "Title (3)"; "Kept" matches a file on disk and is
  // skipped, and "..." sanitizes to nothing and becomes "episode".
  const DownloadPlan plan = plan_episode_downloads(folder.wstring(), L"", chosen);
  EXPECT_EQ(names(plan), (std::vector<std::string>{"Title.m4a", "Title (2).m4a", "Title.mp3", "Title (3).m4a",
                                                   "Show_ Part 1_.mp3", "episode.ogg", "Episode 42.mp3"}));
  EXPECT_EQ(plan.skipped, 1);
  ASSERT_EQ(plan.requests.size(), 7u);
  // A request keeps its URL with the query, though the file name drops it.
  EXPECT_EQ(plan.requests[1].url, L"https://cdn.example/2.m4a?sig=1");
}

TEST_F(EpisodePlans, AFeedFolderIsMadeFromTheFeedsName) {
  const PodcastEpisode episode{L"One", L"", L"https://cdn.example/1.mp3", L""};
  const struct {
    const char* name;
    std::wstring folder_text;  // with or without its separator
    const wchar_t* feed;
    const char* path;
  } cases[] = {
      {"no feed folder", folder.wstring(), L"", "One.mp3"},
      {"a separator already there", folder.wstring() + L"/", L"", "One.mp3"},
      {"the feed's own folder", folder.wstring(), L"Talk: Show?", "Talk_ Show_/One.mp3"},
      {"a name of dots only", folder.wstring(), L"..", "One.mp3"},
      {"a name over lines", folder.wstring(), L"\n    Talk\n\tShow\n  ", "Talk Show/One.mp3"},
      {"a name that would hide the folder", folder.wstring(), L".config", "config/One.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty feed name, or one that sanitizes to nothing, puts the file straight in the folder;
    // any other name becomes one sanitized folder below it.
    const DownloadPlan plan = plan_episode_downloads(c.folder_text, c.feed, {&episode});
    EXPECT_EQ(names(plan), std::vector<std::string>{c.path});
    // The plan creates the feed folder on disk, so every destination's parent exists.
    EXPECT_TRUE(fs::is_directory(fs::path(plan.requests.at(0).dest_path).parent_path()));
  }
}

TEST(EpisodeLines, TitleDayAndTheStartOfTheDescription) {
  // 200 characters are over the 150 limit: the line keeps 147 of them and adds "...", while
  // exactly 150 stay whole.
  const std::wstring long_text(200, L'x');
  const struct {
    const char* name;
    PodcastEpisode episode;
    std::wstring line;
  } cases[] = {
      {"an RFC 822 date and a long description",
       {L"Ep", long_text, L"u", L"Tue, 05 Mar 2024 10:00:00 GMT"},
       L"Ep (05 Mar 2024) - " + std::wstring(147, L'x') + L"..."},
      {"a date without a comma", {L"Ep", L"", L"u", L"2024-03-05"}, L"Ep"},
      {"twelve characters after the comma", {L"Ep", L"", L"u", L"Tue, 05 Mar 202"}, L"Ep"},
      {"thirteen characters after the comma", {L"Ep", L"", L"u", L"Tue, 05 Mar 2024"}, L"Ep (05 Mar 2024)"},
      {"exactly 150 characters stay whole", {L"Ep", std::wstring(150, L'y'), L"u", L""},
       L"Ep - " + std::wstring(150, L'y')},
      {"tags, references and leading white space",
       {L"Ep", L" \r\n\t<p>Tom &amp;amp; <b>Jerry</b>&nbsp;&quot;live&quot; &lt;3</p>\n", L"u", L""},
       L"Ep - Tom & Jerry \"live\" <3\n"},
      {"an open tag never closed stays", {L"Ep", L"a <b c", L"u", L""}, L"Ep - a <b c"},
      {"a description of markup only", {L"Ep", L"<p></p>", L"u", L""}, L"Ep"},
      {"references a reference makes, in the order they are read",
       {L"Ep", L"&amp;lt;b&amp;gt; &amp;nbsp; &&amp; &amp;quot;", L"u", L""}, L"Ep - <b> &nbsp; && \""},
      {"a tag, then an open one", {L"Ep", L"a<i>b<c>d<e", L"u", L""}, L"Ep - abd<e"},
      {"a reference cut short at the end", {L"Ep", L"x &amp", L"u", L""}, L"Ep - x &amp"},
      {"white space only after the tags", {L"Ep", L"<p> \n</p>", L"u", L""}, L"Ep"},
  };
  // Tags between < and > are dropped, an unclosed < and a reference without its semicolon stay as
  // text, leading white space is trimmed, and an empty description adds no " - " part.
  for (const auto& c : cases) EXPECT_EQ(episode_list_line(c.episode), c.line) << c.name;
}

}  // namespace
