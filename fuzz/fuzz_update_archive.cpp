// The downloaded update archive's check, on the input as the archive file: tar under
// any of libarchive's filters, or zip.
#include "fuzz_scratch.h"

#include "updater/update_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratch_path("update.tar.gz");
  fuzz::write_file(path, data, size);
  const ArchiveCheck check = check_update_archive(std::wstring(path.begin(), path.end()), "sorvelin");
  fuzz::check(check.usable || check.root.empty(), "a root only for a usable archive");
  if (!check.root.empty())
    fuzz::check(check.root.back() == '/' && check.root.find('/') == check.root.size() - 1 && check.root != "/" &&
                    check.root != "../" && check.root != "./",
                "the root is one folder inside");
  return 0;
}
