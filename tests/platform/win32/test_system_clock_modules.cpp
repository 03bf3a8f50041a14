// Clocks, times and module loading over dlopen.
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SystemClock, TickCountIsMonotonicMillisecondsWrappingAt32Bits) {
  const DWORD low = GetTickCount();
  const ULONGLONG full = GetTickCount64();
  // The 32-bit count is the low half of the 64-bit one (it wraps after 49.7 days).
  EXPECT_LE(DWORD(full) - low, 5u);
  const ULONGLONG before = GetTickCount64();
  Sleep(60);
  const ULONGLONG elapsed = GetTickCount64() - before;
  EXPECT_GE(elapsed, 60u);
  // The upper bound rejects a clock that counts in units finer than milliseconds, which would
  // report far more than 5000 for a 60 ms sleep.
  EXPECT_LT(elapsed, 5000u);
}

TEST(SystemClock, SystemTimeAndFileTimeAgree) {
  struct Case {
    SYSTEMTIME time;
    ULONGLONG file_time;
  };
  // Field order is year, month, day of week, day, hour, minute, second, milliseconds. FILETIME
  // counts 100-ns steps since 1601-01-01. For example, 1970-01-01 is 11644473600 seconds later,
  // and times 10^7 that gives 116444736000000000.
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {{2024, 2, 4, 29, 12, 34, 56, 789}, 133536836967890000ULL},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
    EXPECT_EQ((ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.file_time);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    // The conversion back computes the day of week itself, so it must match the weekday given in
    // each case.
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
  // February 29 does not exist in 2023, so the conversion must fail.
  const SYSTEMTIME no_such_day = {2023, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(&no_such_day, &ft));

  // The current time three ways.
  SYSTEMTIME now;
  GetSystemTime(&now);
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME from_file;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &from_file));
  // Only the year is compared, because the two reads happen at different moments.
  EXPECT_EQ(from_file.wYear, now.wYear);
  FILETIME from_now;
  ASSERT_TRUE(SystemTimeToFileTime(&now, &from_now));
  const auto ticks = [](const FILETIME& t) {
    return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // Both values are 100-ns ticks, so 20000000 is two seconds. ft is read after now, which has no
  // sub-millisecond part, so the difference is not negative.
  EXPECT_LT(ticks(ft) - ticks(from_now), 20000000u);  // within two seconds
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_GE(local.wYear, 2024);
}

// Builds the string from the returned length rather than scanning for a NUL.
std::wstring module_file(HMODULE module) {
  wchar_t path[4096];
  const DWORD n = GetModuleFileNameW(module, path, 4096);
  return std::wstring(path, n);
}

TEST(SystemModules, ProgramModuleAndItsFileName) {
  ASSERT_NE(GetModuleHandleW(nullptr), nullptr);
  // The expected name is the executable that the kernel reports for this process.
  const std::wstring exe = win32::utf8_to_wstring(fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(module_file(nullptr), exe);
  EXPECT_EQ(module_file(GetModuleHandleW(nullptr)), exe);

  // Cut to size-1 characters and a NUL; the result is the size.
  wchar_t small[6];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 6), 6u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), exe.substr(0, 5));
}

class SystemModuleSearch : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template goes into a mutable string
    // and the result is stored back in folder_.
    folder_ = fs::temp_directory_path() / "sorvelin-modules-XXXXXX";
    std::string name = folder_.string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    // Clears the DLL folder so that later tests search in the default way.
    SetDllDirectoryW(nullptr);
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(SystemModuleSearch, LoadsFromTheSystemAndFromTheDllFolder) {
  // A library every machine with Qt has, found by the system.
  HMODULE zlib = LoadLibraryW(L"libz.so.1");
  ASSERT_NE(zlib, nullptr);
  auto version = reinterpret_cast<const char* (*)()>(GetProcAddress(zlib, "zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version()[0], '1');
  // A missing symbol gives null and ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(GetProcAddress(zlib, "no_such_function"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // The loaded library's own file is copied below under new names, so the later loads open a real
  // library.
  const fs::path system_copy = win32::wstring_to_utf8(module_file(zlib));
  ASSERT_TRUE(fs::exists(system_copy));
  EXPECT_TRUE(FreeLibrary(zlib));

  // "name.dll" in the DLL folder, in its Linux form libname.so.
  fs::copy_file(system_copy, folder_ / "libsorvtestz.so");
  // Before the folder is set, the name cannot be found anywhere.
  EXPECT_EQ(LoadLibraryW(L"sorvtestz.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  ASSERT_TRUE(SetDllDirectoryW(win32::utf8_to_wstring(folder_.string()).c_str()));
  HMODULE copy = LoadLibraryW(L"sorvtestz.dll");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(module_file(copy), win32::utf8_to_wstring((folder_ / "libsorvtestz.so").string()));
  EXPECT_NE(GetProcAddress(copy, "zlibVersion"), nullptr);
  // GetModuleHandleW takes the same Windows-style name and finds the module already loaded.
  EXPECT_EQ(GetModuleHandleW(L"sorvtestz.dll"), copy);
  EXPECT_TRUE(FreeLibrary(copy));

  // A path is opened as it is.
  fs::copy_file(system_copy, folder_ / "plain.so");
  // A full path is loaded as given, without the lib and .so rewriting.
  HMODULE by_path = LoadLibraryW(win32::utf8_to_wstring((folder_ / "plain.so").string()).c_str());
  ASSERT_NE(by_path, nullptr);
  EXPECT_TRUE(FreeLibrary(by_path));
  const std::wstring missing = win32::utf8_to_wstring((folder_ / "missing.so").string());
  EXPECT_EQ(LoadLibraryW(missing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(SystemModuleSearch, DirectoryCallsCheckTheirArguments) {
  // Zero flags are rejected.
  EXPECT_FALSE(SetDefaultDllDirectories(0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Only absolute folders are accepted.
  EXPECT_EQ(AddDllDirectory(L"relative/folder"), nullptr);
  DLL_DIRECTORY_COOKIE cookie = AddDllDirectory(win32::utf8_to_wstring(folder_.string()).c_str());
  ASSERT_NE(cookie, nullptr);
  EXPECT_TRUE(RemoveDllDirectory(cookie));
  // A cookie can be removed once. The second removal fails.
  EXPECT_FALSE(RemoveDllDirectory(cookie));
  // A handle that LoadLibraryW never returned is refused.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
}

}  // namespace
