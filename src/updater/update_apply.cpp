#include "updater/update_apply.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_detached.h"
#include "updater/update_archive.h"
#include "updater/update_prompt.h"

namespace {

void tell(const char* text) { MessageBoxW(message_owner_window(), tr(text), tr("Update Error"), MB_OK | MB_ICONERROR); }

// python3's zipfile keeps no permissions of its own: they come from each member's
// Unix attributes. No single quote may appear in it.
const char kUnzip[] =
    "import os, sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
    "    for info in z.infolist():\n"
    "        path = z.extract(info, sys.argv[2])\n"
    "        mode = (info.external_attr >> 16) & 0o777\n"
    "        if mode and not info.is_dir():\n"
    "            os.chmod(path, mode)\n";

}  // namespace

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
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Written by Sorvelin to put its update in place; it removes itself.\n";
  s += "pid=" + std::to_string(p.pid) + "\n";
  s += "archive=" + shell_quoted(p.archive) + "\n";
  s += "folder=" + shell_quoted(p.folder) + "\n";
  s += "unpack=" + shell_quoted(unpack) + "\n";
  s += "source=" + shell_quoted(unpack + (p.archive_root.empty() ? "" : "/" + p.archive_root.substr(
                                                                               0, p.archive_root.size() - 1))) +
       "\n";
  s += "name=" + shell_quoted(p.executable) + "\n";
  s += "script=" + shell_quoted(p.folder + "/update.sh") + "\n";
  s += "echo 'Updating Sorvelin...'\n";
  s += "# Until the program has ended: a zombie that nobody has reaped yet has ended too.\n";
  s += "while kill -0 \"$pid\" 2>/dev/null; do\n";
  s += "  state=$(sed -n 's/^.*) \\(.\\).*$/\\1/p' \"/proc/$pid/stat\" 2>/dev/null)\n";
  s += "  [ \"$state\" = Z ] && break\n";
  s += "  sleep 0.1\n";
  s += "done\n";
  s += "rm -rf -- \"$unpack\"\n";
  s += "if mkdir -- \"$unpack\" && ";
  if (p.zip) s += "python3 -c " + shell_quoted(kUnzip) + " \"$archive\" \"$unpack\"";
  else s += "tar -x -f \"$archive\" -C \"$unpack\"";
  s += " && [ -f \"$source/$name\" ]; then\n";
  s += "  # The user's own files stay as they are, whatever the archive holds.\n";
  s += "  for kept in Sorvelin.ini Sorvelin.db Sorvelin.db-wal Sorvelin.db-shm Sorvelin.db-journal downloads "
       "installed.txt update.sh update_temp; do\n";
  s += "    rm -rf -- \"$source/$kept\"\n";
  s += "  done\n";
  s += "  chmod u+x -- \"$source/$name\"\n";
  s += "  cp -R -P -f -- \"$source/.\" \"$folder/\"\n";
  s += "fi\n";
  s += "rm -rf -- \"$unpack\"\n";
  s += "rm -f -- \"$archive\"\n";
  s += "cd -- \"$folder\" && setsid \"$folder/$name\" </dev/null >/dev/null 2>&1 &\n";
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

  // Downloaded code replaces ours only once it is known to unpack where it should.
  const ArchiveCheck check = check_update_archive(archive, win32::wstring_to_utf8(name));
  if (!check.usable) {
    DeleteFileW(archive.c_str());
    tell("The downloaded update is not a usable Sorvelin archive. Nothing was changed.");
    return;
  }
  UpdateScriptPaths paths;
  paths.pid = GetCurrentProcessId();
  paths.archive = win32::wstring_to_utf8(archive);
  paths.folder = win32::wstring_to_utf8(folder);
  paths.archive_root = check.root;
  paths.executable = win32::wstring_to_utf8(name);
  paths.zip = check.zip;
  const std::wstring script = folder + L"/update.sh";
  if (!win32::write_whole_file(script, update_script_text(paths)) ||
      !win32::start_detached_process(L"/bin/sh", {script}, folder)) {
    tell("Failed to launch update script.");
    return;
  }
  if (HWND main = g_main_window.load()) PostMessageW(main, WM_CLOSE, 0, 0);
}
