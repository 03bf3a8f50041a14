// The result of a check, shown; the question; the download with its progress dialog,
// which has a message loop of its own until the download thread reports its end.
#include "updater/update_prompt.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "resources/dialog_update_progress.h"
#include "updater/build_identity.h"
#include "updater/update_download.h"
#include "updater/update_shutdown.h"
#include "platform/win32/win32_owner_checks.h"

#include <cstdio>
#include <map>

namespace {

// The archive of each download started in this run, by serial (UI thread only).
std::map<WPARAM, std::wstring> g_update_archives;
WPARAM g_update_serial = 0;

struct DownloadArgs {
  HWND owner;
  HWND dialog;  // null when it could not be made
  std::string url;
  std::wstring target;
  WPARAM serial;
  std::shared_ptr<UpdateProgress> progress;
};

DWORD WINAPI update_download_thread(LPVOID parameter) {
  auto* args = static_cast<DownloadArgs*>(parameter);
  UpdateProgress& record = *args->progress;
  const HWND dialog = args->dialog;
  const bool ok = download_to_file(
      args->url, args->target,
      [&record, dialog](uint64_t done, uint64_t total) {
        record.done_bytes = done;
        record.total_bytes = total;
        if (dialog) PostMessageW(dialog, WM_UPDATE_PROGRESS, 0, 0);
        return record.cancel.load() == 0;
      },
      5, &record.cancel);
  const bool cancelled = record.cancel.load() != 0;
  if (cancelled) DeleteFileW(args->target.c_str());  // cancelled after the last byte: nothing is kept either
  if (dialog) PostMessageW(dialog, ok && !cancelled ? WM_UPDATE_DOWNLOAD_DONE : WM_UPDATE_DOWNLOAD_FAILED, 0, 0);
  // Posted after the dialog's end, so it is gone when either is handled.
  if (ok && !cancelled) PostMessageW(args->owner, WM_APPLY_UPDATE, args->serial, 0);
  else if (!cancelled) PostMessageW(args->owner, WM_UPDATE_DOWNLOAD_FAILED_BOX, 0, 0);
  delete args;
  update_thread_ended();
  return 0;
}

std::shared_ptr<UpdateProgress>* record_of(HWND dialog) {
  return reinterpret_cast<std::shared_ptr<UpdateProgress>*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

INT_PTR CALLBACK update_progress_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      translate_dialog(dialog);
      // The dialog's own reference: it may outlive the loop that made it, or the loop it.
      auto* held = new std::shared_ptr<UpdateProgress>(*reinterpret_cast<std::shared_ptr<UpdateProgress>*>(lparam));
      SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(held));
      UpdateProgress& record = **held;
      record.dialog = dialog;
      record.progress_bar = GetDlgItem(dialog, IDC_UPDATE_PROGRESS_BAR);
      record.status_text = GetDlgItem(dialog, IDC_UPDATE_STATUS);
      SendMessageW(record.progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL) {
        // Stays open until the download thread has stopped and says so.
        if (auto* held = record_of(dialog)) (*held)->cancel = 1;
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (auto* held = record_of(dialog)) (*held)->cancel = 1;
      return TRUE;
    case WM_UPDATE_PROGRESS:
      if (auto* held = record_of(dialog)) {
        const uint64_t done = (*held)->done_bytes, total = (*held)->total_bytes;
        SendMessageW((*held)->progress_bar, PBM_SETPOS, static_cast<WPARAM>(update_percent(done, total)), 0);
        const std::wstring text = update_progress_text(done, total);
        wchar_t shown[256] = {};
        GetWindowTextW((*held)->status_text, shown, 256);
        // Only a change is written: the line is there to be read, not to chatter.
        if (text != shown) SetWindowTextW((*held)->status_text, text.c_str());
      }
      return TRUE;
    case WM_UPDATE_DOWNLOAD_DONE:
    case WM_UPDATE_DOWNLOAD_FAILED:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      if (auto* held = record_of(dialog)) {
        // Gone with its owner mid-download: the download stops too.
        (*held)->cancel = 1;
        (*held)->dialog = nullptr;
        SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
        delete held;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void run_download(HWND owner, const UpdateInfo& info) {
  const std::shared_ptr<UpdateProgress> outer = g_update_progress;  // a download this one runs inside
  auto record = std::make_shared<UpdateProgress>();
  g_update_progress = record;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_UPDATE_PROGRESS), owner, update_progress_dlg_proc,
                                   reinterpret_cast<LPARAM>(&record));
  if (dialog) ShowWindow(dialog, SW_SHOW);
  else MessageBoxW(owner, tr("Starting download..."), tr("Update"), MB_OK);

  const WPARAM serial = ++g_update_serial;
  const std::wstring target = archive_temp_path(temp_name_token(), info.archive_url);
  g_update_archives[serial] = target;
  auto* args = new DownloadArgs{owner, dialog, info.archive_url, target, serial, record};
  update_thread_starting();
  HANDLE thread = CreateThread(nullptr, 0, update_download_thread, args, 0, nullptr);
  if (thread) {
    CloseHandle(thread);
  } else {
    update_thread_ended();
    delete args;
    if (dialog) DestroyWindow(dialog);
    show_update_download_failure(owner);
  }
  MSG msg;
  while (dialog && IsWindow(dialog)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The program is ending: the loop it came from must see the quit too.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  g_update_progress = outer;
}

}  // namespace

int update_percent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<int>(std::min<uint64_t>(done * 100 / total, 100));
}

std::wstring update_progress_text(uint64_t done, uint64_t total) {
  char text[256];
  std::snprintf(text, sizeof(text), tr_utf8("Downloading: %.1f MB / %.1f MB (%d%%)").c_str(),
                static_cast<double>(done) / 1048576.0, static_cast<double>(total) / 1048576.0,
                update_percent(done, total));
  return win32::utf8_to_wstring(text);
}

std::wstring update_question_text(const UpdateInfo& info) {
  std::wstring text = std::wstring(tr("A new version of Sorvelin is available!")) + L"\n\n" + tr("Current version: ") +
                      win32::utf8_to_wstring(build_version()) + L" (" + win32::utf8_to_wstring(build_commit()) +
                      L")\n" + tr("Latest version: ") + win32::utf8_to_wstring(info.version);
  if (!info.commit.empty()) text += L" (" + win32::utf8_to_wstring(info.commit.substr(0, 7)) + L")";
  return text;
}

void on_update_check_result(HWND owner, const UpdateCheckRecord& record) {
  SORVELIN_EXPECT_UI_THREAD();
  const UpdateInfo& info = record.info;
  if (!info.error.empty()) {
    if (!record.silent) MessageBoxW(owner, tr(info.error.c_str()), tr("Check for Updates"), MB_OK | MB_ICONERROR);
    return;
  }
  if (!info.update_available) {
    if (record.silent) return;
    const char* text = "No updates available. You are running the latest version.";
    speak_text(tr_utf8(text));
    MessageBoxW(owner, tr(text), tr("Check for Updates"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Shown even after a silent check.
  speak_text(tr_utf8("Update available. ") + info.version);
  if (is_installed_copy()) {
    // Nothing is downloaded for an installed copy: it is updated the way it was installed.
    const std::wstring text = update_question_text(info) + L"\n\n" +
                              tr("This copy of Sorvelin was installed: update it the way you installed it.");
    MessageBoxW(owner, text.c_str(), tr("Update Available"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::wstring question =
      update_question_text(info) + L"\n\n" + tr("Do you want to download and install the update?");
  if (MessageBoxW(owner, question.c_str(), tr("Update Available"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  run_download(owner, info);
}

void show_update_download_failure(HWND owner) {
  SORVELIN_EXPECT_UI_THREAD();
  MessageBoxW(owner, tr("Failed to download update."), tr("Error"), MB_OK | MB_ICONERROR);
}

std::wstring downloaded_update_archive(WPARAM serial) {
  const auto found = g_update_archives.find(serial);
  return found == g_update_archives.end() ? std::wstring() : found->second;
}
