// The Options dialog's template. Page controls start hidden; the dialog shows page 0 as
// it opens. Texts are the English keys.
#include "resources/dialog_options.h"

#include "platform/win32/win32.h"

namespace {

// BS_AUTOCHECKBOX flips its own state on a click or on Space. The dialog code therefore only sets
// the state when a page is filled and reads it back. None of these bundles carries WS_VISIBLE.
// Only the tab control, OK and Cancel add it, which keeps those three on screen whichever page is
// shown.
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
// A drop-down list accepts only its own items, never typed text. The height in each combo entry,
// such as 100 for the output device, is the extent of the open list. The closed box takes its
// height from the font.
constexpr DWORD kCombo = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// A single-line edit for free text. ES_AUTOHSCROLL lets the text run past the box's width, which
// folder paths and filename templates need. The EQ frequency fields use this plain form, so unlike
// the kNumber fields they accept any characters.
constexpr DWORD kLine = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// ES_NUMBER stops non-digit characters from being typed, which also rules out a minus sign or a
// decimal point. When entered by keyboard, rewind, the SoundTouch timings, the tonality limit and
// max voices can only be whole numbers of zero or more.
constexpr DWORD kNumber = kLine | ES_NUMBER;
// A plain push button without BS_DEFPUSHBUTTON, which keeps OK the dialog's only default button.
// Cancel adds WS_VISIBLE to this bundle because it belongs to no page.
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
// A left-aligned label. An & in its text moves focus to the next tab-stop control after the label
// in template order. For example, Lan&guage reaches IDC_OPT_LANGUAGE. That is why each label is
// placed just before the control it names.
constexpr DWORD kText = SS_LEFT;
// SS_NOPREFIX shows & literally and gives no mnemonic. This suits notes that name no control, such
// as the strftime hint, whose % signs appear as written. The hotkey list's label uses it as well,
// so it names the list without claiming a key.
constexpr DWORD kNote = SS_LEFT | SS_NOPREFIX;

// The unseen label names the bindings list for a screen reader.
const DialogTemplate kOptionsDialog{
    IDD_OPTIONS, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 340, 260, L"Options",
    L"MS Shell Dlg", 8,
    {
        {WC_TABCONTROLW, L"", IDC_OPT_TABS, WS_VISIBLE | WS_TABSTOP, 7, 7, 326, 228},
        // Playback
        {L"STATIC", L"&Output device:", 1000, kText, 14, 26, 70, 8},
        {L"COMBOBOX", L"", IDC_OPT_DEVICE, kCombo, 88, 24, 230, 100},
        {L"BUTTON", L"&Allow volume above 100%", IDC_OPT_ALLOW_AMPLIFY, kCheck, 14, 40, 300, 10},
        {L"BUTTON", L"&Remember playback state on exit", IDC_OPT_REMEMBER_STATE, kCheck, 14, 51, 300, 10},
        {L"STATIC", L"Remember p&osition if longer than:", 1001, kText, 14, 64, 122, 8},
        {L"COMBOBOX", L"", IDC_OPT_REMEMBER_POS, kCombo, 140, 62, 80, 100},
        {L"BUTTON", L"&Bring window to front when opening files", IDC_OPT_BRING_TO_FRONT, kCheck, 14, 77, 300, 10},
        {L"BUTTON", L"&Load all files in folder when opening single file", IDC_OPT_LOAD_FOLDER, kCheck, 14, 88, 300,
         10},
        {L"BUTTON", L"&Minimize to system tray", IDC_OPT_MINIMIZE_TO_TRAY, kCheck, 14, 99, 300, 10},
        {L"BUTTON", L"Show &track name in window title", IDC_OPT_SHOW_TITLE, kCheck, 14, 110, 300, 10},
        {L"BUTTON", L"Auto-ad&vance to next playlist item", IDC_OPT_AUTO_ADVANCE, kCheck, 14, 121, 300, 10},
        {L"BUTTON", L"&Follow playback in playlist dialog", IDC_OPT_PLAYLIST_FOLLOW, kCheck, 14, 132, 300, 10},
        {L"BUTTON", L"Check for &updates on startup", IDC_OPT_CHECK_UPDATES, kCheck, 14, 143, 300, 10},
        {L"BUTTON", L"Allow &multiple instances", IDC_OPT_MULTIPLE_INSTANCES, kCheck, 14, 154, 300, 10},
        {L"BUTTON", L"Register all supported &file types", IDC_OPT_REGISTER_TYPES, kCheck, 14, 165, 300, 10},
        {L"STATIC", L"Re&wind on pause (ms):", IDC_OPT_REWIND_LABEL, kText, 14, 180, 92, 8},
        {L"EDIT", L"", IDC_OPT_REWIND, kNumber, 110, 178, 50, 12},
        {L"STATIC", L"Volu&me step:", 1002, kText, 14, 196, 92, 8},
        {L"COMBOBOX", L"", IDC_OPT_VOLUME_STEP, kCombo, 110, 194, 50, 100},
        // Recording
        {L"STATIC", L"Record audio output to file. Press R to toggle recording.", 1010, kNote, 14, 26, 300, 8},
        {L"STATIC", L"&Output folder:", 1011, kText, 14, 42, 70, 8},
        {L"EDIT", L"", IDC_OPT_RECORDING_PATH, kLine, 88, 40, 180, 12},
        {L"BUTTON", L"&Browse...", IDC_OPT_RECORDING_BROWSE, kButton, 272, 39, 50, 14},
        {L"STATIC", L"Filename &template:", 1012, kText, 14, 60, 70, 8},
        {L"EDIT", L"", IDC_OPT_RECORDING_TEMPLATE, kLine, 88, 58, 180, 12},
        {L"STATIC", L"(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)", 1013, kNote, 14,
         74, 310, 8},
        {L"STATIC", L"&Format:", 1014, kText, 14, 92, 70, 8},
        {L"COMBOBOX", L"", IDC_OPT_RECORDING_FORMAT, kCombo, 88, 90, 100, 80},
        {L"STATIC", L"&Bitrate:", 1015, kText, 14, 110, 70, 8},
        {L"COMBOBOX", L"", IDC_OPT_RECORDING_BITRATE, kCombo, 88, 108, 100, 80},
        {L"STATIC", L"(Bitrate only applies to MP3 and OGG formats)", 1016, kNote, 14, 126, 300, 8},
        // Downloads
        {L"STATIC", L"Configure podcast episode download settings.", 1020, kNote, 14, 26, 300, 8},
        {L"STATIC", L"&Downloads folder:", 1021, kText, 14, 42, 70, 8},
        {L"EDIT", L"", IDC_OPT_DOWNLOADS_PATH, kLine, 88, 40, 180, 12},
        {L"BUTTON", L"&Browse...", IDC_OPT_DOWNLOADS_BROWSE, kButton, 272, 39, 50, 14},
        {L"BUTTON", L"&Organize downloads into folders by feed title", IDC_OPT_ORGANIZE_BY_FEED, kCheck, 14, 60, 300,
         10},
        // Speech
        {L"STATIC", L"Configure speech feedback for various events.", 1030, kNote, 14, 26, 300, 8},
        {L"BUTTON", L"&Announce track changes", IDC_OPT_SPEAK_TRACK, kCheck, 14, 42, 300, 10},
        {L"BUTTON", L"Speak &volume when adjusted", IDC_OPT_SPEAK_VOLUME, kCheck, 14, 54, 300, 10},
        {L"BUTTON", L"Speak &effect value when adjusted", IDC_OPT_SPEAK_EFFECT, kCheck, 14, 66, 300, 10},
        // Movement
        {L"STATIC", L"Seek amounts (use , and . to cycle):", 1040, kNote, 14, 26, 300, 8},
        {L"BUTTON", L"&1 second", IDC_OPT_SEEK_1S, kCheck, 14, 40, 200, 10},
        {L"BUTTON", L"&5 seconds", IDC_OPT_SEEK_5S, kCheck, 14, 51, 200, 10},
        {L"BUTTON", L"1&0 seconds", IDC_OPT_SEEK_10S, kCheck, 14, 62, 200, 10},
        {L"BUTTON", L"&30 seconds", IDC_OPT_SEEK_30S, kCheck, 14, 73, 200, 10},
        {L"BUTTON", L"1 &minute", IDC_OPT_SEEK_1M, kCheck, 14, 84, 200, 10},
        {L"BUTTON", L"5 m&inutes", IDC_OPT_SEEK_5M, kCheck, 14, 95, 200, 10},
        {L"BUTTON", L"10 min&utes", IDC_OPT_SEEK_10M, kCheck, 14, 106, 200, 10},
        {L"BUTTON", L"3&0 minutes", IDC_OPT_SEEK_30M, kCheck, 14, 117, 200, 10},
        {L"BUTTON", L"1 &hour", IDC_OPT_SEEK_1H, kCheck, 14, 128, 200, 10},
        {L"BUTTON", L"1 &track", IDC_OPT_SEEK_1T, kCheck, 14, 139, 200, 10},
        {L"BUTTON", L"5 t&racks", IDC_OPT_SEEK_5T, kCheck, 14, 150, 200, 10},
        {L"BUTTON", L"10 trac&ks", IDC_OPT_SEEK_10T, kCheck, 14, 161, 200, 10},
        {L"BUTTON", L"1 c&hapter (if available)", IDC_OPT_CHAPTER_SEEK, kCheck, 14, 172, 200, 10},
        // Global Hotkeys
        {L"BUTTON", L"&Enable global hotkeys", IDC_OPT_HOTKEYS_ENABLED, kCheck, 14, 26, 300, 10},
        {L"STATIC", L"Global Hotkeys", IDC_OPT_HOTKEY_LIST_LABEL, kNote, 14, 40, 100, 8},
        {L"LISTBOX", L"", IDC_OPT_HOTKEY_LIST, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 14, 40, 304, 152},
        {L"BUTTON", L"&Add...", IDC_OPT_HOTKEY_ADD, kButton, 14, 198, 50, 14},
        {L"BUTTON", L"&Edit...", IDC_OPT_HOTKEY_EDIT, kButton, 68, 198, 50, 14},
        {L"BUTTON", L"&Remove", IDC_OPT_HOTKEY_REMOVE, kButton, 122, 198, 50, 14},
        // Effects
        {L"STATIC", L"Stream effects ([ ] to cycle, Up/Down to adjust):", 1050, kNote, 14, 26, 300, 8},
        {L"BUTTON", L"&Volume (0-400%)", IDC_OPT_EFFECT_VOLUME, kCheck, 14, 38, 200, 10},
        {L"BUTTON", L"&Pitch (-12 to +12 semitones)", IDC_OPT_EFFECT_PITCH, kCheck, 14, 49, 200, 10},
        {L"BUTTON", L"&Tempo (-50% to +100%)", IDC_OPT_EFFECT_TEMPO, kCheck, 14, 60, 200, 10},
        {L"BUTTON", L"Playback &Rate (0.5x - 2x)", IDC_OPT_EFFECT_RATE, kCheck, 14, 71, 200, 10},
        {L"STATIC", L"Step:", 1051, kText, 14, 86, 28, 8},
        {L"COMBOBOX", L"", IDC_OPT_RATE_STEP, kCombo, 44, 84, 70, 40},
        {L"STATIC", L"DSP effects (enable to add their parameters to cycle list):", 1052, kNote, 14, 100, 300, 8},
        {L"STATIC", L"Re&verb:", 1053, kText, 14, 114, 40, 8},
        {L"COMBOBOX", L"", IDC_OPT_REVERB, kCombo, 58, 112, 120, 80},
        {L"BUTTON", L"&Echo", IDC_OPT_ECHO, kCheck, 14, 126, 200, 10},
        {L"BUTTON", L"E&Q (Bass/Mid/Treble)", IDC_OPT_EQ, kCheck, 14, 137, 200, 10},
        {L"BUTTON", L"&Compressor", IDC_OPT_COMPRESSOR, kCheck, 14, 148, 200, 10},
        {L"BUTTON", L"&Stereo Width (0-200%)", IDC_OPT_STEREO_WIDTH, kCheck, 14, 159, 200, 10},
        {L"BUTTON", L"Ce&nter Cancel (-100 to +100%)", IDC_OPT_CENTER_CANCEL, kCheck, 14, 170, 200, 10},
        {L"BUTTON", L"&3D Audio (HRTF/Binaural)", IDC_OPT_SPATIAL, kCheck, 14, 181, 200, 10},
        {L"BUTTON", L"Co&nvolution Reverb", IDC_OPT_CONVOLUTION, kCheck, 14, 192, 200, 10},
        {L"STATIC", L"IR File:", 1054, kText, 14, 208, 40, 8},
        {L"EDIT", L"", IDC_OPT_IR_FILE, kLine | ES_READONLY, 58, 206, 200, 12},
        {L"BUTTON", L"...", IDC_OPT_IR_CHOOSE, kButton, 262, 205, 20, 14},
        // Advanced
        {L"STATIC", L"Audio buffer settings (changes apply on next file load):", 1060, kNote, 14, 26, 300, 8},
        {L"STATIC", L"&Buffer size:", 1061, kText, 14, 40, 72, 8},
        {L"COMBOBOX", L"", IDC_OPT_BUFFER, kCombo, 90, 38, 70, 80},
        {L"STATIC", L"&Update period:", 1062, kText, 14, 56, 72, 8},
        {L"COMBOBOX", L"", IDC_OPT_UPDATE_PERIOD, kCombo, 90, 54, 70, 80},
        {L"STATIC", L"Lower values reduce latency but may cause audio glitches.", 1063, kNote, 14, 70, 300, 8},
        {L"STATIC", L"Tempo/pitch &algorithm (changes apply on next file load):", 1064, kText, 14, 84, 300, 8},
        {L"COMBOBOX", L"", IDC_OPT_TEMPO_ALGORITHM, kCombo, 14, 95, 300, 60},
        {L"STATIC", L"EQ frequencies (Hz) - changes apply on next EQ enable:", 1065, kNote, 14, 114, 300, 8},
        {L"STATIC", L"Bass (20-500):", 1066, kText, 14, 128, 72, 8},
        {L"EDIT", L"", IDC_OPT_EQ_BASS, kLine, 90, 126, 50, 12},
        {L"STATIC", L"Mid (200-5k):", 1067, kText, 14, 142, 72, 8},
        {L"EDIT", L"", IDC_OPT_EQ_MID, kLine, 90, 140, 50, 12},
        {L"STATIC", L"Treble (2k-20k):", 1068, kText, 14, 156, 72, 8},
        {L"EDIT", L"", IDC_OPT_EQ_TREBLE, kLine, 90, 154, 50, 12},
        {L"BUTTON", L"&Legacy volume (faster, but affects recordings)", IDC_OPT_LEGACY_VOLUME, kCheck, 14, 172, 300,
         10},
        {L"BUTTON", L"Disable &batch delay (only catches one file at a time)", IDC_OPT_BATCH_DELAY, kCheck, 14, 184,
         300, 10},
        {L"BUTTON", L"Reset station/podcast &order to alphabetical", IDC_OPT_RESET_ORDER, kButton, 14, 198, 200, 14},
        // YouTube
        {L"STATIC", L"YouTube Data &API key (optional, enables search):", 1071, kText, 14, 26, 300, 8},
        {L"EDIT", L"", IDC_OPT_API_KEY, kLine | ES_PASSWORD, 14, 38, 300, 12},
        {L"STATIC", L"Get an API key from: console.cloud.google.com", 1072, kNote, 14, 56, 300, 8},
        {L"STATIC", L"Without API key, yt-dlp will be used for search (slower).", 1073, kNote, 14, 68, 300, 8},
        // SoundTouch
        {L"STATIC", L"SoundTouch settings (changes apply on next file load):", 1080, kNote, 14, 26, 300, 8},
        {L"BUTTON", L"&Anti-alias filter", IDC_OPT_ST_ANTI_ALIAS, kCheck, 14, 40, 250, 10},
        {L"STATIC", L"AA filter &length:", 1081, kText, 14, 56, 82, 8},
        {L"COMBOBOX", L"", IDC_OPT_ST_AA_LENGTH, kCombo, 100, 54, 50, 80},
        {L"BUTTON", L"&Quick algorithm (lower quality, less CPU)", IDC_OPT_ST_QUICK, kCheck, 14, 72, 250, 10},
        {L"BUTTON", L"&Prevent click (reduces artifacts)", IDC_OPT_ST_PREVENT_CLICK, kCheck, 14, 84, 250, 10},
        {L"STATIC", L"&Interpolation:", 1082, kText, 14, 100, 82, 8},
        {L"COMBOBOX", L"", IDC_OPT_ST_ALGORITHM, kCombo, 100, 98, 80, 60},
        {L"STATIC", L"&Sequence (ms):", 1083, kText, 14, 116, 82, 8},
        {L"EDIT", L"", IDC_OPT_ST_SEQUENCE, kNumber, 100, 114, 40, 12},
        {L"STATIC", L"See&k window:", 1084, kText, 14, 132, 82, 8},
        {L"EDIT", L"", IDC_OPT_ST_SEEK_WINDOW, kNumber, 100, 130, 40, 12},
        {L"STATIC", L"&Overlap:", 1085, kText, 14, 148, 82, 8},
        {L"EDIT", L"", IDC_OPT_ST_OVERLAP, kNumber, 100, 146, 40, 12},
        {L"STATIC", L"(0 = automatic for Sequence/Seek window)", 1086, kNote, 14, 164, 300, 8},
        // Speedy
        {L"STATIC", L"Google Speedy algorithm settings:", 1090, kNote, 14, 26, 300, 8},
        {L"STATIC", L"Speedy uses nonlinear speedup optimized for speech.", 1091, kNote, 14, 40, 300, 8},
        {L"STATIC", L"It compresses vowels more than consonants for clarity.", 1092, kNote, 14, 52, 300, 8},
        {L"BUTTON", L"&Enable nonlinear speedup (recommended for speech)", IDC_OPT_SPEEDY_NONLINEAR, kCheck, 14, 68,
         300, 10},
        // Signalsmith
        {L"STATIC", L"Signalsmith Stretch settings (changes apply on next file load):", 1100, kNote, 14, 26, 300, 8},
        {L"STATIC", L"&Quality preset:", 1101, kText, 14, 42, 92, 8},
        {L"COMBOBOX", L"", IDC_OPT_SS_PRESET, kCombo, 110, 40, 130, 60},
        {L"STATIC", L"&Tonality limit (Hz, 0 = auto):", 1102, kText, 14, 58, 92, 8},
        {L"EDIT", L"", IDC_OPT_SS_TONALITY, kNumber, 110, 56, 50, 12},
        {L"STATIC", L"Higher tonality limits preserve more harmonics during pitch shift.", 1103, kNote, 14, 76, 310, 8},
        {L"STATIC", L"Use 0 for automatic, or 4000-8000 for speech, 8000-16000 for music.", 1104, kNote, 14, 88, 310,
         8},
        // MIDI
        {L"STATIC", L"MIDI playback settings (BASSMIDI):", 1110, kNote, 14, 26, 300, 8},
        {L"STATIC", L"&SoundFont (.sf2/.sf3):", 1111, kText, 14, 42, 82, 8},
        {L"EDIT", L"", IDC_OPT_SOUNDFONT, kLine, 100, 40, 168, 12},
        {L"BUTTON", L"&Browse...", IDC_OPT_SOUNDFONT_BROWSE, kButton, 272, 39, 50, 14},
        {L"STATIC", L"Ma&x voices (polyphony):", 1112, kText, 14, 60, 82, 8},
        {L"EDIT", L"", IDC_OPT_MAX_VOICES, kNumber, 100, 58, 40, 12},
        {L"STATIC", L"(1-1000, default 128)", 1113, kNote, 146, 60, 100, 8},
        {L"BUTTON", L"Use s&inc interpolation (higher quality, more CPU)", IDC_OPT_SINC, kCheck, 14, 76, 300, 10},
        // Playback, last in the tab order of its page
        {L"STATIC", L"Lan&guage:", IDC_OPT_LANGUAGE_LABEL, kText, 14, 212, 92, 8},
        {L"COMBOBOX", L"", IDC_OPT_LANGUAGE, kCombo, 110, 210, 80, 60},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 226, 240, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | kButton, 283, 240, 50, 14},
    }};

// Each page array holds the ids of its page's controls and ends with 0, so 0 can never be a listed
// id. Unnamed labels get literal ids such as 1000 to 1002 instead of -1, so they can be listed
// here. Those literals must differ from each other and from every IDC_OPT_ value. Tab order
// follows the template, not this array, which is why the language controls sit at the template's
// end: they come after the volume step when this page shows.
const int kPlaybackPage[] = {1000, IDC_OPT_DEVICE, IDC_OPT_ALLOW_AMPLIFY, IDC_OPT_REMEMBER_STATE, 1001,
                             IDC_OPT_REMEMBER_POS, IDC_OPT_BRING_TO_FRONT, IDC_OPT_LOAD_FOLDER,
                             IDC_OPT_MINIMIZE_TO_TRAY, IDC_OPT_SHOW_TITLE, IDC_OPT_AUTO_ADVANCE,
                             IDC_OPT_PLAYLIST_FOLLOW, IDC_OPT_CHECK_UPDATES, IDC_OPT_MULTIPLE_INSTANCES,
                             IDC_OPT_REGISTER_TYPES, IDC_OPT_REWIND_LABEL, IDC_OPT_REWIND, 1002, IDC_OPT_VOLUME_STEP,
                             IDC_OPT_LANGUAGE_LABEL, IDC_OPT_LANGUAGE, 0};
// Controls of different pages share coordinates. For example, the recording folder edit sits at
// 88,40, exactly where the downloads folder edit does. A page is therefore only readable when the
// controls of exactly one list are visible. The notes 1010, 1013 and 1016 are listed with the
// inputs so they appear with them.
const int kRecordingPage[] = {1010, 1011, IDC_OPT_RECORDING_PATH, IDC_OPT_RECORDING_BROWSE, 1012,
                              IDC_OPT_RECORDING_TEMPLATE, 1013, 1014, IDC_OPT_RECORDING_FORMAT, 1015,
                              IDC_OPT_RECORDING_BITRATE, 1016, 0};
// Repeats the recording page's folder row (label, edit, Browse) at the same coordinates, then adds
// the organize-by-feed check box.
const int kDownloadsPage[] = {1020, 1021, IDC_OPT_DOWNLOADS_PATH, IDC_OPT_DOWNLOADS_BROWSE, IDC_OPT_ORGANIZE_BY_FEED, 0};
// A note and three check boxes. The note uses kNote and has no mnemonic, so only the boxes' A, V
// and E act as keys.
const int kSpeechPage[] = {1030, IDC_OPT_SPEAK_TRACK, IDC_OPT_SPEAK_VOLUME, IDC_OPT_SPEAK_EFFECT, 0};
// Thirteen check boxes, one per row 11 units apart, from y 40 to y 172. They choose the seek
// amounts that the note says , and . cycle through. In the main accelerator table those keys send
// IDM_SEEK_UNIT_PREVIOUS and IDM_SEEK_UNIT_NEXT.
const int kMovementPage[] = {1040, IDC_OPT_SEEK_1S, IDC_OPT_SEEK_5S, IDC_OPT_SEEK_10S, IDC_OPT_SEEK_30S,
                             IDC_OPT_SEEK_1M, IDC_OPT_SEEK_5M, IDC_OPT_SEEK_10M, IDC_OPT_SEEK_30M, IDC_OPT_SEEK_1H,
                             IDC_OPT_SEEK_1T, IDC_OPT_SEEK_5T, IDC_OPT_SEEK_10T, IDC_OPT_CHAPTER_SEEK, 0};
// The list starts at 14,40, where IDC_OPT_HOTKEY_LIST_LABEL also sits. That label has its own id
// but is not in this array. The page's listed controls are the enable box, the list and the three
// buttons below it.
const int kHotkeysPage[] = {IDC_OPT_HOTKEYS_ENABLED, IDC_OPT_HOTKEY_LIST, IDC_OPT_HOTKEY_ADD, IDC_OPT_HOTKEY_EDIT,
                            IDC_OPT_HOTKEY_REMOVE, 0};
// The ids 1050 to 1054 are this page's notes and labels, listed alongside the check boxes and
// combos. The IR file edit is read-only, so the user cannot type into it. Its text has to be set
// by code, such as after the ... button.
const int kEffectsPage[] = {1050, IDC_OPT_EFFECT_VOLUME, IDC_OPT_EFFECT_PITCH, IDC_OPT_EFFECT_TEMPO,
                            IDC_OPT_EFFECT_RATE, 1051, IDC_OPT_RATE_STEP, 1052, 1053, IDC_OPT_REVERB, IDC_OPT_ECHO,
                            IDC_OPT_EQ, IDC_OPT_COMPRESSOR, IDC_OPT_STEREO_WIDTH, IDC_OPT_CENTER_CANCEL,
                            IDC_OPT_SPATIAL, IDC_OPT_CONVOLUTION, 1054, IDC_OPT_IR_FILE, IDC_OPT_IR_CHOOSE, 0};
// The labels 1060 to 1068 come between their combos and edits, and the Reset order push button
// comes last, as it does in the template.
const int kAdvancedPage[] = {1060, 1061, IDC_OPT_BUFFER, 1062, IDC_OPT_UPDATE_PERIOD, 1063, 1064,
                             IDC_OPT_TEMPO_ALGORITHM, 1065, 1066, IDC_OPT_EQ_BASS, 1067, IDC_OPT_EQ_MID, 1068,
                             IDC_OPT_EQ_TREBLE, IDC_OPT_LEGACY_VOLUME, IDC_OPT_BATCH_DELAY, IDC_OPT_RESET_ORDER, 0};
// ES_PASSWORD masks the API key as it is typed. A masked edit also refuses to copy its text to the
// clipboard.
const int kYouTubePage[] = {1071, IDC_OPT_API_KEY, 1072, 1073, 0};
// The three timing edits use kNumber, so the automatic value 0 named by note 1086 is the smallest
// value that can be typed.
const int kSoundTouchPage[] = {1080, IDC_OPT_ST_ANTI_ALIAS, 1081, IDC_OPT_ST_AA_LENGTH, IDC_OPT_ST_QUICK,
                               IDC_OPT_ST_PREVENT_CLICK, 1082, IDC_OPT_ST_ALGORITHM, 1083, IDC_OPT_ST_SEQUENCE, 1084,
                               IDC_OPT_ST_SEEK_WINDOW, 1085, IDC_OPT_ST_OVERLAP, 1086, 0};
// Three notes and a single check box; the notes use kNote, so their text shows exactly as written.
const int kSpeedyPage[] = {1090, 1091, 1092, IDC_OPT_SPEEDY_NONLINEAR, 0};
// The tonality limit is a kNumber edit, so 0 for automatic and the whole-number ranges named in
// note 1104 are the only kind of input typing allows.
const int kSignalsmithPage[] = {1100, 1101, IDC_OPT_SS_PRESET, 1102, IDC_OPT_SS_TONALITY, 1103, 1104, 0};
// Note 1113 sits to the right of the max-voices edit, at x 146, rather than below it, and is
// listed so it appears with that edit.
const int kMidiPage[] = {1110, 1111, IDC_OPT_SOUNDFONT, IDC_OPT_SOUNDFONT_BROWSE, 1112, IDC_OPT_MAX_VOICES, 1113,
                         IDC_OPT_SINC, 0};

}  // namespace

// Entry i points to page i's zero-ended list, so this order is the page order, with Playback as
// page 0. Thirteen lists are given. If kOptionsPageCount were larger, aggregate initialization
// would leave the remaining entries as null pointers; if it were smaller, the code would not
// compile.
const int* const g_options_page_controls[kOptionsPageCount] = {
    kPlaybackPage, kRecordingPage, kDownloadsPage, kSpeechPage, kMovementPage, kHotkeysPage, kEffectsPage,
    kAdvancedPage, kYouTubePage, kSoundTouchPage, kSpeedyPage, kSignalsmithPage, kMidiPage};

// Registers the template by address. kOptionsDialog and the page arrays have static storage, so
// pointers to them stay valid until exit.
void register_options_dialog() { register_dialog_template(&kOptionsDialog); }
