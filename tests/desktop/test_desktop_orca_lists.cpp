// What Orca says as the program changes the list the keyboard is in, in English and
// French: a Delete in the Playlist Manager and in Bookmarks reads the item that takes
// the deleted one's place, as an arrow would, beside the program's own word of it, also
// when one row is left; a move reads the moved entry, and a paste of files copied on the
// desktop the first pasted entry; the dialog, its help line and the list are not read
// again.
#include "orca_program.h"

#include "../support/media_files.h"
#include "core/settings.h"
#include "data/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace desktop_test;

struct ListsLanguage {
  const char* name;
  const char* code;
  const char* playlist_manager;  // the dialog's title
  const char* bookmarks;
  const char* removed;           // what the program says of one entry deleted
  const char* bookmark_removed;
  const char* pasted;            // of two files pasted
};

const ListsLanguage kListsEnglish{"English", "en", "Playlist Manager", "Bookmarks", "1 removed", "Bookmark removed",
                        "2 files pasted"};
const ListsLanguage kListsFrench{"French", "fr", "Gestionnaire de liste de lecture", "Signets", "1 retiré", "Signet supprimé",
                       "2 fichiers collés"};

void PrintTo(const ListsLanguage& l, std::ostream* out) { *out << l.name; }

class OrcaLists : public testing::TestWithParam<ListsLanguage> {
 protected:
  void SetUp() override {
    if (!orca_installed()) GTEST_SKIP() << "orca or speech-dispatcher is not installed";
    root = program_folder("/tmp/sorvelin-ol-XXXXXX");
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n" << offline_services();
    ini.close();
    for (const char* file : {"one.wav", "two.wav", "three.wav"})
      std::ofstream(root / file, std::ios::binary) << test_files::tone_wav(60, 8000, 1);
    // Three bookmarks of the file that plays, listed newest first: 2:05, 1:05, 0:05.
    set_module_path_for_tests((root / "exe" / "sorvelin").wstring());
    ASSERT_TRUE(db_open());
    for (const double at : {5.0, 65.0, 125.0}) db_bookmark_insert((root / "one.wav").wstring(), at);
    ASSERT_EQ(sqlite3_exec(g_db, "UPDATE bookmarks SET created = 1700000000 + id;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    db_close();
    bool skip = false;
    const std::string why = start_orca_and_program(desktop, orca, root, GetParam().code, nullptr, &program, &skip,
                                                   {"one.wav", "two.wav", "three.wav"});
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
  }
  void TearDown() override {
    // A walk keeps Orca's own log of the last case, and the program's.
    if (const char* folder = std::getenv("SORVELIN_ORCA_WALK"); folder && !root.empty()) {
      std::error_code ignored;
      fs::copy_file(root / "orca.debug", fs::path(folder) / "last.debug", fs::copy_options::overwrite_existing, ignored);
      fs::copy_file(root / "program.err", fs::path(folder) / "last.err", fs::copy_options::overwrite_existing, ignored);
    }
    end_program(program);
    if (clipboard_owner > 0) end_group(clipboard_owner, 5);
    orca.stop();
    desktop.stop();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  // Sends `key` and waits until Orca has said something and gone quiet: what it said.
  std::vector<std::string> read_after(const std::string& key) {
    const size_t from = orca.mark();
    desktop.key(key);
    orca.wait_said(from, [](const std::string&) { return true; }, desktop, 10);
    orca.wait_quiet(desktop, 1500, 15);
    std::vector<std::string> lines;
    const std::vector<Utterance> all = orca.said();
    for (size_t i = from; i < all.size(); ++i) lines.push_back(all[i].text);
    return lines;
  }
  static std::string shown(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  \"" + l + "\"\n";
    return out.empty() ? "  (nothing)\n" : out;
  }
  // Opens a dialog with `key`; true once Orca named it (`title`), read its list's item
  // `first` and went quiet.
  // Orca 48 may present the name and cut it short for the key itself.
  bool open(const std::string& key, const std::string& title, const std::string& first) {
    size_t from = 0;
    const int named = key_then_said_or_cut(desktop, orca, key, [&](const std::string& t) { return starts_with_words(t, title); },
                                           &from, 20);
    if (named < -1) return false;
    const bool read = orca.wait_said(named >= 0 ? static_cast<size_t>(named) : from,
                                     [&](const std::string& t) { return starts_with_words(t, first); }, desktop, 10);
    orca.wait_quiet(desktop, 1000, 15);
    return read;
  }
  // How often the program said `text` as a line of its own.
  size_t times_said(const std::string& text) const {
    const std::string log = speech(root), line = "\t" + text + "\n";
    size_t times = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++times;
    return times;
  }
  // `key` is read as one line, the item `next` that the keyboard is on then, and the
  // program says `told` once more. Orca may first give the key as the reason of the new
  // focus in words of its own (`reason`), as it does in any program.
  void key_reads_alone(const std::string& key, const std::string& next, const std::string& told,
                       const std::string& reason = {}) {
    const size_t told_before = times_said(told);
    const double since = time_of_day();
    std::vector<std::string> lines = read_after(key);
    const std::vector<std::string> heard = lines;
    // After a paste Orca 48 presents the reason again at the next focus, and the item again
    // at the list's selection change, which it ranks after the focus. Orca 43 takes the
    // events as they come; only Orca 48's log says "Last event was paste".
    if (!reason.empty() && orca.logged_after(since, "INPUT EVENT MANAGER: Last event was paste")) {
      std::erase_if(lines, [&](const std::string& l) { return same_words(l, reason); });
      if (lines.size() == 2 && lines[0] == lines[1]) lines.pop_back();
    } else if (!reason.empty() && !lines.empty() && same_words(lines[0], reason)) {
      lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 1u) << key << ":\n" << shown(heard);
    EXPECT_TRUE(starts_with_words(lines[0], next)) << key << ":\n" << shown(heard);
    EXPECT_TRUE(desktop.wait_for([&] { return times_said(told) > told_before; }, 20)) << speech(root);
  }
  // A Down is read as one line, the item it lands on; the Delete that follows is read
  // the same way, as the item `next` that takes its place, and the program says `told`.
  void delete_reads_the_next_item_alone(const std::string& next, const std::string& told) {
    const std::vector<std::string> moved = read_after("Down");
    ASSERT_EQ(moved.size(), 1u) << "Down:\n" << shown(moved);
    key_reads_alone("Delete", next, told);
  }
  // `files` of the test's folder copied on the desktop's clipboard by another client,
  // which serves them until the case ends.
  void copy_files(const std::vector<std::string>& files) {
    std::vector<std::string> args = {CLIPBOARD_OWNER_EXE};
    for (const std::string& f : files) args.push_back((root / f).string());
    clipboard_owner = spawn(args, {{"DISPLAY", desktop.display()}, {"QT_QPA_PLATFORM", "xcb"}},
                            root / "clipboard.out", root / "clipboard.err");
    ASSERT_GT(clipboard_owner, 0);
    const bool owned = desktop.wait_for([&] {
      return test_files::read_text(root / "clipboard.out") == "owned\n" || exited(clipboard_owner);
    }, 20);
    ASSERT_TRUE(owned && !exited(clipboard_owner)) << test_files::read_text(root / "clipboard.err");
  }

  Desktop desktop;
  OrcaReader orca;
  fs::path root;
  pid_t program = -1;
  pid_t clipboard_owner = -1;
};

TEST_P(OrcaLists, ADeleteInThePlaylistManagerReadsTheNextEntryAlone) {
  ASSERT_TRUE(open("ctrl+p", GetParam().playlist_manager, "1. one")) << orca.said_since(0);
  ASSERT_NO_FATAL_FAILURE(delete_reads_the_next_item_alone("2. three", GetParam().removed));
  // The entry that was third is now second, and read so.
  const std::vector<std::string> back = read_after("Up");
  ASSERT_EQ(back.size(), 1u) << shown(back);
  EXPECT_TRUE(starts_with_words(back[0], "1. one")) << shown(back);
  const std::vector<std::string> again = read_after("Down");
  ASSERT_EQ(again.size(), 1u) << shown(again);
  EXPECT_TRUE(starts_with_words(again[0], "2. three")) << shown(again);
  // Moved up, the entry is read once at its new place.
  const std::vector<std::string> moved = read_after("alt+Up");
  ASSERT_EQ(moved.size(), 1u) << shown(moved);
  EXPECT_TRUE(starts_with_words(moved[0], "1. three")) << shown(moved);
  // Of two entries one is left, and read so.
  ASSERT_NO_FATAL_FAILURE(key_reads_alone("Delete", "1. one", GetParam().removed));
}

TEST_P(OrcaLists, ADeleteInBookmarksReadsTheNextBookmarkAlone) {
  ASSERT_TRUE(open("ctrl+m", GetParam().bookmarks, "one.wav @ 2:05")) << orca.said_since(0);
  ASSERT_NO_FATAL_FAILURE(delete_reads_the_next_item_alone("one.wav @ 0:05", GetParam().bookmark_removed));
  ASSERT_NO_FATAL_FAILURE(key_reads_alone("Delete", "one.wav @ 2:05", GetParam().bookmark_removed));
}

// The files go in after the entry the keyboard is on, which moves to the first of them.
TEST_P(OrcaLists, APasteInThePlaylistManagerReadsTheFirstPastedEntryAlone) {
  for (const char* file : {"four.wav", "five.wav"})
    std::ofstream(root / file, std::ios::binary) << test_files::tone_wav(60, 8000, 1);
  ASSERT_TRUE(open("ctrl+p", GetParam().playlist_manager, "1. one")) << orca.said_since(0);
  ASSERT_NO_FATAL_FAILURE(copy_files({"four.wav", "five.wav"}));
  // Orca's own words of a focus that a paste moved; its own language, not the program's.
  ASSERT_NO_FATAL_FAILURE(
      key_reads_alone("ctrl+v", "2. four.wav", GetParam().pasted, "Pasted contents from clipboard."));
  for (const char* next : {"3. five.wav", "4. two.wav"}) {
    const std::vector<std::string> down = read_after("Down");
    ASSERT_EQ(down.size(), 1u) << shown(down);
    EXPECT_TRUE(starts_with_words(down[0], next)) << shown(down);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, OrcaLists, testing::Values(kListsEnglish, kListsFrench),
                         [](const testing::TestParamInfo<ListsLanguage>& info) { return std::string(info.param.name); });

}  // namespace
