// The main window's menu bar. Texts are the English keys of the translation tables.
#include "resources/resources.h"
#include "resources/resource_ids.h"

#include "platform/win32/win32_menu.h"

namespace {

const MenuTemplateItem kSeparator{nullptr, 0, MF_SEPARATOR};

const MenuTemplate kMainMenu{{
    {L"&File",
     {
         {L"&Open...\tCtrl+O", 101},
         {L"Add &Folder...\tCtrl+Shift+O", 110},
         {L"&Playlist...\tCtrl+P", 111},
         {L"Open &URL...\tCtrl+U", 104},
         {L"&YouTube...\tCtrl+Y", 105},
         {L"&Radio...\tCtrl+R", 107},
         {L"&Add Stream to Favorites...\tCtrl+D", 113},
         {L"&Podcasts...\tCtrl+Shift+P", 940},
         {L"&Schedule...\tCtrl+S", 108},
         {L"Song &History...\tCtrl+Shift+H", 990},
         kSeparator,
         {L"Recent &Files", {{L"(Empty)", 0}}},
         kSeparator,
         {L"&Hide to Tray\tCtrl+H", 106},
         kSeparator,
         {L"O&ptions...\tCtrl+,", 103},
         kSeparator,
         {L"E&xit\tAlt+F4", 102},
     }},
    {L"&Playback",
     {
         {L"&Play\tX", 212},
         {L"Pa&use\tC", 213},
         {L"Play/Pause\tSpace", 201},
         {L"&Stop\tV", 202},
         kSeparator,
         {L"P&revious\tZ", 203},
         {L"&Next\tB", 204},
         kSeparator,
         {L"S&huffle\tH", 215},
         {L"R&epeat\tE", 219},
         kSeparator,
         {L"Seek &Backward\tLeft", 205},
         {L"Seek &Forward\tRight", 206},
         {L"&Beginning\tHome", 216},
         {L"&Jump to Time...\tJ", 217},
         kSeparator,
         {L"Volume &Up\tUp", 207},
         {L"Volume &Down\tDown", 208},
         kSeparator,
         {L"Speak &Elapsed\tCtrl+Shift+E", 209},
         {L"Speak &Remaining\tCtrl+Shift+R", 210},
         {L"Speak &Total\tCtrl+Shift+T", 211},
     }},
    {L"&Video",
     {
         {L"&Fullscreen\tF11", 1200},
         kSeparator,
         {L"Cycle &Subtitles", 1201},
         {L"&Load Subtitle File...", 1202},
         {L"Subtitles &Off", 1203},
         kSeparator,
         {L"Cycle &Audio Track", 1240},
         kSeparator,
         {L"Cycle Aspect &Ratio", 1270},
         kSeparator,
         {L"Take Scr&eenshot", 1280},
     }},
    {L"&Help",
     {
         {L"&Readme", 114},
         {L"Check for &Updates...", 112},
         kSeparator,
         {L"&Loaded Plugins...", 109},
         kSeparator,
         {L"&Test YouTube playback", 118},
     }},
}};

}  // namespace

void register_main_menu() { register_menu_template(IDR_MAIN_MENU, &kMainMenu); }
