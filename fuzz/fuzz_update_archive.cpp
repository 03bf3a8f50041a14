// The downloaded update archive unpacked and judged, on the input as the archive file:
// tar under any of libarchive's filters, or zip. Whatever it holds, nothing is written
// outside the staging folder, and a usable one has the program as a regular file.
#include "fuzz_scratch.h"

#include "updater/update_archive.h"

#include <sys/stat.h>

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const std::string path = fuzz::scratch_path("update.tar.gz");
  static const std::string program = fuzz::scratch_path("program");
  const std::string staging = program + "/update_temp";
  std::error_code ignored;
  fs::remove_all(program, ignored);
  fs::create_directory(program);
  fuzz::write_file(path, data, size);
  const StagedUpdate staged = stage_update_archive(std::wstring(path.begin(), path.end()), {"sorvelin", "sorvelin-bin"}, staging);
  fuzz::check(staged.usable || staged.root.empty(), "a root only for a usable archive");
  if (!staged.root.empty())
    fuzz::check(staged.root.back() == '/' && staged.root.find('/') == staged.root.size() - 1 && staged.root != "/" &&
                    staged.root != "../" && staged.root != "./",
                "the root is one folder inside");
  if (staged.usable) {
    struct stat info {};
    fuzz::check(lstat((staging + "/" + staged.root + "sorvelin").c_str(), &info) == 0 && S_ISREG(info.st_mode),
                "the program is a regular file");
  }
  int beside = 0;
  for (const auto& entry : fs::directory_iterator(fuzz::scratch_folder())) beside += entry.path() != path;
  for (const auto& entry : fs::directory_iterator(program)) beside += entry.path() != staging;
  fuzz::check(beside == 1, "nothing beside the staging folder");
  return 0;
}
