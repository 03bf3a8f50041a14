// The main window's menu bar. Texts are the English keys of the translation tables.
#include "resources/resources.h"

#include "ids/command_ids.h"
#include "ids/resource_ids.h"
#include "platform/win32/win32_menu.h"

namespace {

// One separator item (null text, id 0, MF_SEPARATOR) reused at every break in every menu.
const MenuTemplateItem kSeparator{nullptr, 0, MF_SEPARATOR};

// Text after '\t' is only shown right-aligned as the shortcut. A menu string binds no key, so
// changing a shortcut means changing the accelerator table too. The '&' letters are the access
// keys within each menu. Recent Files is a submenu whose only item here is an "(Empty)" entry with
// id 0.
const MenuTemplate kMainMenu{{
    {L"&File",
     {
         {L"&Open...\tCtrl+O", IDM_OPEN_FILES},
         {L"Add &Folder...\tCtrl+Shift+O", IDM_ADD_FOLDER},
         {L"&Playlist...\tCtrl+P", IDM_PLAYLIST},
         {L"Open &URL...\tCtrl+U", IDM_OPEN_URL},
         {L"&YouTube...\tCtrl+Y", IDM_YOUTUBE},
         {L"&Radio...\tCtrl+R", IDM_RADIO},
         {L"&Add Stream to Favorites...\tCtrl+D", IDM_ADD_TO_FAVORITES},
         {L"&Podcasts...\tCtrl+Shift+P", IDM_PODCASTS},
         {L"&Schedule...\tCtrl+S", IDM_SCHEDULE},
         {L"Song &History...\tCtrl+Shift+H", IDM_SONG_HISTORY},
         kSeparator,
         {L"Recent &Files", {{L"(Empty)", 0}}},
         kSeparator,
         {L"&Hide to Tray\tCtrl+H", IDM_HIDE_TO_TRAY},
         kSeparator,
         {L"O&ptions...\tCtrl+,", IDM_OPTIONS},
         kSeparator,
         {L"E&xit\tAlt+F4", IDM_EXIT},
     }},
    {L"&Playback",
     {
         {L"&Play\tX", IDM_PLAY},
         {L"Pa&use\tC", IDM_PAUSE},
         {L"Play/Pause\tSpace", IDM_PLAY_PAUSE},
         {L"&Stop\tV", IDM_STOP},
         kSeparator,
         {L"P&revious\tZ", IDM_PREVIOUS},
         {L"&Next\tB", IDM_NEXT},
         kSeparator,
         {L"S&huffle\tH", IDM_SHUFFLE},
         {L"R&epeat\tE", IDM_REPEAT},
         kSeparator,
         {L"Seek &Backward\tLeft", IDM_SEEK_BACKWARD},
         {L"Seek &Forward\tRight", IDM_SEEK_FORWARD},
         {L"&Beginning\tHome", IDM_BEGINNING},
         {L"&Jump to Time...\tJ", IDM_JUMP_TO_TIME},
         kSeparator,
         {L"Volume &Up\tUp", IDM_VOLUME_UP},
         {L"Volume &Down\tDown", IDM_VOLUME_DOWN},
         kSeparator,
         {L"Speak &Elapsed\tCtrl+Shift+E", IDM_SPEAK_ELAPSED},
         {L"Speak &Remaining\tCtrl+Shift+R", IDM_SPEAK_REMAINING},
         {L"Speak &Total\tCtrl+Shift+T", IDM_SPEAK_TOTAL},
     }},
    {L"&Video",
     {
         {L"&Fullscreen\tF11", IDM_FULLSCREEN},
         kSeparator,
         {L"Cycle &Subtitles", IDM_CYCLE_SUBTITLES},
         {L"&Load Subtitle File...", IDM_LOAD_SUBTITLE_FILE},
         {L"Subtitles &Off", IDM_SUBTITLES_OFF},
         kSeparator,
         {L"Cycle &Audio Track", IDM_CYCLE_AUDIO_TRACK},
         kSeparator,
         {L"Cycle Aspect &Ratio", IDM_CYCLE_ASPECT_RATIO},
         kSeparator,
         {L"Take Scr&eenshot", IDM_SCREENSHOT},
     }},
    {L"&Help",
     {
         {L"&Readme", IDM_README},
         {L"Check for &Updates...", IDM_CHECK_FOR_UPDATES},
         kSeparator,
         {L"&Loaded Plugins...", IDM_LOADED_PLUGINS},
         kSeparator,
         {L"&Test YouTube playback", IDM_TEST_YOUTUBE},
     }},
}};

}  // namespace

// The menu is registered under IDR_MAIN_MENU (100) from resource_ids.h.
void register_main_menu() { register_menu_template(IDR_MAIN_MENU, &kMainMenu); }
