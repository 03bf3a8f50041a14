// Import and export of the favourites through the Favorites page's buttons and the
// file dialogs: the exact bytes written, the playlists read back, and exports that
// fail without leaving a file behind or claiming success.
#include "radio_dialog_fixture.h"

#include "../support/full_disk.h"
#include "../support/media_files.h"

namespace {

using radio_dialog_test::Lines;
using radio_dialog_test::RadioDialogTest;
using radio_dialog_test::Said;

// The file dialogs are answered by the test: each helper queues a path and then clicks the button
// that opens the dialog, so the path must be queued first.
class RadioFilesTest : public RadioDialogTest {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = root / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void export_to(HWND d, const std::filesystem::path& path) {
    win32_test::answer_next_file_dialog({path.wstring()});
    click(d, IDC_RADIO_EXPORT);
  }
  void import_from(HWND d, const std::filesystem::path& path) {
    win32_test::answer_next_file_dialog({path.wstring()});
    click(d, IDC_RADIO_IMPORT);
  }
  // Files in the folder whose names start with `stem`.
  std::vector<std::string> files_named(const std::string& stem) {
    // rfind(stem, 0) == 0 is a prefix test on the file name; for example, "out" matches out.m3u
    // and out.m3u.part.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
      if (entry.path().filename().string().rfind(stem, 0) == 0) names.push_back(entry.path().filename().string());
    // The names are sorted so that comparisons with expected vectors do not depend on the order
    // the directory lists them in.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RadioFilesTest, AnExportIsExactAndReadsBackIntoTheSameStations) {
  db_radio_favorite_insert(L"A", L"http://a");
  db_radio_favorite_insert(L"B", L"http://b");
  const std::filesystem::path file = root / "out.m3u";
  in_radio_dialog([&](HWND d) {
    export_to(d, root / "out");  // the default extension is added
    EXPECT_EQ(said(), Said{"Exported 2 stations"});
    ASSERT_FALSE(win32_test::file_dialogs().empty());
    const win32_test::FileDialogRecord& asked = win32_test::file_dialogs().back();
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.owner, d);
    // The mask keeps only these two bits, so both must be set, whatever other flags are present.
    EXPECT_EQ(asked.flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST), DWORD(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));
    // Each station takes two lines, an EXTINF line with duration -1 and its name followed by its
    // URL, and every line ends with CRLF.
    EXPECT_EQ(test_files::read_text(file),
              "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n#EXTINF:-1,B\r\nhttp://b\r\n");
    // Only out.m3u starts with "out", so no temporary file is left beside it.
    EXPECT_EQ(files_named("out"), std::vector<std::string>{"out.m3u"});

    // An import adds to the existing favourites without merging duplicates, so each station ends
    // up listed twice.
    import_from(d, file);
    EXPECT_EQ(said(), Said{"Imported 2 stations"});
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), (Lines{L"A", L"A", L"B", L"B"}));
  });
  EXPECT_EQ(stored(), (std::vector<std::string>{"A = http://a", "A = http://a", "B = http://b", "B = http://b"}));
}

// Links planted at the temporary names are passed over, never written through.
TEST_F(RadioFilesTest, AnExportNeverWritesThroughALinkAtItsTemporaryName) {
  db_radio_favorite_insert(L"A", L"http://a");
  const std::filesystem::path victim = write("victim", "precious");
  // One link points at a file that must not change, and the next temporary name points at a file
  // that does not exist yet. The export must use neither of them and must leave both links in
  // place.
  std::filesystem::create_symlink(victim, root / "out.m3u.part");
  std::filesystem::create_symlink(root / "made-by-link", root / "out.m3u.1.part");
  in_radio_dialog([&](HWND d) {
    export_to(d, root / "out.m3u");
    EXPECT_EQ(said(), Said{"Exported 1 stations"});
  });
  EXPECT_EQ(test_files::read_text(root / "out.m3u"), "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n");
  EXPECT_EQ(test_files::read_text(victim), "precious");
  EXPECT_FALSE(std::filesystem::exists(root / "made-by-link"));
  EXPECT_FALSE(std::filesystem::is_symlink(root / "out.m3u"));
  // Both links are still there, and the result is a regular file, not a link.
  EXPECT_EQ(files_named("out"), (std::vector<std::string>{"out.m3u", "out.m3u.1.part", "out.m3u.part"}));
}

TEST_F(RadioFilesTest, ANameCannotBreakItsLine) {
  // The name contains CR LF and a lone LF, and these line breaks would otherwise start lines of
  // their own in the file.
  db_radio_favorite_insert(L"Evil\r\n#EXTINF:-1,Injected\nhttp://injected", L"http://ok");
  db_radio_favorite_insert(L"Caf\u00e9", L"http://caf\u00e9");
  const std::filesystem::path file = root / "names.m3u";
  in_radio_dialog([&](HWND d) {
    export_to(d, file);
    // Each CR and each LF in a name is replaced by a space: "\r\n" becomes two spaces after Evil,
    // and "\n" becomes one space before http. The whole name stays on its single EXTINF line.
    EXPECT_EQ(test_files::read_text(file),
              "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Caf\xc3\xa9\r\nhttp://caf\xc3\xa9\r\n"
              "#EXTINF:-1,Evil  #EXTINF:-1,Injected http://injected\r\nhttp://ok\r\n");
    // The favourites are cleared, so only what the import reads ends up stored.
    forget_favorites();
    import_from(d, file);
    // The announcements are not read in between, so both collect in order.
    EXPECT_EQ(said(), (Said{"Exported 2 stations", "Imported 2 stations"}));
  });
  EXPECT_EQ(stored(), (std::vector<std::string>{"Caf\xc3\xa9 = http://caf\xc3\xa9",
                                                "Evil  #EXTINF:-1,Injected http://injected = http://ok"}));
}

TEST_F(RadioFilesTest, PlaylistsOfEveryKindAreRead) {
  // A local path is skipped together with its EXTINF title, so the next URL is named after itself.
  // Tag case and leading spaces do not matter, titles are trimmed, and an EXTINF line without a
  // comma gives no title. PLS entries pair File and Title by number, with section and key case
  // ignored. With no File1, nothing is imported. A file without an extension is still read as M3U.
  // Bytes that are not valid UTF-8 are stored re-encoded as UTF-8, and an rtsp URL is not
  // imported.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> stored;
  } cases[] = {
      {"local.m3u", "#EXTM3U\n#EXTINF:-1,Lost title\n/music/local.mp3\nhttp://after.example/\n",
       {"http://after.example/ = http://after.example/"}},
      {"titles.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n  #extinf:0,\t Spaced  \r\nHTTPS://Up.Example/x\r\n#EXTINF:5\r\nhttp://b/\r\n",
       {"http://b/ = http://b/", "Spaced = HTTPS://Up.Example/x"}},
      {"two.pls", "[playlist]\nFile1=/music/x.mp3\nTitle1=Local\nFile2=http://two.example/\nTitle2=Two\n",
       {"Two = http://two.example/"}},
      {"untitled.PLS", "[Playlist]\nFILE1=https://one.example/\n", {"https://one.example/ = https://one.example/"}},
      {"nofile1.pls", "[playlist]\nFile2=http://two.example/\nTitle2=Two\n", {}},
      {"noextension", "#EXTINF:-1,Plain\nhttp://plain.example/\n", {"Plain = http://plain.example/"}},
      {"latin.m3u", "#EXTINF:-1,Caf\xe9 Cr\xe8me\nhttp://cafe.example/\n",
       {"Caf\xc3\xa9 Cr\xc3\xa8me = http://cafe.example/"}},
      {"nothing.m3u", "#EXTM3U\nrtsp://cam.example/\n", {}},
  };
  in_radio_dialog([&](HWND d) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Clears the favourites before each case, so stored() holds only what that file gave.
      forget_favorites();
      import_from(d, write(c.name, c.bytes));
      std::vector<std::string> got = stored();
      EXPECT_EQ(got, c.stored);
      if (c.stored.empty()) {
        EXPECT_EQ(said(), Said{"No stations found to import"});
      } else {
        EXPECT_EQ(said(), Said{"Imported " + std::to_string(c.stored.size()) + " stations"});
        EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES).size(), c.stored.size());
      }
    }
    // A cancelled dialog imports nothing and says nothing.
    win32_test::answer_next_file_dialog({});
    click(d, IDC_RADIO_IMPORT);
    EXPECT_EQ(said(), Said{});
  });
}

TEST_F(RadioFilesTest, AFailedExportReportsAnErrorAndLeavesNoFile) {
  in_radio_dialog([&](HWND d) {
    // With nothing to export there is no dialog.
    const size_t dialogs = win32_test::file_dialogs().size();
    click(d, IDC_RADIO_EXPORT);
    EXPECT_EQ(said(), Said{"No favorites to export"});
    EXPECT_EQ(win32_test::file_dialogs().size(), dialogs);
  });
  const std::filesystem::path kept = write("kept.m3u", "what was there before\n");
  // Forty stations give the export enough text to run into the limit set below.
  for (int i = 0; i < 40; ++i) db_radio_favorite_insert(L"Station " + std::to_wstring(i), L"http://radio.example/");
  in_radio_dialog([&](HWND d) {
    // A folder that takes no files, for anyone.
    win32_test::clear_message_boxes();
    // Exactly one error box, with the error icon, and nothing is announced.
    export_to(d, "/proc/sorvelin-favorites.m3u");
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    EXPECT_EQ(win32_test::message_boxes()[0].text, L"Failed to write file");
    EXPECT_EQ(win32_test::message_boxes()[0].type & 0xF0u, UINT(MB_ICONERROR));
    EXPECT_EQ(said(), Said{});

    // The disk fills up part way: the file that was there stays as it was.
    win32_test::clear_message_boxes();
    // kept.m3u already exists, so the export asks before replacing it. That answer is queued along
    // with the file path before the click.
    win32_test::answer_next_message_box(IDYES);  // replace it
    win32_test::answer_next_file_dialog({kept.wstring()});
    {
      // The limit applies only inside this block. The click is sent while the limit is in force,
      // and the assert makes sure the limit really took effect.
      const test_fs::FullDisk full(100);
      ASSERT_TRUE(full.in_force());
      SendMessageW(item(d, IDC_RADIO_EXPORT), BM_CLICK, 0, 0);
    }
    win32_test::pump();
    // The box at index 0 came from the earlier export into /proc, so this failure is the second
    // box.
    ASSERT_EQ(win32_test::message_boxes().size(), 2u);
    EXPECT_EQ(win32_test::message_boxes()[1].text, L"Failed to write file");
    EXPECT_EQ(said(), Said{});
    EXPECT_EQ(test_files::read_text(kept), "what was there before\n");
    // The old contents are intact, and no temporary file starting with "kept" is left behind.
    EXPECT_EQ(files_named("kept"), std::vector<std::string>{"kept.m3u"});
  });
}

}  // namespace
