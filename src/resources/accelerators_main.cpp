// The main window's accelerator table: every entry a virtual key with exact modifiers.
#include "resources/resources.h"

#include "ids/command_ids.h"
#include "ids/resource_ids.h"
#include "platform/win32/win32_accel.h"

namespace {

// Every flag set here includes FVIRTKEY, so the key field is a virtual-key code. Letters and
// digits must therefore be upper-case character literals, which equal their codes ('A' is 0x41). A
// digit means the top-row key, not the numeric keypad.
constexpr BYTE V = FVIRTKEY;
constexpr BYTE CTRL = FVIRTKEY | FCONTROL;
constexpr BYTE SHIFT = FVIRTKEY | FSHIFT;
// Two modifiers together: with exact matching, Ctrl+Shift+O and Ctrl+O are different bindings.
constexpr BYTE CTRL_SHIFT = FVIRTKEY | FCONTROL | FSHIFT;

// Entries that differ only in modifiers are separate bindings. For example, Ctrl+P, Ctrl+Shift+P
// and a plain P reach three different commands. A plain comma steps the seek unit, while
// Ctrl+comma opens the options. VK_OEM_4 and VK_OEM_6 are the bracket keys on a US layout, so on
// other keyboards the physical key for parameter cycling can differ.
const std::vector<ACCEL> kMainAccelerators = {
    {CTRL, 'O', IDM_OPEN_FILES},
    {CTRL_SHIFT, 'O', IDM_ADD_FOLDER},
    {CTRL, 'P', IDM_PLAYLIST},
    {CTRL, 'U', IDM_OPEN_URL},
    {CTRL, 'Y', IDM_YOUTUBE},
    {CTRL, 'R', IDM_RADIO},
    {CTRL, 'D', IDM_ADD_TO_FAVORITES},
    {CTRL_SHIFT, 'P', IDM_PODCASTS},
    {CTRL, 'S', IDM_SCHEDULE},
    {CTRL, 'H', IDM_HIDE_TO_TRAY},
    {CTRL_SHIFT, 'H', IDM_SONG_HISTORY},
    {CTRL, VK_OEM_COMMA, IDM_OPTIONS},
    {V, VK_SPACE, IDM_PLAY_PAUSE},
    {V, VK_LEFT, IDM_SEEK_BACKWARD},
    {V, VK_RIGHT, IDM_SEEK_FORWARD},
    {V, VK_UP, IDM_PARAM_UP},
    {V, VK_DOWN, IDM_PARAM_DOWN},
    {CTRL, VK_UP, IDM_VOLUME_UP},
    {CTRL, VK_DOWN, IDM_VOLUME_DOWN},
    {V, VK_OEM_COMMA, IDM_SEEK_UNIT_PREVIOUS},
    {V, VK_OEM_PERIOD, IDM_SEEK_UNIT_NEXT},
    {CTRL_SHIFT, 'E', IDM_SPEAK_ELAPSED},
    {CTRL_SHIFT, 'R', IDM_SPEAK_REMAINING},
    {CTRL_SHIFT, 'T', IDM_SPEAK_TOTAL},
    {V, 'Z', IDM_PREVIOUS},
    {V, 'X', IDM_PLAY},
    {V, 'C', IDM_PAUSE},
    {V, 'V', IDM_STOP},
    {V, 'B', IDM_NEXT},
    {V, 'H', IDM_SHUFFLE},
    {V, 'E', IDM_REPEAT},
    {V, 'P', IDM_PRESET_MENU},
    {V, VK_HOME, IDM_BEGINNING},
    {V, 'J', IDM_JUMP_TO_TIME},
    {V, 'M', IDM_ADD_BOOKMARK},
    {CTRL, 'M', IDM_BOOKMARKS},
    {V, 'R', IDM_RECORD},
    {V, 'U', IDM_MUTE},
    {V, VK_OEM_4, IDM_PARAM_PREVIOUS},
    {V, VK_OEM_6, IDM_PARAM_NEXT},
    {V, VK_BACK, IDM_PARAM_RESET},
    {CTRL, VK_HOME, IDM_PARAM_MIN},
    {CTRL, VK_END, IDM_PARAM_MAX},
    {V, 'A', IDM_DEVICE_MENU},
    {CTRL_SHIFT, 'A', IDM_CYCLE_AUDIO_TRACK},
    {V, VK_F11, IDM_FULLSCREEN},
    {CTRL_SHIFT, 'S', IDM_SCREENSHOT},
    {CTRL, '1', IDM_TOGGLE_VOLUME_PARAM},
    {CTRL, '2', IDM_TOGGLE_PITCH_PARAM},
    {CTRL, '3', IDM_TOGGLE_TEMPO_PARAM},
    {CTRL, '4', IDM_TOGGLE_RATE_PARAM},
    {CTRL, '5', IDM_TOGGLE_REVERB},
    {CTRL, '6', IDM_TOGGLE_ECHO},
    {CTRL, '7', IDM_TOGGLE_EQ},
    {CTRL, '8', IDM_TOGGLE_COMPRESSOR},
    {CTRL, '9', IDM_TOGGLE_STEREO_WIDTH},
    {CTRL, '0', IDM_TOGGLE_CENTER_CANCEL},
    {CTRL, VK_OEM_MINUS, IDM_TOGGLE_CONVOLUTION},
    {CTRL, VK_OEM_PLUS, IDM_TOGGLE_SPATIAL},
    {V, '1', IDM_SPEAK_NOW_PLAYING},
    {V, '2', IDM_SPEAK_ARTIST},
    {V, '3', IDM_SPEAK_ALBUM},
    {V, '4', IDM_SPEAK_YEAR},
    {V, '5', IDM_SPEAK_TRACK_NUMBER},
    {V, '6', IDM_SPEAK_GENRE},
    {V, '7', IDM_SPEAK_COMMENT},
    {V, '8', IDM_SPEAK_FORMAT},
    {V, '9', IDM_SPEAK_DURATION},
    {V, '0', IDM_SPEAK_LOCATION},
    {SHIFT, '1', IDM_SHOW_TITLE},
    {SHIFT, '2', IDM_SHOW_ARTIST},
    {SHIFT, '3', IDM_SHOW_ALBUM},
    {SHIFT, '4', IDM_SHOW_YEAR},
    {SHIFT, '5', IDM_SHOW_TRACK},
    {SHIFT, '6', IDM_SHOW_GENRE},
    {SHIFT, '7', IDM_SHOW_COMMENT},
    {SHIFT, '8', IDM_SHOW_BITRATE},
    {SHIFT, '9', IDM_SHOW_DURATION},
    {SHIFT, '0', IDM_SHOW_FILENAME},
};

}  // namespace

// Returns the table by reference. The table lives at namespace scope, so the reference stays valid
// for the whole run.
const std::vector<ACCEL>& main_accelerator_table() { return kMainAccelerators; }

// Passes the table's address under IDR_MAIN_ACCELERATORS. The vector has static storage, so that
// address stays valid until the program ends.
void register_main_accelerators() { register_accelerator_table(IDR_MAIN_ACCELERATORS, &kMainAccelerators); }
