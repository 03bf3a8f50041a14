/*
 * Puts a downloaded archive in place for a portable copy. apply_downloaded_update unpacks it into
 * update_temp beside the executable through stage_update_archive, then deletes the archive. It
 * writes update.sh from update_script_text, starts it detached under /bin/sh, and only then posts
 * WM_CLOSE to the main window. The script waits for this process to end before moving anything. On
 * any failure before the script starts, the staging folder and script are removed and the user is
 * shown a localised message box.
 */
#include "updater/update_apply.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_detached.h"
#include "updater/update_archive.h"
#include "updater/update_prompt.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

void tell(const char* text) { MessageBoxW(message_owner_window(), tr(text), tr("Update Error"), MB_OK | MB_ICONERROR); }

void remove_staging(const std::string& staging) {
  std::error_code error;
  std::filesystem::remove_all(staging, error);  // a link there goes, not what it names
}

}  // namespace

// Each ' ends the quote, adds an escaped quote and reopens: it's becomes 'it'\''s', and "" becomes
// ''.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string update_script_text(const UpdateScriptPaths& p) {
  const std::string unpack = p.folder + "/update_temp";
  // The staged root without its slash: "pkg/" gives <folder>/update_temp/pkg.
  const std::string staged =
      unpack + (p.staged_root.empty() ? "" : "/" + p.staged_root.substr(0, p.staged_root.size() - 1));
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Written by Sorvelin to put its update in place; it removes itself.\n";
  s += "pid=" + std::to_string(p.pid) + "\n";
  s += "folder=" + shell_quoted(p.folder) + "\n";
  s += "unpack=" + shell_quoted(unpack) + "\n";
  s += "staged=" + shell_quoted(staged) + "\n";
  s += "old=" + shell_quoted(p.folder + "/update_old") + "\n";
  s += "errors=" + shell_quoted(p.folder + "/update-not-applied.tmp") + "\n";
  s += "note=" + shell_quoted(p.folder + "/update-not-applied.txt") + "\n";
  s += "name=" + shell_quoted(p.executable) + "\n";
  s += "start=" + shell_quoted(p.launcher.empty() ? p.executable : p.launcher) + "\n";
  s += "script=" + shell_quoted(p.folder + "/update.sh") + "\n";
  // The find -exec children are separate shells; only the exported folder and old reach them.
  s += "export folder old\n";
  s += "echo 'Updating Sorvelin...'\n";
  s += "# Until the program has ended: a zombie that nobody has reaped yet has ended too.\n";
  s += "while kill -0 \"$pid\" 2>/dev/null; do\n";
  // The state letter follows the last ") " of the stat line, whatever the process name in
  // parentheses holds, because the greedy .* skips to it.
  s += "  state=$(sed -n 's/^.*) \\(.\\).*$/\\1/p' \"/proc/$pid/stat\" 2>/dev/null)\n";
  s += "  [ \"$state\" = Z ] && break\n";
  s += "  sleep 0.1\n";
  s += "done\n";
  s += "rm -rf -- \"$old\"\n";
  s += "# Folders are merged with those there; each file and link is moved in, and what it\n";
  s += "# replaces moved aside first. Moves within one file system: nothing is copied.\n";
  // Nothing moves unless the program and launcher lie in the staged tree as regular files, not
  // links; otherwise the else branch runs with no errors file.
  s += "if [ -f \"$staged/$name\" ] && [ ! -L \"$staged/$name\" ] && [ -f \"$staged/$start\" ] &&\n";
  s += "  [ ! -L \"$staged/$start\" ] && (\n";
  s += "  cd -- \"$staged\" &&\n";
  s += "  find . -mindepth 1 -type d -exec sh -c '\n";
  s += "    for d do\n";
  s += "      if [ -L \"$folder/$d\" ] || { [ -e \"$folder/$d\" ] && [ ! -d \"$folder/$d\" ]; }; then\n";
  s += "        mkdir -p -- \"$old/${d%/*}\" && mv -T -- \"$folder/$d\" \"$old/$d\" || exit 1\n";
  s += "      fi\n";
  s += "      [ -d \"$folder/$d\" ] || mkdir -- \"$folder/$d\" || exit 1\n";
  s += "    done' sh {} + &&\n";
  // For files and links, whatever stands at the same name is moved aside to old first, so the mv
  // -T into place replaces nothing.
  s += "  find . ! -type d -exec sh -c '\n";
  s += "    for f do\n";
  s += "      if [ -e \"$folder/$f\" ] || [ -L \"$folder/$f\" ]; then\n";
  s += "        mkdir -p -- \"$old/${f%/*}\" && mv -T -- \"$folder/$f\" \"$old/$f\" || exit 1\n";
  s += "      fi\n";
  s += "      mv -T -- \"$f\" \"$folder/$f\" || exit 1\n";
  s += "    done' sh {} +\n";
  s += ") 2>\"$errors\"; then\n";
  s += "  rm -f -- \"$errors\"\n";
  s += "else\n";
  s += "  # The old program back whole, and the failure told at its next start.\n";
  // Every file and link kept in old is moved back over its name; folders the update added stay.
  s += "  [ -d \"$old\" ] && ( cd -- \"$old\" && find . ! -type d -exec sh -c '\n";
  s += "    for f do mv -f -T -- \"$f\" \"$folder/$f\"; done' sh {} + )\n";
  // -s is false when errors is missing or empty, as when the first test fails and the subshell
  // never runs.
  s += "  [ -s \"$errors\" ] || echo 'The program was not found among the files to put in place.' >\"$errors\"\n";
  s += "  mv -f -- \"$errors\" \"$note\"\n";
  s += "fi\n";
  s += "rm -rf -- \"$old\" \"$unpack\"\n";
  // setsid gives the restarted program a session of its own, started in its folder with no
  // terminal input or output.
  s += "cd -- \"$folder\" && setsid \"$folder/$start\" </dev/null >/dev/null 2>&1 &\n";
  s += "rm -f -- \"$script\"\n";
  return s;
}

void apply_downloaded_update(WPARAM serial) {
  const std::wstring archive = downloaded_update_archive(serial);
  if (archive.empty() || GetFileAttributesW(archive.c_str()) == INVALID_FILE_ATTRIBUTES) {
    tell("Update file not found. The download may have failed.");
    return;
  }
  const std::wstring program = executable_path();
  const size_t slash = program.find_last_of(L"/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : program.substr(0, slash);
  const std::wstring name = slash == std::wstring::npos ? program : program.substr(slash + 1);
  // The launcher lies beside the program: the update brings both, and starts the launcher.
  const std::wstring launcher = launcher_path();
  // The launcher comes first because check_staged_tree finds the root by the first name, so the
  // root is where the launcher lies; when the launcher is the program, the list holds one name.
  const std::string launcher_name =
      launcher == program ? std::string() : win32::wstring_to_utf8(launcher.substr(launcher.find_last_of(L"/") + 1));
  std::vector<std::string> program_files = {win32::wstring_to_utf8(name)};
  if (!launcher_name.empty()) program_files.insert(program_files.begin(), launcher_name);

  // Downloaded code replaces ours only once it is known to lie where it should: unpacked
  // here, by the program, and judged as it lies on disk.
  const std::string staging = win32::wstring_to_utf8(folder) + "/update_temp";
  // stage_update_archive creates the staging folder afresh and fails on one already there, so any
  // remnant goes first.
  remove_staging(staging);
  const StagedUpdate staged = stage_update_archive(archive, program_files, staging);
  // Deleted whether or not staging worked.
  DeleteFileW(archive.c_str());  // the script reads the staged tree alone
  if (!staged.usable) {
    remove_staging(staging);
    tell(staged.disk_failed ? "The update could not be unpacked into Sorvelin's folder: the disk is full or the "
                              "folder cannot be written. Nothing was changed."
                            : "The downloaded update is not a usable Sorvelin archive. Nothing was changed.");
    return;
  }
  UpdateScriptPaths paths;
  paths.pid = GetCurrentProcessId();
  paths.folder = win32::wstring_to_utf8(folder);
  paths.staged_root = staged.root;
  paths.executable = win32::wstring_to_utf8(name);
  paths.launcher = launcher_name;
  const std::wstring script = folder + L"/update.sh";
  if (!win32::write_whole_file(script, update_script_text(paths)) ||
      !win32::start_detached_process(L"/bin/sh", {script}, folder)) {
    DeleteFileW(script.c_str());
    remove_staging(staging);
    tell("Failed to launch update script.");
    return;
  }
  // Posted only once the script is running.
  if (HWND main = g_main_window.load()) PostMessageW(main, WM_CLOSE, 0, 0);
}
