// Files and folders: attributes, listing, moves, copies and paths, on a folder each
// test makes for itself.
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder, made by mkdtemp under the system temporary folder and removed
// whole in TearDown; the helpers take names relative to it.
class SystemFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "sorvelin-files-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and returns null on failure; a fatal failure in SetUp
    // stops the test before any helper can use an empty root_.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Joined with "/", so an empty relative name gives root_ with a trailing slash, which the
  // current-folder test passes to SetCurrentDirectoryW.
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  std::wstring wide(const std::string& relative) const {
    return win32::utf8_to_wstring(path(relative));
  }
  // The stream is a temporary, so the file is closed, and its bytes are on disk, before the next
  // statement runs.
  void write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(path(relative), std::ios::binary) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    // A missing file reads back as an empty string, not as a failure.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A folder with one of each kind of entry.
  void make_tree() const {
    // The links are relative to d: link_to_sub points at sub and link_to_file at b.txt. A.MP3 and
    // c.mp3 differ in the case of their extension so the pattern test can match both.
    fs::create_directory(path("d"));
    write("d/b.txt", "hello");
    write("d/A.MP3", "");
    write("d/c.mp3", "");
    write("d/.hidden", "");
    write("d/readonly.txt", "");
    // 0444 clears every write bit, which the attribute test expects to see as
    // FILE_ATTRIBUTE_READONLY.
    chmod(path("d/readonly.txt").c_str(), 0444);
    fs::create_directory(path("d/sub"));
    fs::create_directory_symlink("sub", path("d/link_to_sub"));
    fs::create_symlink("b.txt", path("d/link_to_file"));
  }
  // Gathers every name FindFirstFileW and FindNextFileW give for a pattern, in the order they give
  // them. If the first call fails, the result is empty and GetLastError goes to *error when a
  // pointer is given.
  std::vector<std::wstring> find(const std::wstring& pattern, DWORD* error = nullptr) const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return names;
    }
    // A successful FindFirstFileW has already filled data with the first entry, so do/while takes
    // that entry before asking for the next.
    do names.emplace_back(data.cFileName);
    while (FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
  }

  std::string root_;
};

TEST_F(SystemFiles, AttributesOfEachKindOfEntry) {
  make_tree();
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD error;
  };
  // A plain file shows only ARCHIVE, and a leading dot adds HIDDEN. A symlink adds REPARSE_POINT
  // to its target's kind. A missing last name and a missing parent folder give different errors.
  const Case cases[] = {
      {"d/b.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"d/readonly.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
      {"d/.hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {"d/sub", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"d/sub/", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"d/link_to_sub", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0},
      {"d/link_to_file", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, 0},
      {"d/missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"d/nofolder/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by an earlier case cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(wide(c.name).c_str()), c.attributes) << c.name;
    EXPECT_EQ(PathFileExistsW(wide(c.name).c_str()), c.attributes != INVALID_FILE_ATTRIBUTES);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
  }
}

TEST_F(SystemFiles, FindMatchesPatternsWithoutRegardToCase) {
  make_tree();
  // The whole list is compared, so the order counts: . and .. first, then the names sorted.
  const std::vector<std::wstring> all = {
      L".",     L"..",           L".hidden",    L"A.MP3",        L"b.txt",
      L"c.mp3", L"link_to_file", L"link_to_sub", L"readonly.txt", L"sub"};
  struct Case {
    std::string pattern;
    std::vector<std::wstring> names;
  };
  // "*.*" also matches names without a dot, and a backslash works as a separator. Matching ignores
  // case both ways (*.MP3 finds c.mp3, B.TXT finds b.txt), while each name keeps its own case. An
  // empty folder still lists . and ..
  const std::vector<Case> cases = {
      {"d/*", all},
      {"d/*.*", all},
      {"d\\*.mp3", {L"A.MP3", L"c.mp3"}},
      {"d/*.MP3", {L"A.MP3", L"c.mp3"}},
      {"d/?.txt", {L"b.txt"}},
      {"d/B.TXT", {L"b.txt"}},
      {"d/link*", {L"link_to_file", L"link_to_sub"}},
      {"d/sub/*", {L".", L".."}},
  };
  for (const auto& c : cases) EXPECT_EQ(find(wide(c.pattern)), c.names) << c.pattern;

  // No match in an existing folder gives ERROR_FILE_NOT_FOUND; a pattern inside a missing folder
  // gives ERROR_PATH_NOT_FOUND.
  DWORD error = 0;
  EXPECT_TRUE(find(wide("d/*.none"), &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(find(wide("d/missing/*"), &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(SystemFiles, FindDataDescribesTheEntry) {
  make_tree();
  // Last write time 2020-01-02 03:04:05.5 UTC, and a sparse file above 4 GiB.
  const timespec times[2] = {{1577934245, 500000000}, {1577934245, 500000000}};
  // The half second checks that time below one second reaches ftLastWriteTime.
  ASSERT_EQ(utimensat(AT_FDCWD, path("d/b.txt").c_str(), times, 0), 0);
  const int fd = open(path("d/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5LL << 30 is 5 GiB, made sparse without writing data; 5 GiB = 1 × 2^32 + 2^30, so
  // nFileSizeHigh should be 1 and nFileSizeLow 1 << 30.
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
  close(fd);

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(wide("d/b.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  // The same instant as the timespec, in SYSTEMTIME's field order (year, month, day of week, day,
  // hour, minute, second, milliseconds). 500000000 ns becomes 500 ms, and SystemTimeToFileTime
  // gives the FILETIME the find data must carry.
  const SYSTEMTIME when = {2020, 1, 4, 2, 3, 4, 5, 500};
  FILETIME expected;
  ASSERT_TRUE(SystemTimeToFileTime(&when, &expected));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
  // No short alternate name is produced.
  EXPECT_EQ(data.cAlternateFileName[0], L'\0');
  EXPECT_FALSE(FindNextFileW(find, &data));
  FindClose(find);

  find = FindFirstFileW(wide("d/big.bin").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeHigh, 1u);
  EXPECT_EQ(data.nFileSizeLow, 1u << 30);
  FindClose(find);

  find = FindFirstFileW(wide("d/link_to_sub").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
  // The reparse tag of a symlink is reported in dwReserved0.
  EXPECT_EQ(data.dwReserved0, DWORD(IO_REPARSE_TAG_SYMLINK));
  FindClose(find);
}

TEST_F(SystemFiles, FoldersAndDeletion) {
  EXPECT_TRUE(CreateDirectoryW(wide("new").c_str(), nullptr));
  // Only the last component is created: an existing folder gives ERROR_ALREADY_EXISTS and a
  // missing parent gives ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryW(wide("new").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(wide("no/such/parent").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  write("new/file", "x");
  EXPECT_FALSE(RemoveDirectoryW(wide("new").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  // DeleteFileW refuses a folder with ERROR_ACCESS_DENIED instead of removing it.
  EXPECT_FALSE(DeleteFileW(wide("new").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileW(wide("new/file").c_str()));
  EXPECT_FALSE(DeleteFileW(wide("new/file").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(wide("new").c_str()));
  EXPECT_FALSE(fs::exists(path("new")));
}

TEST_F(SystemFiles, MoveReplacesOnlyWhenAsked) {
  write("from", "new");
  write("to", "old");
  // Without MOVEFILE_REPLACE_EXISTING an existing target is refused, and both files keep their
  // contents.
  EXPECT_FALSE(MoveFileExW(wide("from").c_str(), wide("to").c_str(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(read("from"), "new");
  EXPECT_EQ(read("to"), "old");
  EXPECT_TRUE(MoveFileExW(wide("from").c_str(), wide("to").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(read("to"), "new");
  EXPECT_FALSE(fs::exists(path("from")));
  EXPECT_TRUE(MoveFileExW(wide("to").c_str(), wide("moved").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(read("moved"), "new");
  EXPECT_FALSE(MoveFileExW(wide("gone").c_str(), wide("x").c_str(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileExW(wide("moved").c_str(), nullptr, 0));
}

TEST_F(SystemFiles, CopyKeepsContentAndTimeAndRefusesWhenAsked) {
  // 200000 bytes with a marker at the end, so a copy that stops short shows in the comparison. A
  // fixed modification time lets the copy's time be checked.
  write("src", std::string(200000, 'z') + "end");
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("src").c_str(), times, 0), 0);
  write("dst", "old");
  // With bFailIfExists TRUE an existing target is refused with ERROR_FILE_EXISTS and left
  // untouched; with FALSE it is overwritten.
  EXPECT_FALSE(CopyFileW(wide("src").c_str(), wide("dst").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(read("dst"), "old");
  EXPECT_TRUE(CopyFileW(wide("src").c_str(), wide("dst").c_str(), FALSE));
  EXPECT_EQ(read("dst"), read("src"));
  struct stat st;
  ASSERT_EQ(stat(path("dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // Onto itself: refused, and the file is not emptied.
  EXPECT_FALSE(CopyFileW(wide("src").c_str(), wide("src").c_str(), FALSE));
  // 200003 is the 200000 z's plus "end".
  EXPECT_EQ(read("src").size(), 200003u);
  EXPECT_FALSE(CopyFileW(wide("missing").c_str(), wide("x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// A name that is not UTF-8 (Latin-1 from an old archive) is listed, found and opened
// under its own bytes, never under the UTF-8 name that looks alike.
TEST_F(SystemFiles, NamesThatAreNotUtf8KeepTheirBytes) {
  fs::create_directory(path("old"));
  // Two names that look alike: one holds the single byte \xE9, the other the two-byte UTF-8 form.
  // Each file's contents say which one it is.
  write("old/caf\xE9.mp3", "latin-1");
  write("old/caf\xC3\xA9.mp3", "utf-8");
  std::vector<std::string> listed;
  // path_to_wstring keeps bytes that do not decode, and wstring_to_utf8 turns them back, so listed
  // holds the exact names on disk. The uppercase pattern matches both.
  for (const std::wstring& name : find(win32::path_to_wstring(path("old/*.MP3")))) listed.push_back(win32::wstring_to_utf8(name));
  EXPECT_EQ(listed, (std::vector<std::string>{"caf\xC3\xA9.mp3", "caf\xE9.mp3"}));
  const std::wstring latin1 = win32::path_to_wstring(path("old/caf\xE9.mp3"));
  EXPECT_NE(GetFileAttributesW(latin1.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring moved = win32::path_to_wstring(path("old/moved \xE9.mp3"));
  // Moving by the single-byte name must leave the look-alike UTF-8 file alone, and the read below
  // checks that.
  ASSERT_TRUE(MoveFileW(latin1.c_str(), moved.c_str()));
  EXPECT_EQ(read("old/moved \xE9.mp3"), "latin-1");
  EXPECT_EQ(read("old/caf\xC3\xA9.mp3"), "utf-8");
  // A current folder of that kind gives full paths with its bytes.
  const std::string here = path("old");
  // The current folder belongs to the whole process, so it is restored before the ASSERT below. A
  // failure then cannot leave the process inside a folder TearDown deletes.
  const fs::path before = fs::current_path();
  ASSERT_TRUE(SetCurrentDirectoryW(win32::path_to_wstring(here).c_str()));
  wchar_t full[MAX_PATH];
  // A relative name is resolved against that current folder, and the folder's bytes come back
  // unchanged.
  const DWORD n = GetFullPathNameW(win32::path_to_wstring("moved \xE9.mp3").c_str(), MAX_PATH, full, nullptr);
  fs::current_path(before);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(win32::wstring_to_utf8(full), here + "/moved \xE9.mp3");
}

// A temporary file is made anew: whatever holds its name (a link to someone's file, a
// dangling link, a file left by a broken run, a folder) is passed over untouched.
TEST_F(SystemFiles, TemporaryFilesBesideATargetAreAlwaysNewFiles) {
  // Every link that is planted points here, and it must still hold "precious" after each case.
  write("victim", "precious");
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* taken;  // the name the new file gets
  };
  // Each case plants something at the first candidate names. The expected name shows that any
  // existing entry, whether a link, a dangling link, a file or a folder, is skipped for the next
  // out.N.part.
  const Case cases[] = {
      {"nothing there", [] {}, "out.part"},
      {"a link to another file", [&] { fs::create_symlink(path("victim"), path("out.part")); }, "out.1.part"},
      {"a dangling link", [&] { fs::create_symlink(path("made-by-link"), path("out.part")); }, "out.1.part"},
      {"a file left behind", [&] { write("out.part", "old"); }, "out.1.part"},
      {"a folder and a link",
       [&] {
         fs::create_directory(path("out.part"));
         fs::create_symlink(path("victim"), path("out.1.part"));
       },
       "out.2.part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    std::wstring name;
    // Candidates are "out" plus the suffix: out.part, then out.1.part, out.2.part and so on. The
    // name taken is stored in name and the file comes back open.
    std::FILE* file = win32::create_temporary_beside(wide("out"), L".part", &name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(name, wide(c.taken));
    EXPECT_EQ(std::fwrite("new", 1, 3, file), 3u);
    EXPECT_EQ(std::fclose(file), 0);
    struct stat st;
    // lstat, not stat, so a link at the taken name would show up as a link instead of as its
    // target.
    ASSERT_EQ(lstat(path(c.taken).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(c.taken), "new");
    EXPECT_EQ(read("victim"), "precious");
    // A dangling link must not have been followed into creating its target.
    EXPECT_FALSE(fs::exists(path("made-by-link")));
    // Clears all candidate names before the next case; fs::remove also removes the empty out.part
    // folder.
    for (const char* n : {"out.part", "out.1.part", "out.2.part"}) fs::remove(path(n));
  }
  // Beyond the names it tries, or where no file can be made, it says why.
  for (int n = 0; n < 100; ++n) fs::create_symlink(path("victim"), path(n ? "out." + std::to_string(n) + ".part" : "out.part"));
  std::wstring name = L"stale";
  // name starts as "stale" to show that a failure empties it.
  EXPECT_EQ(win32::create_temporary_beside(wide("out"), L".part", &name), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(name, L"");
  EXPECT_EQ(win32::create_temporary_beside(wide("missing/out"), L".part", &name), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(read("victim"), "precious");
}

TEST_F(SystemFiles, FullPathsAreResolvedAgainstTheCurrentFolder) {
  const fs::path saved = fs::current_path();
  // here is taken from the process's own current folder, not from root_, and the expected full
  // paths are built on it.
  ASSERT_TRUE(SetCurrentDirectoryW(wide("").c_str()));
  const std::wstring here = win32::utf8_to_wstring(fs::current_path().string());
  wchar_t current[4096];
  // On success the return value is the length without the NUL.
  EXPECT_EQ(GetCurrentDirectoryW(4096, current), here.size());
  EXPECT_EQ(current, here);
  EXPECT_EQ(GetCurrentDirectoryW(3, current), here.size() + 1);  // size needed

  struct Case {
    std::wstring path, full;
    const wchar_t* file_part;
  };
  // Resolution works on the text alone: .. drops the previous component, . and doubled slashes
  // vanish, and .. at the root stays at the root. file_part points at the last component and is
  // null for a trailing slash or for the root.
  const std::vector<Case> cases = {
      {L"a/b/../c.txt", here + L"/a/c.txt", L"c.txt"},
      {L"./x", here + L"/x", L"x"},
      {L"dir/", here + L"/dir/", nullptr},
      {L"/x/./y//z", L"/x/y/z", L"z"},
      {L"/../..", L"/", nullptr},
  };
  for (const auto& c : cases) {
    wchar_t full[4096];
    LPWSTR file_part = nullptr;
    EXPECT_EQ(GetFullPathNameW(c.path.c_str(), 4096, full, &file_part), c.full.size());
    EXPECT_EQ(full, c.full);
    if (c.file_part) {
      ASSERT_NE(file_part, nullptr);
      EXPECT_EQ(std::wstring(file_part), c.file_part);
    } else {
      EXPECT_EQ(file_part, nullptr);
    }
  }
  wchar_t small[4];
  // "/abcdef" has 7 characters, so a buffer of 4 is too small and the result is 8, the size needed
  // including the NUL.
  EXPECT_EQ(GetFullPathNameW(L"/abcdef", 4, small, nullptr), 8u);
  fs::current_path(saved);
}

std::string temp_path() {
  wchar_t buffer[4096];
  const DWORD n = GetTempPathW(4096, buffer);
  // A zero return becomes an empty string, which cannot equal any expected folder.
  return n ? win32::wstring_to_utf8(std::wstring(buffer, n)) : std::string();
}

// The folder is a real folder of this user that nobody else may enter.
::testing::AssertionResult is_private_dir(const std::string& path) {
  struct stat st;
  // lstat, so a link to a folder counts as "not a folder" instead of being followed.
  if (lstat(path.c_str(), &st) != 0) return ::testing::AssertionFailure() << path << " is missing";
  if (!S_ISDIR(st.st_mode)) return ::testing::AssertionFailure() << path << " is not a folder";
  if (st.st_uid != geteuid()) return ::testing::AssertionFailure() << path << " is owned by " << st.st_uid;
  // 07777 keeps the setuid, setgid and sticky bits too, so the mode must be exactly 0700 with no
  // special bits.
  if ((st.st_mode & 07777) != 0700)
    return ::testing::AssertionFailure() << path << " has mode " << std::oct << (st.st_mode & 07777);
  return ::testing::AssertionSuccess();
}

// TMPDIR points at the fixture's folder, and own_ is the name the temporary folder is expected to
// get there: a fixed prefix plus the effective user id.
class TempPath : public SystemFiles {
 protected:
  void SetUp() override {
    SystemFiles::SetUp();
    // Both the value and whether TMPDIR was set at all are kept, so TearDown can restore it or
    // unset it.
    const char* saved = std::getenv("TMPDIR");
    had_tmpdir_ = saved != nullptr;
    if (saved) saved_tmpdir_ = saved;
    setenv("TMPDIR", root_.c_str(), 1);
    own_ = root_ + "/sorvelin-win32-temp-" + std::to_string(geteuid());
  }
  void TearDown() override {
    if (had_tmpdir_) setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    else unsetenv("TMPDIR");
    // chmod follows links, so every folder a case left, or that a link points to, becomes
    // enterable before the base TearDown empties root_.
    for (const auto& entry : fs::directory_iterator(root_)) chmod(entry.path().c_str(), 0700);
    SystemFiles::TearDown();
  }
  bool had_tmpdir_ = false;
  std::string saved_tmpdir_, own_;
};

TEST_F(TempPath, IsAFolderOfTheUsersOwnInsideTmpdirMadeWhenMissing) {
  EXPECT_EQ(temp_path(), own_ + "/");
  EXPECT_TRUE(is_private_dir(own_));
  // Made again when something removed it, and whatever the umask.
  fs::remove_all(own_);
  // Under umask 0777 a plain mkdir would give mode 0, yet the folder must still come out 0700.
  // umask is process-wide, so it is put back at once.
  const mode_t saved_mask = umask(0777);
  EXPECT_EQ(temp_path(), own_ + "/");
  umask(saved_mask);
  EXPECT_TRUE(is_private_dir(own_));

  // The size needed, NUL included, when the buffer is too small.
  wchar_t small[2];
  // own_ plus the trailing slash plus the NUL gives own_.size() + 2.
  EXPECT_EQ(GetTempPathW(2, small), own_.size() + 2);

  // $TMPDIR is honoured only as an existing absolute folder; /tmp otherwise.
  for (const char* tmpdir : {"", "relative/tmp", "/no/such/folder"}) {
    SCOPED_TRACE(tmpdir);
    setenv("TMPDIR", tmpdir, 1);
    // An empty, relative or missing TMPDIR falls back to /tmp with the same per-user name.
    // rfind(shared, 0) == 0 is a starts-with test, because a suffix such as .1 is allowed there.
    const std::string shared = "/tmp/sorvelin-win32-temp-" + std::to_string(geteuid());
    const std::string got = temp_path();
    EXPECT_EQ(got.rfind(shared, 0), 0u) << got;
    EXPECT_TRUE(is_private_dir(got.substr(0, got.size() - 1)));
  }
}

// Each case plants at own_ something that is not a private folder of this user. The next name,
// own_.1, must be used, and the planted entry must be left unchanged.
TEST_F(TempPath, AFolderAtItsNameThatIsNotPrivatelyOursIsLeftAloneAndTheNextNameServes) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> plant;
    bool needs_root = false;  // a folder of another user can only be made by root
  } cases[] = {
      {"a folder others may enter", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0 && chmod(p.c_str(), 0755) == 0; }},
      {"a folder others may write to", [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0; }},
      {"a link to a private folder of ours",
       [this](const std::string& p) { return mkdir(path("target").c_str(), 0700) == 0 && symlink(path("target").c_str(), p.c_str()) == 0; }},
      {"a file", [](const std::string& p) { return std::ofstream(p).good(); }},
      {"someone else's folder",
       [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0 && chown(p.c_str(), 65534, 65534) == 0; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleanup runs before any skip, so each case starts with neither name and no link target.
    fs::remove_all(path("target"));
    fs::remove_all(own_);
    fs::remove_all(own_ + ".1");
    if (c.needs_root && geteuid() != 0) continue;
    const bool planted = c.plant(own_);
    if (c.needs_root && !planted) continue;  // root without other users (a user namespace)
    ASSERT_TRUE(planted);
    struct stat before;
    ASSERT_EQ(lstat(own_.c_str(), &before), 0);
    EXPECT_EQ(temp_path(), own_ + ".1/");
    EXPECT_TRUE(is_private_dir(own_ + ".1"));
    struct stat after;
    ASSERT_EQ(lstat(own_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "refused, not repaired";
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
  // Every name taken: no folder at all rather than an unsafe one.
  fs::remove_all(own_);
  fs::remove_all(own_ + ".1");
  // Shared 0755 folders are put at own_ and at own_.1 through own_.7.
  ASSERT_EQ(mkdir(own_.c_str(), 0755), 0);
  for (int n = 1; n < 8; ++n) ASSERT_EQ(mkdir((own_ + "." + std::to_string(n)).c_str(), 0755), 0);
  // Cleared so that ERROR_ACCESS_DENIED must come from this call.
  SetLastError(0);
  wchar_t buffer[4096];
  EXPECT_EQ(GetTempPathW(4096, buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
