// The program on a test's desktop with Orca reading it: the desktop, Orca and the
// program started in turn, up once Orca has named the program's window.
#pragma once

#include "desktop_program.h"
#include "orca_reader.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace desktop_test {

// Starts all three in `root`, the program in `language` with the changes to its
// environment that `changes` gives once Orca is up (they may name Orca's speech daemon),
// and `files` of `root` to play. Empty when all are up and Orca has named the window and
// gone quiet, else why not; `*skip` is set when another Orca of this user keeps ours from
// starting.
inline std::string start_orca_and_program(Desktop& desktop, OrcaReader& orca, const fs::path& root,
                                          const std::string& language,
                                          const std::function<std::map<std::string, std::string>()>& changes,
                                          pid_t* program,
                                          bool* skip,
                                          const std::vector<std::string>& files = {}) {
  *skip = false;
  std::string why;
  if (!desktop.start(root, &why)) return why;
  if (!orca.start(desktop, root, &why)) {
    *skip = orca.another_running();
    return *skip ? "another Orca runs for this user" : why;
  }
  std::map<std::string, std::string> env = program_environment(desktop, root, language, true);
  if (changes)
    for (const auto& [name, value] : changes()) env[name] = value;
  *program = start_program_in(root, files, env);
  if (*program <= 0) return "the program did not start";
  const std::string not_up = wait_main_area_up(desktop, *program, root);
  if (!not_up.empty()) return not_up;
  const auto named = [](const std::string& t) { return t.rfind("Sorvelin", 0) == 0; };
  if (!orca.wait_said(0, named, desktop, 20)) return "Orca did not name the window:\n" + orca.said_since(0);
  orca.wait_quiet(desktop, 700, 10);
  return {};
}

// Sends `keys` and waits until Orca says a line `matches` accepts, or presents one and
// cuts it short for the key (Orca 48, OrcaReader::cut_by_its_key): the place of the line
// said, -1 for one cut, -2 for neither; `*from` is where the lines after the key begin.
template <typename Match>
int key_then_said_or_cut(Desktop& desktop, OrcaReader& orca, const std::string& keys, Match matches, size_t* from,
                         int seconds) {
  *from = orca.mark();
  const double since = time_of_day();
  desktop.key(keys);
  return orca.wait_said_or_cut(*from, since, matches, desktop, seconds);
}

}  // namespace desktop_test
