// The program as a user has it, copied where a test runs it: the launcher a user starts
// and, beside it, the program it becomes. Needs SORVELIN_EXE (the launcher) and
// SORVELIN_PROGRAM_EXE (the program) from the test program's build.
#pragma once

#include <filesystem>

namespace program_copy {

// Copies the launcher to `launcher` and the program into the same folder under its own
// name; `launcher` is what the test starts.
inline void copy_program(const std::filesystem::path& launcher,
                         std::filesystem::copy_options options = std::filesystem::copy_options::none) {
  namespace fs = std::filesystem;
  const fs::path program = SORVELIN_PROGRAM_EXE;
  fs::copy_file(SORVELIN_EXE, launcher, options);
  fs::copy_file(program, launcher.parent_path() / program.filename(), options);
}

}  // namespace program_copy
