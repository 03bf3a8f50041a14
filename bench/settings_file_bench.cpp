// A 50 MB settings file of each shape (millions of sections, a million lines in one
// section, one line of 50 MB) read once, then saved as the program saves: a batch of a
// hundred keys, first new to the file, then the same again (a save that changes
// nothing). Prints the time of each step and the memory at its peak.
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_system.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = 50u << 20;

std::string shape_text(int shape) {
  std::string text = "[Playback]\nVolume=37\n";
  char line[64];
  if (shape == 0)
    for (int i = 0; text.size() < kBytes; ++i) text.append(line, size_t(std::snprintf(line, sizeof line, "[Extra%07d]\nA=1\n", i)));
  if (shape == 1) {
    text += "[Extra]\n";
    for (int i = 0; text.size() < kBytes; ++i)
      text.append(line, size_t(std::snprintf(line, sizeof line, "Key%07d=a value of some forty bytes\n", i)));
  }
  if (shape == 2) text += "[Extra]\nLong=" + std::string(kBytes, 'x') + "\n";
  return text;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void save(const std::wstring& file) {
  win32::begin_profile_batch(file);
  for (int i = 0; i < 100; ++i) {
    const std::wstring section = L"Section" + std::to_wstring(i % 10);
    const std::wstring key = L"Key" + std::to_wstring(i);
    WritePrivateProfileStringW(section.c_str(), key.c_str(), L"1", file.c_str());
  }
  win32::end_profile_batch(file);
}

}  // namespace

int main() {
  const char* names[] = {"millions of sections", "a million lines in a section", "one line of 50 MB"};
  char pattern[] = "/tmp/sorvelin-settings-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  for (int shape = 0; shape < 3; ++shape) {
    const std::string path = folder + "/Sorvelin" + std::to_string(shape) + ".ini";
    std::ofstream(path, std::ios::binary) << shape_text(shape);
    const std::wstring file = win32::utf8_to_wstring(path);
    auto start = Clock::now();
    wchar_t value[32];
    GetPrivateProfileStringW(L"Playback", L"Volume", L"", value, 32, file.c_str());
    const double read = seconds_since(start);
    start = Clock::now();
    save(file);
    const double first = seconds_since(start);
    start = Clock::now();
    save(file);
    const double again = seconds_since(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-30s read %.2f s, first save %.2f s, save changing nothing %.2f s, peak %ld MB\n", names[shape], read,
                first, again, usage.ru_maxrss / 1024);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
