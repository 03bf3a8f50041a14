// Importing an OPML file of 10,000 named subscriptions into a fresh database file, as
// the Import OPML command does (the names are given, so no feed is fetched).
#include "core/settings.h"
#include "data/database.h"
#include "podcasts/opml.h"
#include "podcasts/opml_commands.h"
#include "platform/win32/win32.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// User plus system CPU seconds used so far, read again after the import so that the difference is
// the import's cost.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Outline count from the first argument, or 10,000; atoi gives 0 for text that is not a number,
  // and the body is then written empty.
  const int feeds = argc > 1 ? std::atoi(argv[1]) : 10000;
  char tmpl[] = "/tmp/opml_import_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // Set before db_open is called, so the module path lies inside the new temporary folder.
  set_module_path_for_tests(win32::utf8_to_wstring(dir + "/sorvelin"));
  if (!db_open()) return 1;
  {
    std::ofstream opml(dir + "/big.opml");
    opml << "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>\n";
    for (int i = 0; i < feeds; ++i)
      opml << "  <outline type=\"rss\" text=\"Podcast " << i << "\" xmlUrl=\"https://feeds.example/" << i
           << "/feed.xml\"/>\n";
    opml << "</body></opml>\n";
  }
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  // Only parsing and importing fall between the two clock readings; writing the file and opening
  // the database are left out.
  const OpmlImportCounts counts = import_opml_entries(parse_opml_file(win32::utf8_to_wstring(dir + "/big.opml")));
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("feeds %d: imported %d, skipped %d, wall %.3f s, cpu %.3f s\n", feeds, counts.imported, counts.skipped,
              wall_s, cpu_seconds() - cpu);
  db_close();
  // The shell removes the whole temporary folder, including the OPML and the database.
  std::system(("rm -rf '" + dir + "'").c_str());
  // Exits 0 only when the imported count equals the number of outlines that were written.
  return counts.imported == feeds ? 0 : 1;
}
