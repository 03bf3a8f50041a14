// Open, save and browse-for-folder dialogs on QFileDialog (Qt's own, not the desktop's:
// it runs offscreen and screen readers read it), shown in our own modal loop.
#include "platform/win32/win32_commdlg.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_msgbox.h"
#include "platform/win32/win32_test.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

DWORD g_error = 0;

// One pair from lpstrFilter: the label as the program wrote it and its patterns, split at ';'.
struct Filter {
  QString name;
  QStringList patterns;
};

// "Name\0*.a;*.b\0...\0\0"
std::vector<Filter> parse_filters(LPCWSTR filter) {
  std::vector<Filter> filters;
  if (!filter) return filters;
  const wchar_t* p = filter;
  // Each round reads a NUL-ended name, then a NUL-ended pattern string, and the list ends at an
  // empty string. A name with nothing after it stops the parse without adding a filter. For
  // example, "Text\0*.txt\0\0" gives the single filter {Text, [*.txt]}.
  while (*p) {
    QString name = QString::fromWCharArray(p);
    p += wcslen(p) + 1;
    if (!*p) break;
    QString patterns = QString::fromWCharArray(p);
    p += wcslen(p) + 1;
    Filter f{name, {}};
    // Empty pieces from ";;" or a trailing ';' are skipped and each pattern is trimmed, so "*.a;
    // *.b;" gives [*.a, *.b].
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts))
      f.patterns << pattern.trimmed();
    filters.push_back(f);
  }
  return filters;
}

// Qt reads a filter's patterns from its last parentheses: "Name (*.a *.b)". The dialog
// shows the name only, the label as the program wrote it, as Windows does: a list of 37
// patterns is not a name to read at every visit of the box.
QString qt_filter(const Filter& filter) {
  // For example, " Playlists " with [*.m3u, *.pls] becomes "Playlists (*.m3u *.pls)".
  return filter.name.trimmed() + QStringLiteral(" (") + filter.patterns.join(u' ') + u')';
}

// The place of the filter the dialog names, given whole or by the name it shows.
qsizetype filter_place(const QStringList& names, const QString& named) {
  // An exact match comes first, for when the dialog hands back the whole "Name (patterns)" string.
  const qsizetype whole = names.indexOf(named);
  if (whole >= 0) return whole;
  // Otherwise the part before the last '(' is trimmed and compared, so "Playlists" finds
  // "Playlists (*.m3u *.pls)". No match gives -1, which callers turn into index 0 by adding one.
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].left(names[i].lastIndexOf(u'(')).trimmed() == named.trimmed()) return i;
  return -1;
}

// A filter with no patterns matches nothing.
bool matches(const Filter& filter, const QString& file_name) {
  for (const QString& pattern : filter.patterns)
    if (QDir::match(pattern, file_name)) return true;
  return false;
}

// The extension a filter stands for, when it names exactly one ("*.m3u").
QString filter_extension(const std::vector<Filter>& filters, DWORD index) {
  // The index is 1-based, like nFilterIndex, so 0 or a value past the end gives no extension.
  if (index < 1 || index > filters.size()) return {};
  const QStringList& patterns = filters[index - 1].patterns;
  // Only the first pattern counts. [*.m3u, *.pls] gives "m3u", while "*", "*.*" and "*.mp?" give
  // none.
  if (patterns.isEmpty() || !patterns[0].startsWith(QStringLiteral("*."))) return {};
  QString ext = patterns[0].mid(2);
  if (ext.isEmpty() || ext.contains(u'*') || ext.contains(u'?')) return {};
  return ext;
}

// The chosen filter's own extension wins. lpstrDefExt applies only when that filter names none;
// for example, a "*.*" filter with lpstrDefExt "txt" gives "txt".
QString default_extension(const OPENFILENAMEW* ofn, const std::vector<Filter>& filters, DWORD index) {
  QString ext = filter_extension(filters, index);
  if (ext.isEmpty() && ofn->lpstrDefExt) ext = QString::fromWCharArray(ofn->lpstrDefExt);
  return ext;
}

// The current 1-based index stays when its filter already matches the name. Otherwise the first
// matching filter wins, and with no match the index is unchanged. For example, "a.pls" with
// current 1 = [*.m3u] and 2 = [*.pls] gives 2.
DWORD filter_index_for(const QString& file_name, const std::vector<Filter>& filters, DWORD current) {
  if (current >= 1 && current <= filters.size() && matches(filters[current - 1], file_name))
    return current;
  for (size_t i = 0; i < filters.size(); ++i)
    if (matches(filters[i], file_name)) return static_cast<DWORD>(i + 1);
  return current;
}

// A queued answer, checked as the dialog would check what a user typed.
bool check_answer(const OPENFILENAMEW* ofn, bool save, const std::vector<Filter>& filters,
                  DWORD* index, std::vector<std::wstring>* paths, std::wstring* problem) {
  // An empty queued answer counts as a cancel, with no problem written.
  if (paths->empty()) return false;
  DWORD flags = ofn->Flags;
  if (paths->size() > 1 && (save || !(flags & OFN_ALLOWMULTISELECT))) {
    *problem = L"several paths for a dialog that takes one";
    return false;
  }
  // Each path is rewritten in place to its absolute form, so these are the paths write_result
  // hands back.
  for (std::wstring& path : *paths) {
    QFileInfo info(QString::fromStdWString(path));
    QString absolute = info.absoluteFilePath();
    // A save name without a suffix gets the current filter's default extension, so "notes" under
    // [*.txt] becomes notes.txt in the working folder.
    if (save && info.suffix().isEmpty()) {
      QString ext = default_extension(ofn, filters, *index);
      if (!ext.isEmpty()) absolute += u'.' + ext;
    }
    // info is reset to the final path so the checks below see the added extension.
    info.setFile(absolute);
    path = absolute.toStdWString();
    // Either flag requires the folder to exist. For a save, OFN_FILEMUSTEXIST only checks the
    // folder, because the file check below is for open.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !info.absoluteDir().exists()) {
      *problem = path + L": the folder does not exist";
      return false;
    }
    if (!save && (flags & OFN_FILEMUSTEXIST) && !info.isFile()) {
      *problem = path + L": the file does not exist";
      return false;
    }
    // This check applies whatever the flags are.
    if (info.isDir()) {
      *problem = path + L": is a folder";
      return false;
    }
    // Only a file that exists and is not writable fails; a new name passes.
    if ((flags & OFN_NOREADONLYRETURN) && info.exists() && !info.isWritable()) {
      *problem = path + L": is read-only";
      return false;
    }
  }
  // The overwrite prompt and the filter choice look at the first path only.
  QFileInfo first(QString::fromStdWString((*paths)[0]));
  if (save && (flags & OFN_OVERWRITEPROMPT) && first.exists()) {
    // Qt's own words for it, so that they come in the layer's language.
    const std::wstring text =
        QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(first.fileName()).toStdWString();
    const std::wstring caption = QFileDialog::tr("Save As").toStdWString();
    // The default button is No, and any answer but Yes leaves the call unaccepted with the problem
    // written down.
    if (MessageBoxW(ofn->hwndOwner, text.c_str(), caption.c_str(),
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      *problem = (*paths)[0] + L": not replaced";
      return false;
    }
  }
  *index = filter_index_for(first.fileName(), filters, *index);
  return true;
}

// Shows a Qt file dialog set up from ofn and waits for it in the layer's modal loop. It appends
// the chosen files to paths, stores the final 1-based filter in index, and returns false on cancel
// or when nothing was selected.
bool run_file_dialog(const OPENFILENAMEW* ofn, bool save, const std::vector<Filter>& filters,
                     DWORD* index, std::vector<std::wstring>* paths) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Labels show without the " (patterns)" part that qt_filter appended.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QString title = ofn->lpstrTitle ? QString::fromWCharArray(ofn->lpstrTitle)
                                  : (save ? QFileDialog::tr("Save As") : QFileDialog::tr("Open"));
  dialog.setWindowTitle(title);
  QStringList names;
  for (const Filter& filter : filters) names << qt_filter(filter);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // An nFilterIndex of 0 or out of range leaves Qt's own first selection.
    if (*index >= 1 && *index <= static_cast<DWORD>(names.size())) dialog.selectNameFilter(names[*index - 1]);
  }
  QString dir = ofn->lpstrInitialDir ? QString::fromWCharArray(ofn->lpstrInitialDir) : QString();
  // An absolute starting name also sets the folder, taking precedence over lpstrInitialDir.
  if (ofn->lpstrFile && ofn->lpstrFile[0]) {
    QFileInfo initial(QString::fromWCharArray(ofn->lpstrFile));
    if (initial.isAbsolute()) dir = initial.absolutePath();
    dialog.selectFile(initial.fileName());
  }
  if (!dir.isEmpty()) dialog.setDirectory(dir);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Without OFN_OVERWRITEPROMPT, Qt's replace prompt is turned off, matching check_answer, which
    // asks only with the flag.
    if (!(ofn->Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The extension follows the chosen filter, as on Windows.
    auto update_suffix = [&](const QString& name_filter) {
      // A label not found gives place -1 and i = 0, so the suffix falls back to the index the
      // program passed.
      DWORD i = static_cast<DWORD>(filter_place(names, name_filter) + 1);
      dialog.setDefaultSuffix(default_extension(ofn, filters, i ? i : *index));
    };
    // The suffix is set once for the starting filter, and again by the signal each time the user
    // picks another filter.
    update_suffix(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, update_suffix);
  } else if (ofn->Flags & OFN_ALLOWMULTISELECT) {
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog.setFileMode((ofn->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }

  bool done = false;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { done = true; });
  {
    // The loop ends when the dialog finishes, is no longer visible, or modal reports its owner
    // lost. The dialog is hidden while modal is still in scope.
    win32::ModalOwner modal(ofn->hwndOwner, &dialog);
    dialog.show();
    win32::run_modal_loop(nullptr, [&] { return done || !dialog.isVisible() || modal.owner_lost(); });
    dialog.hide();
  }
  // QDialog's result stays Rejected unless accept ran, so a loop ended by a lost owner counts as a
  // cancel.
  if (dialog.result() != QDialog::Accepted) return false;
  for (const QString& file : dialog.selectedFiles()) paths->push_back(file.toStdWString());
  qsizetype chosen = filter_place(names, dialog.selectedNameFilter());
  // A label that isn't found leaves index as the program passed it.
  if (chosen >= 0) *index = static_cast<DWORD>(chosen + 1);
  return !paths->empty();
}

// Returns the part after the last '/' or '\\', or the whole string when neither occurs; a path
// ending in a slash gives an empty string.
std::wstring name_of(const std::wstring& path) {
  size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

BOOL write_result(LPOPENFILENAMEW ofn, const std::vector<std::wstring>& paths) {
  bool multi = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  std::wstring out;
  size_t offset = 0, extension = 0;
  // For one path, the offset points past the last slash, and the extension points past the last
  // dot of the name, or at the end when the name has no dot. For example, "C:/x/a.txt" gives
  // offset 5 and extension 7, while "/x.d/a" gives extension 6, its size.
  if (paths.size() == 1) {
    out = paths[0];
    size_t slash = out.find_last_of(L"/\\");
    offset = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = out.find_last_of(L'.');
    extension = (dot != std::wstring::npos && dot >= offset) ? dot + 1 : out.size();
  } else {
    // For several paths, the output is the first path's folder, then each name relative to it,
    // NUL-separated. For example, "/m" with a and b gives "/m\0a\0b" with offset 3.
    QString folder = QFileInfo(QString::fromStdWString(paths[0])).absolutePath();
    QDir dir(folder);
    out = folder.toStdWString();
    offset = out.size() + 1;
    for (const std::wstring& path : paths) {
      out += L'\0';
      out += dir.relativeFilePath(QString::fromStdWString(path)).toStdWString();
    }
  }
  // One NUL ends the string, and a second closes the list when multiselect is set; the example
  // above needs 7 + 2 = 9.
  size_t needed = out.size() + (multi ? 2 : 1);
  if (!ofn->lpstrFile || ofn->nMaxFile < needed) {
    // The size needed goes into the first character, as the header describes, whenever the buffer
    // has room for one.
    if (ofn->lpstrFile && ofn->nMaxFile > 0) ofn->lpstrFile[0] = static_cast<wchar_t>(needed);
    g_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::wmemcpy(ofn->lpstrFile, out.data(), out.size());
  ofn->lpstrFile[out.size()] = L'\0';
  if (multi) ofn->lpstrFile[out.size() + 1] = L'\0';
  ofn->nFileOffset = static_cast<WORD>(offset);
  ofn->nFileExtension = static_cast<WORD>(extension);
  // Several paths write an empty title.
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
    win32::copy_to_buffer(paths.size() == 1 ? name_of(paths[0]) : std::wstring(),
                          ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
  return TRUE;
}

BOOL file_dialog(LPOPENFILENAMEW ofn, bool save) {
  // Called off the UI thread, the whole call runs again on that thread and its result is returned.
  if (!win32::on_ui_thread()) {
    BOOL result = FALSE;
    win32::run_on_ui_thread([&] { result = file_dialog(ofn, save); });
    return result;
  }
  // The error is reset on every call, so a success or a cancel reads back as 0.
  g_error = 0;
  if (!ofn) {
    g_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  // Each call past the null check writes this record, with paths on success and problem when a
  // check or the buffer failed.
  win32_test::FileDialogRecord record{ofn->hwndOwner, save, false,
                                      ofn->lpstrTitle ? ofn->lpstrTitle : L"", ofn->Flags, {}, {}};
  std::vector<Filter> filters = parse_filters(ofn->lpstrFilter);
  DWORD index = ofn->nFilterIndex;
  std::vector<std::wstring> paths;
  bool accepted = false;
  // A queued answer is checked and nothing is shown. With no answer queued and unattended set, the
  // call returns FALSE like a cancel.
  if (win32::take_file_dialog_answer(&paths))
    accepted = check_answer(ofn, save, filters, &index, &paths, &record.problem);
  else if (!win32::unattended())
    accepted = run_file_dialog(ofn, save, filters, &index, &paths);

  BOOL result = FALSE;
  if (accepted) {
    result = write_result(ofn, paths);
    if (result) {
      // nFilterIndex is written back only on success and only when there were filters.
      if (!filters.empty()) ofn->nFilterIndex = index;
      record.paths = paths;
    } else {
      record.problem = L"the buffer is too small";
    }
  }
  win32::record_file_dialog(record);
  return result;
}

// Our item id list: a tag and the folder's path.
constexpr uint32_t kPidlTag = 0x4c444950;  // "PIDL"
// The tag comes first so path_pidl can tell these lists from other pointers. path is NUL-ended and
// runs past its declared single element.
struct PathPidl {
  uint32_t tag;
  wchar_t path[1];
};

PIDLIST_ABSOLUTE make_pidl(const std::wstring& path) {
  // malloc, so that any CoTaskMemFree built on free() releases it.
  auto* pidl = static_cast<PathPidl*>(std::malloc(sizeof(PathPidl) + path.size() * sizeof(wchar_t)));
  if (!pidl) return nullptr;
  pidl->tag = kPidlTag;
  std::wmemcpy(pidl->path, path.c_str(), path.size() + 1);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(pidl);
}

// Null, or a block whose first field is not the tag, gives null.
const PathPidl* path_pidl(PCIDLIST_ABSOLUTE pidl) {
  auto* p = reinterpret_cast<const PathPidl*>(pidl);
  return p && p->tag == kPidlTag ? p : nullptr;
}

bool run_folder_dialog(LPBROWSEINFOW info, std::wstring* path) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setWindowTitle(info->lpszTitle ? QString::fromWCharArray(info->lpszTitle)
                                        : QFileDialog::tr("Find Directory"));
  // Only a pidlRoot made by make_pidl sets the start folder; any other is ignored.
  if (const PathPidl* root = path_pidl(info->pidlRoot))
    dialog.setDirectory(QString::fromWCharArray(root->path));
  bool done = false;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { done = true; });
  {
    win32::ModalOwner modal(info->hwndOwner, &dialog);
    dialog.show();
    win32::run_modal_loop(nullptr, [&] { return done || !dialog.isVisible() || modal.owner_lost(); });
    dialog.hide();
  }
  if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = dialog.selectedFiles().first().toStdWString();
  return true;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return file_dialog(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return file_dialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_error; }

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  // A null info returns null before any hop to the UI thread, and no record is written.
  if (!info) return nullptr;
  if (!win32::on_ui_thread()) {
    PIDLIST_ABSOLUTE result = nullptr;
    win32::run_on_ui_thread([&] { result = SHBrowseForFolderW(info); });
    return result;
  }
  win32_test::FileDialogRecord record{info->hwndOwner, false, true,
                                      info->lpszTitle ? info->lpszTitle : L"", info->ulFlags, {}, {}};
  std::wstring path;
  bool accepted = false;
  // An empty queued path is a cancel with no problem. A non-empty one is made absolute and must be
  // an existing folder.
  if (win32::take_folder_dialog_answer(&path)) {
    if (!path.empty()) {
      QFileInfo folder(QString::fromStdWString(path));
      path = folder.absoluteFilePath().toStdWString();
      accepted = folder.isDir();
      if (!accepted) record.problem = path + L": not an existing folder";
    }
  } else if (!win32::unattended()) {
    accepted = run_folder_dialog(info, &path);
  }
  if (!accepted) {
    win32::record_file_dialog(record);
    return nullptr;
  }
  // The display name is the last component, or the whole path when that component is empty,
  // bounded by MAX_PATH.
  if (info->pszDisplayName) {
    std::wstring name = name_of(path);
    win32::copy_to_buffer(name.empty() ? path : name, info->pszDisplayName, MAX_PATH);
  }
  record.paths = {path};
  win32::record_file_dialog(record);
  // The caller frees the result with CoTaskMemFree.
  return make_pidl(path);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
  const PathPidl* p = path_pidl(pidl);
  if (!p || !path) return FALSE;
  // There is no size limit, so path must have room for the stored path and its NUL.
  std::wcscpy(path, p->path);
  return TRUE;
}

// Weak: another part of the layer that hands out CoTaskMemAlloc blocks may define its own.
__attribute__((weak)) void CoTaskMemFree(LPVOID block) { std::free(block); }
