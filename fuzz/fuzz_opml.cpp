// The OPML reader, on the input as a file, and the export of what it read: read back,
// the export gives the same names and URLs.
#include "fuzz_scratch.h"

#include "podcasts/opml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::scratch_path("input.opml");
  fuzz::write_file(input, data, size);
  const std::vector<OpmlEntry> entries = parse_opml_file(std::wstring(input.begin(), input.end()));
  std::vector<PodcastSubscription> subscriptions;
  for (const OpmlEntry& e : entries) {
    fuzz::check(!e.feed_url.empty(), "an entry has a feed URL");
    PodcastSubscription s;
    s.name = e.name;
    s.feed_url = e.feed_url;
    subscriptions.push_back(s);
  }
  const std::string output = fuzz::scratch_path("output.opml");
  fuzz::check(write_opml_file(std::wstring(output.begin(), output.end()), subscriptions), "the export is written");
  const std::vector<OpmlEntry> again = parse_opml_file(std::wstring(output.begin(), output.end()));
  if (!subscriptions.empty()) {
    fuzz::check(again.size() == entries.size(), "every exported feed reads back");
    for (size_t i = 0; i < again.size() && i < entries.size(); ++i)
      fuzz::check(again[i].feed_url == entries[i].feed_url && again[i].name == entries[i].name,
                  "names and URLs read back as exported");
  }
  return 0;
}
