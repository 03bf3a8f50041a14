// Play-list files, folder scans and the files next to a chosen one, on real files.
#include "playback/playlist_files.h"

#include "playback_test_support.h"

#include <sys/stat.h>

#include <vector>

namespace {

using Entries = std::vector<std::wstring>;

class PlaylistFilesTest : public playback_test::TempFolderTest {};

// Scanning and play-list reading are checked separately: MP3 or FLAC in any case is scanned, M3U,
// M3U8 and PLS names are read as lists, and MP4 is neither.
TEST(PlaylistNames, ExtensionsDecideWhatIsListedAndHowItIsRead) {
  const struct {
    const wchar_t* path;
    bool scanned;
    bool playlist;
  } cases[] = {
      {L"/m/a.MP3", true, false},          {L"/m/a.flac", true, false},
      {L"/m/a.mp4", false, false},         {L"/m/list.M3U8", false, true},
      {L"/m/list.pls", false, true},       {L"/m/list.m3u", false, true},
      {L"/m/album.mp3/track", false, false},  // the last dot of the whole path counts
      {L"/m/noextension", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_scan_extension(extension_of(c.path)), c.scanned) << c.path;
    EXPECT_EQ(is_playlist_file(c.path), c.playlist) << c.path;
  }
}

// The UTF-8 mark and the # lines are dropped, and blank lines and outer spaces are trimmed. A
// relative entry resolves beside the list with forward slashes. Absolute paths, URLs and
// drive-letter paths stay as written, and a folder name expands to the audio files in it.
TEST_F(PlaylistFilesTest, M3uEntriesResolveInOrderWhateverTheirEncoding) {
  write(L"lists/folder/inside.ogg");
  const std::wstring absolute = write(L"elsewhere/x.flac");
  // Each line is decoded on its own, so the Windows-1252 line and the UTF-8 line both end up with
  // é.
  const std::string text =
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#EXTINF:215,Artist - Title\r\n"
      "  sub\\b.mp3 \t\r\n"
      "\r\n" +
      win32::wstring_to_utf8(absolute) +
      "\n"
      "HTTP://radio.example/stream\n"
      "D:\\Music\\c.mp3\n"
      "folder\n"
      "caf\xE9.mp3\n"            // Windows-1252
      "\xC3\xA9t\xC3\xA9.wav\n";  // UTF-8
  const std::wstring list = write(L"lists/mix.m3u", text);
  const std::wstring base = at(L"lists/");
  EXPECT_EQ(load_playlist_file(list),
            (Entries{base + L"sub/b.mp3", absolute, L"HTTP://radio.example/stream", L"D:\\Music\\c.mp3",
                     base + L"folder/inside.ogg", base + L"caf\u00E9.mp3", base + L"\u00E9t\u00E9.wav"}));
}

// Reading runs File1, File2 and on until a number is absent, so File4 is lost although
// NumberOfEntries is 4; Title and Version lines add no entries.
TEST_F(PlaylistFilesTest, PlsStopsAtTheFirstMissingNumber) {
  const std::wstring list = write(L"radio.PLS",
                                  "[playlist]\nNumberOfEntries=4\nFile1=one.mp3\nTitle1=One\n"
                                  "File2=https://stream.example/live\nFile4=four.mp3\nVersion=2\n");
  EXPECT_EQ(load_playlist_file(list), (Entries{at(L"one.mp3"), L"https://stream.example/live"}));
}

TEST_F(PlaylistFilesTest, PlsLinesInWindows1252AreReadInThatCodePage) {
  // Byte 96 is an en dash in Windows-1252, so the first line gives U+2013, while the second line
  // is read as UTF-8.
  const std::wstring list = write(L"old.pls", "[playlist]\nFile1=caf\xE9 \x96 live.mp3\nFile2=\xC3\xA9t\xC3\xA9.wav\n");
  EXPECT_EQ(load_playlist_file(list), (Entries{at(L"caf\u00E9 \u2013 live.mp3"), at(L"\u00E9t\u00E9.wav")}));
}

// A missing file and a name without a play-list extension both give an empty list rather than an
// error.
TEST_F(PlaylistFilesTest, UnreadableOrNamelessPlaylistsGiveNothing) {
  EXPECT_TRUE(load_playlist_file(at(L"missing.m3u")).empty());
  EXPECT_TRUE(load_playlist_file(write(L"noextension", "a.mp3\n")).empty());
}

// A FIFO is not read (its open would wait for a writer for ever); one named in a list
// is an entry like any other file, refused when it is played.
TEST_F(PlaylistFilesTest, FifosAreNeverReadAsPlayListsAndStayEntriesInThem) {
  for (const wchar_t* name : {L"fifo.m3u", L"fifo.m3u8", L"fifo.pls", L"song.mp3"})
    ASSERT_EQ(mkfifo(win32::wstring_to_utf8(at(name)).c_str(), 0600), 0);
  EXPECT_TRUE(load_playlist_file(at(L"fifo.m3u")).empty());
  EXPECT_TRUE(load_playlist_file(at(L"fifo.m3u8")).empty());
  EXPECT_TRUE(load_playlist_file(at(L"fifo.pls")).empty());
  EXPECT_EQ(load_playlist_file(write(L"list.m3u", "song.mp3\n")), (Entries{at(L"song.mp3")}));
  EXPECT_EQ(load_playlist_file(write(L"list.pls", "[playlist]\nFile1=song.mp3\n")), (Entries{at(L"song.mp3")}));
}

// Only scan extensions are gathered, so cover.jpg is left out. The real subfolder is entered, but
// the linked folder and the linked file are both passed over.
TEST_F(PlaylistFilesTest, FolderScanSkipsLinksAndOtherFilesAndStopsDeep) {
  write(L"music/a.mp3");
  write(L"music/cover.jpg");
  write(L"music/disc/b.opus");
  write(L"outside/linked.mp3");
  std::filesystem::create_directory_symlink(root_utf8 + "/outside", root_utf8 + "/music/link");
  std::filesystem::create_symlink(root_utf8 + "/outside/linked.mp3", root_utf8 + "/music/z.mp3");
  Entries found;
  scan_folder_recursive(at(L"music"), found, 0);
  EXPECT_EQ(found, (Entries{at(L"music/a.mp3"), at(L"music/disc/b.opus")}));

  // Folder k of a chain is scanned at depth k; past 32 nothing is looked at.
  std::wstring folder = L"deep";
  // Levels 0 to 40 each hold one file named after its depth. Finding f32 but not f33 makes 32 the
  // deepest level scanned.
  for (int level = 0; level <= 40; ++level) {
    write(folder + L"/f" + std::to_wstring(level) + L".mp3");
    folder += L"/d";
  }
  found.clear();
  scan_folder_recursive(at(L"deep"), found, 0);
  auto has = [&](const std::wstring& name) {
    for (const std::wstring& f : found)
      if (f.size() > name.size() && f.compare(f.size() - name.size(), name.size(), name) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has(L"/f32.mp3"));
  EXPECT_FALSE(has(L"/f33.mp3"));
}

// Only the chosen file's own folder is listed, not sub, and only its audio files. The index
// matches the chosen name whatever the case of its extension. A folder that does not exist, or no
// folder at all, gives just the chosen path.
TEST_F(PlaylistFilesTest, FolderOfAChosenFileGivesItsAudioFilesAndItsPlace) {
  write(L"album/01.mp3");
  write(L"album/02.flac");
  write(L"album/clip.mp4");
  write(L"album/sub/inner.mp3");
  const Entries audio{at(L"album/01.mp3"), at(L"album/02.flac")};
  const struct {
    std::wstring chosen;
    Entries list;
    int index;
  } cases[] = {
      {at(L"album/02.FLAC"), audio, 1},
      {at(L"album/clip.mp4"), audio, 0},  // not itself listed: the first plays
      {at(L"nowhere/x.mp3"), {at(L"nowhere/x.mp3")}, 0},
      {L"bare.mp3", {L"bare.mp3"}, 0},
  };
  for (const auto& c : cases) {
    // The stale seed shows that each call replaces the list rather than adding to it.
    Entries out{L"stale"};
    EXPECT_EQ(list_folder_for_file(c.chosen, out), c.index);
    EXPECT_EQ(out, c.list);
  }
}

}  // namespace
