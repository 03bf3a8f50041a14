// Many threads writing one INI file: no write is lost and no reader ever sees a torn file.
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Eight writers with 25 keys each, so the final check expects 200 distinct entries.
constexpr int kThreads = 8;
constexpr int kKeysPerThread = 25;

// Passed to a thread by pointer. Each Job lives in the jobs vector, which is filled completely
// before any thread starts, so the pointers stay valid.
struct Job {
  std::wstring file;
  int index;
};

// Writes this thread's keys into section T0 or T1 by index parity, so four threads race inside
// each section. For example, index 5 writes k5_0 to k5_24 under T1. It returns 1 on the first
// failed write, and the test reads that back as the exit code.
DWORD WINAPI write_own_keys(LPVOID parameter) {
  const auto* job = static_cast<const Job*>(parameter);
  const std::wstring section = L"T" + std::to_wstring(job->index % 2);
  for (int i = 0; i < kKeysPerThread; ++i) {
    const std::wstring key = L"k" + std::to_wstring(job->index) + L"_" + std::to_wstring(i);
    const std::wstring value = L"v" + std::to_wstring(i);
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), job->file.c_str()))
      return 1;
  }
  return 0;
}

TEST(ProfileConcurrency, EightWritersOneFile) {
  std::string folder = (fs::temp_directory_path() / "sorvelin-ini-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/shared.ini";
  const std::wstring file = win32::utf8_to_wstring(path);
  // The file is seeded before the watcher starts, so an empty read counts as torn rather than as
  // not yet created.
  std::ofstream(path) << "; shared\n";

  // A watcher reads the raw file all along: every version must be whole.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread watcher([&] {
    // The empty alternative lets blank lines pass. Every other line must be the seed comment, a
    // section header or a key that some thread wrote.
    const std::regex line(R"(; shared|\[T[01]\]|k\d+_\d+=v\d+|)");
    while (!stop) {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      // An empty read, or one without a final newline, is a half-written file.
      if (bytes.empty() || bytes.back() != '\n') ++torn;
      size_t start = 0;
      while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        // A trailing fragment with no newline was already counted above.
        if (end == std::string::npos) break;
        if (!std::regex_match(bytes.substr(start, end - start), line)) ++torn;
        start = end + 1;
      }
    }
  });

  // All jobs are pushed before any thread is created, since a later push_back could move them
  // while a thread still holds a pointer.
  std::vector<Job> jobs;
  for (int t = 0; t < kThreads; ++t) jobs.push_back({file, t});
  std::vector<HANDLE> threads;
  for (auto& job : jobs)
    threads.push_back(CreateThread(nullptr, 0, write_own_keys, &job, 0, nullptr));
  for (HANDLE thread : threads) {
    // A writer still running after 60 seconds fails the test outright.
    ASSERT_EQ(WaitForSingleObject(thread, 60000), DWORD(WAIT_OBJECT_0));
    // Starts at 1, so a failed GetExitCodeThread reads as a failed writer.
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
  }
  // The watcher is stopped only after every writer is done, so it has observed the file through
  // all the writes.
  stop = true;
  watcher.join();
  EXPECT_EQ(torn, 0);

  for (int t = 0; t < kThreads; ++t) {
    const std::wstring section = L"T" + std::to_wstring(t % 2);
    for (int i = 0; i < kKeysPerThread; ++i) {
      const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
      wchar_t value[32];
      // A lost write reads back as the default "missing". The key name is printed with any
      // mismatch.
      GetPrivateProfileStringW(section.c_str(), key.c_str(), L"missing", value, 32, file.c_str());
      EXPECT_EQ(std::wstring(value), L"v" + std::to_wstring(i)) << win32::wstring_to_utf8(key);
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"shared.ini"});  // no temporary left behind
  fs::remove_all(folder);
}

}  // namespace
