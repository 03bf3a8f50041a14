// Finding libmpv through the program's own library search: in its lib folder, beside it,
// on the system; without it a video file is refused with the box that says what to do,
// the next entry plays, and the first answer holds for the rest of the run.
#include "play_fixture.h"

#include "playback/libmpv_loader.h"
#include "playback/video_engine.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using play_test::tone_wav;

// The system's library, wherever the dynamic linker finds it.
fs::path system_libmpv() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"})
    for (const char* name : {"libmpv.so.2", "libmpv.so.1"})
      if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
  return {};
}

struct SearchCase {
  const char* name;
  const char* placed_as;  // where a copy of libmpv is put, under the program's folder; null: nowhere
  bool system;            // the system's folders are searched too
  bool available;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class LibmpvSearchTest : public play_test::PlayEntryTest, public testing::WithParamInterface<SearchCase> {
 protected:
  void SetUp() override {
    PlayEntryTest::SetUp();
    // The program's folder is the test's own: its lib folder first, then itself.
    program = fs::path(root_utf8) / "program";
    fs::create_directories(program / "lib");
    SetDllDirectoryW((program / "lib").wstring().c_str());
    const SearchCase& c = GetParam();
    if (c.placed_as) {
      ASSERT_FALSE(system_libmpv().empty());
      fs::create_symlink(system_libmpv(), program / c.placed_as);
    }
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_USER_DIRS |
                             (c.system ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_LIBRARY_SEARCH_USER_DIRS));
  }
  fs::path program;
};

TEST_P(LibmpvSearchTest, TheLibraryIsFoundWhereTheProgramLooks) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(g_libmpv_state, -1);
  EXPECT_EQ(is_video_file(at(L"film.MKV")), c.available);
  EXPECT_EQ(g_libmpv_state, c.available ? 1 : 0);
  EXPECT_FALSE(is_video_file(at(L"song.mp3")));
  if (!c.available) {
    // A library put in place now is not looked for again.
    fs::create_symlink(system_libmpv(), program / "lib" / "libmpv.so.2");
    EXPECT_FALSE(video_engine_available());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LibmpvSearchTest,
    testing::Values(SearchCase{"NowhereWithoutTheSystem", nullptr, false, false},
                    SearchCase{"InTheLibFolder", "lib/libmpv.so.2", false, true},
                    SearchCase{"InTheLibFolderByItsOlderName", "lib/libmpv.so.1", false, true},
                    SearchCase{"OnTheSystem", nullptr, true, true}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

using NoLibmpvTest = play_test::PlayEntryTest;

TEST_F(NoLibmpvTest, AVideoFileIsRefusedWithTheBoxAndTheNextEntryPlays) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  g_playlist = {write(L"film.mkv", "not looked at"), write(L"after.wav", tone_wav(1))};
  play_index(0, true);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const auto& box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.text,
            L"Cannot play video file:\nfilm.mkv\n\nSorvelin needs libmpv to play video files.\n\n"
            L"Download libmpv (libmpv-2.dll) from:\nhttps://mpv.io/installation/\n\n"
            L"Then place libmpv-2.dll (or mpv-2.dll) in the lib folder of Sorvelin.");
  EXPECT_EQ(box.caption, L"Sorvelin");
  EXPECT_EQ(box.type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(g_current_index, 1);
  EXPECT_EQ(g_engine_mode, ENGINE_AUDIO);
  EXPECT_NE(g_output_stream, 0u);
  EXPECT_FALSE(video_active());
}

}  // namespace
