// What the main window does with the updater's messages: the result of a check (the
// boxes, the question, the download with its progress dialog), the failure of a
// download, and applying a downloaded archive.
#pragma once

#include "platform/win32/win32_types.h"
#include "updater/release_check.h"

#include <string>

// On the UI thread, for WM_UPDATE_CHECK_RESULT; returns once the download has ended
// (or none was started). The caller frees the record.
void on_update_check_result(HWND owner, const UpdateCheckRecord& record);
// The question's text for an available update.
std::wstring update_question_text(const UpdateInfo& info);
// "%.1f MB / %.1f MB (%d%%)" of a download's progress, and its percent.
int update_percent(uint64_t done, uint64_t total);
std::wstring update_progress_text(uint64_t done, uint64_t total);

// For WM_UPDATE_DOWNLOAD_FAILED_BOX: the download thread's failure, told by the UI thread.
void show_update_download_failure(HWND owner);

// The archive a finished download left, by the serial its WM_APPLY_UPDATE carries;
// empty when none.
std::wstring downloaded_update_archive(WPARAM serial);
