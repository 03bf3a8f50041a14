// The release feed's answer as the check reads it: the first release, its tag, commit
// and Version line, and the archive chosen for each machine from its asset list.
#include "fuzz_scratch.h"

#include "updater/release_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);

  for (const char* machine : {"x86_64", "aarch64", "unknown"}) {
    const UpdateInfo info = read_release_feed(body, machine, "1.2.3", "abcdef0");
    fuzz::check(info.error.empty() == !info.archive_url.empty(), "an archive, or an error saying why not");
    fuzz::check(info.archive_url.empty() || body.find(info.archive_url) != std::string::npos,
                "the archive's URL comes from the feed");
    fuzz::check(info.commit.find_first_not_of("0123456789abcdef") == std::string::npos, "a commit is hex");
    fuzz::check(info.version.size() <= body.size() && info.commit.size() <= body.size(), "texts from the feed");
    const std::string asset = choose_release_asset(body, machine);
    fuzz::check(asset.empty() || body.find(asset) != std::string::npos, "an asset's URL comes from the text");
  }

  for (const char* key : {"tag_name", "body", "name", "browser_download_url", "assets"}) {
    const std::string value = json_find_string(body, key);
    fuzz::check(value.size() < body.size() || value.empty(), "a value is part of the text");
  }
  for (const char open : {'{', '['}) {
    const size_t at = body.find(open);
    if (at == std::string::npos) continue;
    const std::string block = balanced_block(body, at, open, open == '{' ? '}' : ']');
    fuzz::check(!block.empty() && block[0] == open && body.compare(at, block.size(), block) == 0,
                "a block starts at its opening and is part of the text");
  }
  return 0;
}
