// The text viewer: one text, read-only and scrollable, to review or copy. The caption
// is replaced by the caller's, and so is the text of the unseen label that names the
// edit for a screen reader.
#include "resources/dialog_text_viewer.h"

#include "ids/resource_ids.h"
#include "platform/win32/win32.h"

namespace {

const DialogTemplate kTextViewerDialog{
    IDD_TEXT_VIEWER, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 50, L"Tag",
    L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"", IDC_TEXT_VIEWER_LABEL, SS_NOPREFIX, 7, 7, 1, 1},
        {L"EDIT", L"", IDC_TEXT_VIEWER_EDIT,
         WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 7, 7, 286, 36},
    }};

}  // namespace

void register_text_viewer_dialog() { register_dialog_template(&kTextViewerDialog); }
