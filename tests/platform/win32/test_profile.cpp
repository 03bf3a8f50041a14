// INI files through the profile calls, on files each test writes for itself.
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Profile : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "sorvelin-ini-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
    path_ = folder_ + "/settings.ini";
    file_ = win32::utf8_to_wstring(path_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write_file(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string read_file() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::wstring get(LPCWSTR section, LPCWSTR key, LPCWSTR fallback = L"") const {
    wchar_t buffer[1024];
    const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, 1024, file_.c_str());
    return std::wstring(buffer, n);
  }
  bool put(LPCWSTR section, LPCWSTR key, LPCWSTR value) const {
    return WritePrivateProfileStringW(section, key, value, file_.c_str()) != FALSE;
  }

  std::string folder_, path_;
  std::wstring file_;
};

const char kSample[] =
    "; settings of the player\n"
    "[General]\n"
    "  Volume = 75  \n"
    "Name=\"  quoted  \"\n"
    "Single='single'\n"
    "Mismatch=\"abc'\n"
    "Empty=\n"
    "Hex=0x1F\n"
    "Neg=-12\n"
    "Plus=+7\n"
    "Mixed=12abc\n"
    "Text=abc\n"
    "Dup=first\n"
    "Dup=second\n"
    "a line without equals\n"
    "[other]\n"
    "Volume=5\n"
    "Extra=1\n"
    "[\xC3\x84rger]\n"
    "\xC3\x96lfarbe=gr\xC3\xBCn\n";

TEST_F(Profile, ReadsValuesTheWindowsWay) {
  write_file(kSample);
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"General", L"Volume", L"d", L"75"},       // blanks around key and value trimmed
      {L"GENERAL", L"vOLUME", L"d", L"75"},       // names without regard to case
      {L"General", L"Name", L"", L"  quoted  "},  // one pair of quotes removed
      {L"General", L"Single", L"", L"single"},
      {L"General", L"Mismatch", L"", L"\"abc'"},
      {L"General", L"Empty", L"d", L""},          // present but empty: not the default
      {L"General", L"Missing", L"def  ", L"def"},  // the default, trailing blanks cut
      {L"General", L"Dup", L"", L"first"},
      {L"Nope", L"Volume", L"d", L"d"},
      {L"other", L"volume", L"", L"5"},
      {L"\u00E4RGER", L"\u00F6LFARBE", L"", L"gr\u00FCn"},
      {L"General", L"Missing", nullptr, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get(c.section, c.key, c.fallback), c.expected)
        << win32::wstring_to_utf8(c.section) << "/" << win32::wstring_to_utf8(c.key);
}

TEST_F(Profile, ReadsNumbers) {
  write_file(kSample);
  struct Case {
    const wchar_t* key;
    UINT expected;
  };
  const Case cases[] = {
      {L"Volume", 75}, {L"Hex", 31},   {L"Neg", UINT(-12)}, {L"Plus", 7},
      {L"Mixed", 12},  {L"Text", 0},   {L"Empty", 42},      {L"Missing", 42},
      {L"Name", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(L"General", c.key, 42, file_.c_str()), c.expected)
        << win32::wstring_to_utf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntW(L"General", L"Volume", -1,
                                  (file_ + L".missing").c_str()),
            UINT(-1));
}

TEST_F(Profile, MissingFileGivesTheDefault) {
  wchar_t buffer[16];
  EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"fallback", buffer, 16, file_.c_str()), 8u);
  EXPECT_EQ(std::wstring(buffer), L"fallback");
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(Profile, BuffersAreCutAsOnWindows) {
  write_file(kSample);
  wchar_t buffer[32];
  // A value that does not fit: size-1 characters and a NUL.
  EXPECT_EQ(GetPrivateProfileStringW(L"General", L"Single", L"", buffer, 4, file_.c_str()), 3u);
  EXPECT_EQ(std::wstring(buffer), L"sin");
  EXPECT_EQ(GetPrivateProfileStringW(L"General", L"Volume", L"", buffer, 3, file_.c_str()), 2u);
  EXPECT_EQ(std::wstring(buffer), L"75");
  EXPECT_EQ(GetPrivateProfileStringW(L"General", L"Volume", L"", buffer, 2, file_.c_str()), 1u);
  EXPECT_EQ(std::wstring(buffer), L"7");

  // A null key lists the keys, each ended by a NUL, the list by another.
  EXPECT_EQ(GetPrivateProfileStringW(L"other", nullptr, L"", buffer, 32, file_.c_str()), 13u);
  EXPECT_EQ(std::wstring(buffer, 14), std::wstring(L"Volume\0Extra\0\0", 14));
  EXPECT_EQ(GetPrivateProfileStringW(L"other", nullptr, L"", buffer, 8, file_.c_str()), 6u);
  EXPECT_EQ(std::wstring(buffer, 8), std::wstring(L"Volume\0\0", 8));
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 32, file_.c_str()), 20u);
  EXPECT_EQ(std::wstring(buffer, 21), std::wstring(L"General\0other\0\u00C4rger\0\0", 21));
  EXPECT_EQ(GetPrivateProfileSectionW(L"other", buffer, 32, file_.c_str()), 17u);
  EXPECT_EQ(std::wstring(buffer, 18), std::wstring(L"Volume=5\0Extra=1\0\0", 18));
}

TEST_F(Profile, WritesChangeOnlyWhatTheyMean) {
  write_file(
      "; settings\n"
      "[A]\n"
      "a=1\n"
      "junk line \xFF\xFE kept as bytes\n"
      "  b = 2\n"
      "\n"
      "[B]\n"
      "c=3\n");
  EXPECT_TRUE(put(L"a", L"B", L"20"));   // in place, spelling and spacing kept
  EXPECT_TRUE(put(L"A", L"new", L"x"));  // at the end of its section, before the blank
  EXPECT_TRUE(put(L"C", L"k", L"v"));    // a new section at the end
  EXPECT_TRUE(put(L"B", L"c", nullptr));  // deleted
  EXPECT_EQ(read_file(),
            "; settings\n"
            "[A]\n"
            "a=1\n"
            "junk line \xFF\xFE kept as bytes\n"
            "  b = 20\n"
            "new=x\n"
            "\n"
            "[B]\n"
            "\n"
            "[C]\n"
            "k=v\n");
  EXPECT_TRUE(put(L"a", nullptr, nullptr));  // the whole section
  EXPECT_EQ(read_file(),
            "; settings\n"
            "[B]\n"
            "\n"
            "[C]\n"
            "k=v\n");
  EXPECT_EQ(get(L"A", L"a", L"gone"), L"gone");
}

TEST_F(Profile, CreatesTheFileAndDeletesNothingFromNothing) {
  EXPECT_TRUE(put(L"S", L"k", nullptr));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(put(L"S", L"k", L"v"));
  EXPECT_EQ(read_file(), "[S]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v",
                                          (file_ + L".d/missing/x.ini").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Profile, ValuesComeBackAsWritten) {
  const std::wstring values[] = {L"plain", L"  padded  ", L"\"quoted\"", L"'single'",
                                 L"a=b=c", L"; not a comment", L"\u65E5\u672C \U0001F600", L""};
  for (const auto& v : values) {
    ASSERT_TRUE(put(L"S", L"k", v.c_str()));
    EXPECT_EQ(get(L"S", L"k", L"default"), v) << win32::wstring_to_utf8(v);
  }
}

TEST_F(Profile, LineBreaksInAValueNeverBreakTheFile) {
  ASSERT_TRUE(put(L"S", L"k", L"one\r\ntwo\nthree\rfour"));
  ASSERT_TRUE(put(L"S", L"after", L"1"));
  EXPECT_EQ(read_file(), "[S]\nk=one  two three four\nafter=1\n");
  EXPECT_EQ(get(L"S", L"k"), L"one  two three four");
  ASSERT_TRUE(put(L"S", L"key\nwith break", L"x"));
  EXPECT_EQ(get(L"S", L"after"), L"1");
  EXPECT_EQ(get(L"S", nullptr, nullptr),
            std::wstring(L"k\0after\0key with break\0", 23));
}

TEST_F(Profile, EncodingsAndLineEndsAreKept) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF[S]\nk=\xC3\xA9\n", "\xEF\xBB\xBF[S]\nk=2\n"},
      {"[S]\r\nk=1\r\nz=0\r\n", "[S]\r\nk=2\r\nz=0\r\n"},
      {"[S]\nk=1", "[S]\nk=2"},  // no final line end: none added
      {std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0", 18),
       std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0" "2\0", 18)},
  };
  for (const auto& c : cases) {
    write_file(c.before);
    EXPECT_EQ(get(L"S", L"k").size(), 1u);
    ASSERT_TRUE(put(L"S", L"k", L"2"));
    EXPECT_EQ(read_file(), c.after);
    EXPECT_EQ(get(L"S", L"k"), L"2");
  }
  write_file("\xEF\xBB\xBF[S]\nk=\xC3\xA9\n");
  EXPECT_EQ(get(L"S", L"k"), L"\u00E9");
}

TEST_F(Profile, LinesThatAreNotUtf8AreReadInTheWesternCodePage) {
  // An old file: one UTF-8 line, the others in Windows-1252.
  write_file("[playlist]\nFile1=/m/caf\xE9 \x93live\x94.mp3\nFile2=/m/\xC3\xA9t\xC3\xA9.mp3\nTitle\xE9=x\n");
  EXPECT_EQ(get(L"playlist", L"File1"), L"/m/caf\u00E9 \u201Clive\u201D.mp3");
  EXPECT_EQ(get(L"playlist", L"File2"), L"/m/\u00E9t\u00E9.mp3");
  EXPECT_EQ(get(L"playlist", L"Title\u00E9"), L"x");
  // Writing one of its keys leaves the other lines' bytes alone and the new line in UTF-8.
  ASSERT_TRUE(put(L"playlist", L"Title\u00E9", L"\u00E8"));
  EXPECT_EQ(read_file(), "[playlist]\nFile1=/m/caf\xE9 \x93live\x94.mp3\nFile2=/m/\xC3\xA9t\xC3\xA9.mp3\n"
                         "Title\xC3\xA9=\xC3\xA8\n");
}

TEST_F(Profile, ABatchWritesTheFileOnceAtItsEnd) {
  write_file("[S]\nk=1\n");
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  win32::begin_profile_batch(file_);
  win32::begin_profile_batch(file_);  // nested: only the outermost end writes
  ASSERT_TRUE(put(L"S", L"k", L"2"));
  ASSERT_TRUE(put(L"T", L"n", L"3"));
  ASSERT_TRUE(WritePrivateProfileSectionW(L"U", L"a=1\0", file_.c_str()));
  EXPECT_EQ(get(L"S", L"k"), L"2");  // reads see the batch
  EXPECT_EQ(GetPrivateProfileIntW(L"T", L"n", 0, file_.c_str()), 3u);
  // A write after a read is seen by the next read too.
  ASSERT_TRUE(put(L"T", L"n", L"7"));
  EXPECT_EQ(GetPrivateProfileIntW(L"T", L"n", 0, file_.c_str()), 7u);
  ASSERT_TRUE(put(L"T", L"n", L"3"));
  EXPECT_EQ(get(L"T", L"n"), L"3");
  EXPECT_TRUE(win32::end_profile_batch(file_));
  EXPECT_EQ(read_file(), "[S]\nk=1\n");
  struct stat during;
  ASSERT_EQ(stat(path_.c_str(), &during), 0);
  EXPECT_EQ(during.st_ino, before.st_ino);
  EXPECT_TRUE(win32::end_profile_batch(file_));
  EXPECT_EQ(read_file(), "[S]\nk=2\n\n[T]\nn=3\n\n[U]\na=1\n");
  // After the batch every write reaches the disk again.
  ASSERT_TRUE(put(L"S", L"k", L"4"));
  EXPECT_EQ(read_file(), "[S]\nk=4\n\n[T]\nn=3\n\n[U]\na=1\n");

  // A batch that fails to write says so.
  win32::begin_profile_batch(file_);
  ASSERT_TRUE(put(L"S", L"k", L"5"));
  fs::remove_all(folder_);
  EXPECT_FALSE(win32::end_profile_batch(file_));
  fs::create_directories(folder_);
}

// Writes that move the sections after them, inside one batch, over a file where a
// name comes twice: every later write and read still finds the right section.
struct BatchStep {
  LPCWSTR section;
  LPCWSTR key;    // null: the section's body is replaced by `value` ("k=v\0...")
  LPCWSTR value;  // null: the key (or, with a null key, the section) goes
};

struct BatchCase {
  const char* name;
  std::vector<BatchStep> steps;
  std::vector<std::pair<BatchStep, std::wstring>> reads;  // section, key: what a read gives
  const char* file;                                         // the file after the batch
};

TEST_F(Profile, WritesThatMoveSectionsKeepEveryLaterLookUpRight) {
  const char kStart[] = "[A]\nx=1\n[B]\ny=2\n[a]\nx=9\nz=3\n[C]\nw=4\n";
  const BatchCase cases[] = {
      {"a key added before the later sections",
       {{L"A", L"new", L"5"}, {L"C", L"w", L"6"}, {L"a", L"z", L"7"}},
       // [a] is [A]: the first section of the name takes the write.
       {{{L"C", L"w", nullptr}, L"6"}, {{L"A", L"x", nullptr}, L"1"}, {{L"A", L"z", nullptr}, L"7"}},
       "[A]\nx=1\nnew=5\nz=7\n[B]\ny=2\n[a]\nx=9\nz=3\n[C]\nw=6\n"},
      {"a key deleted in both sections of the name",
       {{L"A", L"x", nullptr}, {L"B", L"y", L"8"}, {L"C", L"v", L"1"}},
       {{{L"B", L"y", nullptr}, L"8"}, {{L"A", L"x", nullptr}, L""}, {{L"C", L"v", nullptr}, L"1"}},
       "[A]\n[B]\ny=8\n[a]\nz=3\n[C]\nw=4\nv=1\n"},
      {"a body replaced by a longer one",
       {{L"B", nullptr, L"p=1\0q=2\0r=3\0"}, {L"C", L"w", L"5"}, {L"D", L"d", L"1"}},
       {{{L"C", L"w", nullptr}, L"5"}, {{L"B", L"q", nullptr}, L"2"}, {{L"D", L"d", nullptr}, L"1"}},
       "[A]\nx=1\n[B]\np=1\nq=2\nr=3\n[a]\nx=9\nz=3\n[C]\nw=5\n\n[D]\nd=1\n"},
      {"a section deleted, then one after it written",
       {{L"B", nullptr, nullptr}, {L"C", L"w", L"0"}, {L"B", L"y", L"1"}},
       {{{L"C", L"w", nullptr}, L"0"}, {{L"B", L"y", nullptr}, L"1"}, {{L"a", L"x", nullptr}, L"1"}},
       "[A]\nx=1\n[a]\nx=9\nz=3\n[C]\nw=0\n\n[B]\ny=1\n"},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(kStart);
    win32::begin_profile_batch(file_);
    for (const BatchStep& step : c.steps) {
      // A read between the writes, as a save's own look-ups do.
      get(step.section, L"x");
      if (step.key || !step.value) ASSERT_TRUE(put(step.section, step.key, step.value));
      else ASSERT_TRUE(WritePrivateProfileSectionW(step.section, step.value, file_.c_str()));
    }
    for (const auto& [where, value] : c.reads) EXPECT_EQ(get(where.section, where.key), value);
    EXPECT_TRUE(win32::end_profile_batch(file_));
    EXPECT_EQ(read_file(), c.file);
    for (const auto& [where, value] : c.reads) EXPECT_EQ(get(where.section, where.key), value);
  }
}

// A batch whose writes change nothing leaves the file as it was, not even rewritten.
TEST_F(Profile, ABatchThatChangesNothingWritesNothing) {
  write_file("[S]\nk=1\n");
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  win32::begin_profile_batch(file_);
  ASSERT_TRUE(put(L"S", L"k", L"1"));
  EXPECT_EQ(get(L"S", L"k"), L"1");
  EXPECT_TRUE(win32::end_profile_batch(file_));
  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(), "[S]\nk=1\n");
}

// What a batch leaves is what reads see next; a change another program then makes to
// the file is seen too, whether the batch wrote the file or left it as it was.
TEST_F(Profile, AfterABatchReadsSeeItsSaveAndThenChangesByOthers) {
  const struct {
    const char* name;
    LPCWSTR written;  // the batch's value of S/k; "1" changes nothing
  } cases[] = {{"a batch that saved", L"2"}, {"a batch that changed nothing", L"1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("[S]\nk=1\n");
    EXPECT_EQ(get(L"S", L"k"), L"1");
    win32::begin_profile_batch(file_);
    ASSERT_TRUE(put(L"S", L"k", c.written));
    EXPECT_TRUE(win32::end_profile_batch(file_));
    EXPECT_EQ(get(L"S", L"k"), c.written);
    // Another program's rewrite: another file in its place.
    const std::string other = path_ + ".other";
    std::ofstream(other, std::ios::binary) << "[S]\nk=77\n";
    ASSERT_EQ(rename(other.c_str(), path_.c_str()), 0);
    EXPECT_EQ(get(L"S", L"k"), L"77");
  }
}

// A folder where the file should be: reads give the defaults, writes fail, and a batch
// holding such a write fails at its end and writes nothing, so half a save never lands.
TEST_F(Profile, AFolderNamedLikeTheFileFailsItsWritesAndItsBatch) {
  fs::create_directories(path_);
  EXPECT_EQ(get(L"S", L"k", L"fallback"), L"fallback");
  EXPECT_FALSE(put(L"S", L"k", L"1"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

  const std::wstring other = win32::utf8_to_wstring(folder_ + "/other.ini");
  win32::begin_profile_batch(file_);
  win32::begin_profile_batch(other);
  EXPECT_FALSE(put(L"S", L"k", L"1"));
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"1", other.c_str()));
  SetLastError(0);
  EXPECT_FALSE(win32::end_profile_batch(file_));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Another file's batch is its own.
  EXPECT_TRUE(win32::end_profile_batch(other));
  EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", 0, other.c_str()), 1u);
  // The failure was told once: the next batch starts clean.
  fs::remove(path_);
  win32::begin_profile_batch(file_);
  EXPECT_TRUE(put(L"S", L"k", L"2"));
  EXPECT_TRUE(win32::end_profile_batch(file_));
  EXPECT_EQ(read_file(), "[S]\nk=2\n");
}

TEST_F(Profile, AStartRemovesTemporariesThatAKilledSaveLeft) {
  write_file("[S]\nk=1\n");
  const auto make = [&](const std::string& name, time_t age) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << "[S]\nk=half";
    const utimbuf times{time(nullptr) - age, time(nullptr) - age};
    utime(path.c_str(), &times);
    return path;
  };
  const std::string stale = make(".settings.ini.a1B2c3", 60);
  const std::string fresh = make(".settings.ini.d4E5f6", 0);      // may be a save under way
  const std::string locked = make(".settings.ini.g7H8i9", 60);    // a save under way elsewhere
  const std::string other = make(".other.ini.j1K2l3", 60);        // not this file's
  const int holder = open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  win32::remove_stale_profile_temporaries(file_);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(path_));
  close(holder);
}

TEST_F(Profile, SectionWritesReplaceTheBody) {
  write_file("[A]\na=1\n; note\nb=2\n\n[B]\nc=3\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(L"A", L"x=1\0y=2\0", file_.c_str()));
  EXPECT_EQ(read_file(), "[A]\nx=1\ny=2\n\n[B]\nc=3\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(L"a", L"\0", file_.c_str()));
  EXPECT_EQ(read_file(), "[A]\n\n[B]\nc=3\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(L"New", L"n=1\0", file_.c_str()));
  EXPECT_EQ(read_file(), "[A]\n\n[B]\nc=3\n\n[New]\nn=1\n");
  EXPECT_EQ(get(L"new", L"N"), L"1");
}

TEST_F(Profile, RewritesAtomicallyKeepingModeAndLinks) {
  write_file("[S]\nk=old\n");
  chmod(path_.c_str(), 0640);
  // A reader that opened the file before the write still reads the whole old file.
  const int reader = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(put(L"S", L"k", L"new"));
  char old_bytes[64] = {};
  EXPECT_EQ(pread(reader, old_bytes, sizeof old_bytes - 1, 0), 10);
  EXPECT_EQ(std::string(old_bytes), "[S]\nk=old\n");
  close(reader);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Through a link: the link stays, its target changes.
  const std::wstring link = win32::utf8_to_wstring(folder_ + "/link.ini");
  fs::create_symlink("settings.ini", folder_ + "/link.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"linked", link.c_str()));
  EXPECT_TRUE(fs::is_symlink(folder_ + "/link.ini"));
  EXPECT_EQ(get(L"S", L"k"), L"linked");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.ini", "settings.ini"}));  // no temporaries
}

// A file is read once into an index: what a look-up finds is still what a walk over
// the lines would find, in each version of the file.
TEST_F(Profile, LookUpsFindTheFirstSectionAndKeyOfANameInEachVersion) {
  write_file("k=outside\n[S]\nk=1\nK=2\n[T]\nk=t\n[s]\nk=3\nonly=later\n");
  EXPECT_EQ(get(L"S", L"k"), L"1");
  EXPECT_EQ(get(L"S", L"only", L"d"), L"d");  // a second [S] is never read
  EXPECT_EQ(get(L"T", L"K"), L"t");
  EXPECT_EQ(get(L"", L"k", L"d"), L"d");  // keys before any section belong to none
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"written", file_.c_str()));
  EXPECT_EQ(get(L"S", L"k"), L"written");
  write_file("[S]\nk=other\n");
  EXPECT_EQ(get(L"S", L"k"), L"other");
}

// A FIFO's open waits for a writer: it is never taken for a settings file.
TEST_F(Profile, AFifoIsNeitherReadNorWritten) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(get(L"S", L"k", L"fallback"), L"fallback");
  EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", 7, file_.c_str()), 7u);
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", file_.c_str()));
}

TEST_F(Profile, SeesChangesMadeByOthers) {
  write_file("[S]\nk=1\n");
  EXPECT_EQ(get(L"S", L"k"), L"1");
  write_file("[S]\nk=22\n");  // same file, changed behind the layer's back
  EXPECT_EQ(get(L"S", L"k"), L"22");
  fs::remove(path_);
  EXPECT_EQ(get(L"S", L"k", L"gone"), L"gone");
}

}  // namespace
