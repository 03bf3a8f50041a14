// The main window's command ids (WM_COMMAND): the menu bar, the accelerator table, the
// popup menus, the hot keys and the commands the program posts to itself. Here, below
// every layer of the player, because the menu templates in resources/ name them and
// playback posts IDM_NEXT at the end of an entry.
#pragma once

// File menu.
constexpr int IDM_OPEN_FILES = 101;
constexpr int IDM_EXIT = 102;
constexpr int IDM_OPTIONS = 103;
constexpr int IDM_OPEN_URL = 104;
constexpr int IDM_YOUTUBE = 105;
constexpr int IDM_HIDE_TO_TRAY = 106;
constexpr int IDM_RADIO = 107;
constexpr int IDM_SCHEDULE = 108;
constexpr int IDM_ADD_FOLDER = 110;
constexpr int IDM_PLAYLIST = 111;
constexpr int IDM_ADD_TO_FAVORITES = 113;
constexpr int IDM_PODCASTS = 940;
constexpr int IDM_SONG_HISTORY = 990;

// Help menu.
constexpr int IDM_LOADED_PLUGINS = 109;
constexpr int IDM_CHECK_FOR_UPDATES = 112;
constexpr int IDM_README = 114;
constexpr int IDM_TEST_YOUTUBE = 118;

// Playback menu and keys.
constexpr int IDM_PLAY_PAUSE = 201;
constexpr int IDM_STOP = 202;
constexpr int IDM_PREVIOUS = 203;
constexpr int IDM_NEXT = 204;  // lParam non-zero: load the next entry without playing it
constexpr int IDM_SEEK_BACKWARD = 205;
constexpr int IDM_SEEK_FORWARD = 206;
constexpr int IDM_VOLUME_UP = 207;
constexpr int IDM_VOLUME_DOWN = 208;
constexpr int IDM_SPEAK_ELAPSED = 209;
constexpr int IDM_SPEAK_REMAINING = 210;
constexpr int IDM_SPEAK_TOTAL = 211;
constexpr int IDM_PLAY = 212;
constexpr int IDM_PAUSE = 213;
constexpr int IDM_HOTKEY_NOW_PLAYING = 214;  // what key 1 says, for a hot key
constexpr int IDM_SHUFFLE = 215;
constexpr int IDM_BEGINNING = 216;
constexpr int IDM_JUMP_TO_TIME = 217;
constexpr int IDM_MUTE = 218;
constexpr int IDM_REPEAT = 219;
constexpr int IDM_SEEK_UNIT_PREVIOUS = 220;
constexpr int IDM_SEEK_UNIT_NEXT = 221;
constexpr int IDM_SPEAK_SEEK_UNIT = 250;

// The effect parameters: select, step, reset.
constexpr int IDM_PARAM_PREVIOUS = 230;
constexpr int IDM_PARAM_NEXT = 231;
constexpr int IDM_PARAM_UP = 232;
constexpr int IDM_PARAM_DOWN = 233;
constexpr int IDM_PARAM_RESET = 234;
constexpr int IDM_PARAM_MIN = 235;
constexpr int IDM_PARAM_MAX = 236;

// The popup menus of the audio devices and the effect presets.
constexpr int IDM_DEVICE_MENU = 237;
constexpr int IDM_PRESET_MENU = 238;

// Stream parameters in and out of the selection, in the order toggle_stream_param counts.
constexpr int IDM_TOGGLE_VOLUME_PARAM = 240;
constexpr int IDM_TOGGLE_PITCH_PARAM = 241;
constexpr int IDM_TOGGLE_TEMPO_PARAM = 242;
constexpr int IDM_TOGGLE_RATE_PARAM = 243;

// Effect groups on and off; 244 to 249 in the order of the groups.
constexpr int IDM_TOGGLE_REVERB = 244;  // cycles the reverb algorithm
constexpr int IDM_TOGGLE_ECHO = 245;
constexpr int IDM_TOGGLE_EQ = 246;
constexpr int IDM_TOGGLE_COMPRESSOR = 247;
constexpr int IDM_TOGGLE_STEREO_WIDTH = 248;
constexpr int IDM_TOGGLE_CENTER_CANCEL = 249;
constexpr int IDM_TOGGLE_SPATIAL = 251;
constexpr int IDM_TOGGLE_CONVOLUTION = 252;

// The digit keys: spoken information.
constexpr int IDM_SPEAK_LOCATION = 260;
constexpr int IDM_SPEAK_NOW_PLAYING = 261;
constexpr int IDM_SPEAK_ARTIST = 262;
constexpr int IDM_SPEAK_ALBUM = 263;
constexpr int IDM_SPEAK_YEAR = 264;
constexpr int IDM_SPEAK_TRACK_NUMBER = 265;
constexpr int IDM_SPEAK_GENRE = 266;
constexpr int IDM_SPEAK_COMMENT = 267;
constexpr int IDM_SPEAK_FORMAT = 268;
constexpr int IDM_SPEAK_DURATION = 269;

// Shift and a digit: one tag in the text viewer, in this order.
constexpr int IDM_SHOW_TITLE = 270;
constexpr int IDM_SHOW_ARTIST = 271;
constexpr int IDM_SHOW_ALBUM = 272;
constexpr int IDM_SHOW_YEAR = 273;
constexpr int IDM_SHOW_TRACK = 274;
constexpr int IDM_SHOW_GENRE = 275;
constexpr int IDM_SHOW_COMMENT = 276;
constexpr int IDM_SHOW_BITRATE = 277;
constexpr int IDM_SHOW_DURATION = 278;
constexpr int IDM_SHOW_FILENAME = 279;

// The tray menu and the window hot key.
constexpr int IDM_TRAY_RESTORE = 700;
constexpr int IDM_TRAY_EXIT = 701;
constexpr int IDM_TOGGLE_WINDOW = 702;

// Bookmarks and recording.
constexpr int IDM_ADD_BOOKMARK = 800;
constexpr int IDM_BOOKMARKS = 801;
constexpr int IDM_RECORD = 820;

// Video menu and the video's popup menu.
constexpr int IDM_FULLSCREEN = 1200;
constexpr int IDM_CYCLE_SUBTITLES = 1201;
constexpr int IDM_LOAD_SUBTITLE_FILE = 1202;
constexpr int IDM_SUBTITLES_OFF = 1203;
constexpr int IDM_CYCLE_AUDIO_TRACK = 1240;
constexpr int IDM_CYCLE_ASPECT_RATIO = 1270;
constexpr int IDM_SCREENSHOT = 1280;

// Ranges of the menus filled at run time: the first id is position 0.
constexpr int IDM_DEVICE_FIRST = 5000;  // the device popup
constexpr int IDM_DEVICE_LAST = 5099;
constexpr int IDM_RECENT_FILE_FIRST = 6000;  // File > Recent Files
constexpr int IDM_RECENT_FILE_LAST = 6009;
constexpr int IDM_LOAD_PRESET_FIRST = 7000;  // the preset popup
constexpr int IDM_LOAD_PRESET_LAST = 7099;
constexpr int IDM_DELETE_PRESET_FIRST = 7100;  // its Delete submenu
constexpr int IDM_DELETE_PRESET_LAST = 7199;
constexpr int IDM_SAVE_PRESET = 7200;
