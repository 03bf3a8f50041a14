// The Options dialog through the real main window (Ctrl+,) and a real settings file:
// every control kept over a restart, numbers out of range or without digits left
// alone, what OK changes at once and what it must leave untouched, and the buttons that
// act before the dialog closes.
#include "main_window_fixture.h"

#include "app/file_types.h"
#include "app/hotkeys.h"
#include "audio/convolution_reverb.h"
#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "audio/tempo_processor.h"
#include "core/log.h"
#include "core/player_state.h"
#include "data/database.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/transport.h"
#include "resources/dialog_assign_hotkey.h"
#include "resources/dialog_options.h"

#include "../support/child_process.h"
#include "../support/media_files.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using main_window_test::MainWindowTest;

enum Kind { CHECK, COMBO, EDIT };

class OptionsTest : public MainWindowTest {
 protected:
  // As at start-up: the hot keys are read before the window exists.
  void before_window() override {
    load_hotkeys();
    win32_test::clear_message_boxes();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    set_language("en");
    g_tempo_algorithm_setting = 0;
  }
  // Opens the dialog with Ctrl+, and runs `steps` in it, then presses OK or Cancel.
  void in_options(const std::function<void(HWND)>& steps, int button = IDOK) {
    bool ran = false;
    win32_test::on_next_dialog([&](HWND dialog) {
      ran = true;
      steps(dialog);
      if (IsWindow(dialog) && IsWindowVisible(dialog))
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    win32_test::press_key(VK_OEM_COMMA, win32_test::CTRL, main);
    win32_test::pump(0, main, accelerators);
    EXPECT_TRUE(ran) << "the dialog did not open";
  }
  // The window closes (saving everything) and the program starts again from the file.
  void restart() {
    DestroyWindow(main);
    win32_test::pump();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    load_settings();
    load_hotkeys();
    main = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOW);
    SetFocus(main);
    win32_test::pump();
  }
  // The file types' worker has done what it was asked, within 20 s.
  static bool types_settled() {
    for (int i = 0; i < 2000 && file_types_busy(); ++i) Sleep(10);
    return !file_types_busy();
  }
  std::wstring saved(const wchar_t* section, const wchar_t* key) const {
    std::wstring text(4200, L'\0');
    GetPrivateProfileStringW(section, key, L"<none>", text.data(), static_cast<DWORD>(text.size()),
                             g_ini_path.c_str());
    return text.c_str();
  }
  std::wstring in_root(const std::wstring& text) const {
    std::wstring out = text;
    const size_t at = out.find(L"$ROOT");
    if (at != std::wstring::npos) out.replace(at, 5, root.wstring());
    return out;
  }
  static void set(HWND dialog, int id, Kind kind, const std::wstring& value) {
    const HWND control = GetDlgItem(dialog, id);
    switch (kind) {
      case CHECK:
        if ((IsDlgButtonChecked(dialog, id) == BST_CHECKED) != (value == L"1")) SendMessageW(control, BM_CLICK, 0, 0);
        break;
      case COMBO:
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(std::stoi(value)), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
        break;
      case EDIT:
        SetWindowTextW(control, value.c_str());
        break;
    }
  }
  static std::wstring shown(HWND dialog, int id, Kind kind) {
    switch (kind) {
      case CHECK: return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? L"1" : L"0";
      case COMBO: return std::to_wstring(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
      default: return win32_test::control_text(GetDlgItem(dialog, id));
    }
  }
  std::wstring tone(const std::string& name, double seconds) {
    const auto path = root / name;
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(seconds, 22050, 1, 330);
    return path.wstring();
  }
};

struct Control {
  int id;
  Kind kind;
  const wchar_t* value;    // "1"/"0", the item's index, or the text ($ROOT: the test's folder)
  const wchar_t* section;  // where it is saved
  const wchar_t* key;
  const wchar_t* saved;    // as written; null: not plain text
};

// Every control of every page, each set away from its default.
const Control kControls[] = {
    {IDC_OPT_ALLOW_AMPLIFY, CHECK, L"1", L"Playback", L"AllowAmplify", L"1"},
    {IDC_OPT_REMEMBER_STATE, CHECK, L"1", L"Playback", L"RememberState", L"1"},
    {IDC_OPT_REMEMBER_POS, COMBO, L"5", L"Playback", L"RememberPosMinutes", L"45"},
    {IDC_OPT_BRING_TO_FRONT, CHECK, L"0", L"Playback", L"BringToFront", L"0"},
    {IDC_OPT_LOAD_FOLDER, CHECK, L"1", L"Playback", L"LoadFolder", L"1"},
    {IDC_OPT_MINIMIZE_TO_TRAY, CHECK, L"0", L"Playback", L"MinimizeToTray", L"0"},
    {IDC_OPT_SHOW_TITLE, CHECK, L"0", L"Playback", L"ShowTitleInWindow", L"0"},
    {IDC_OPT_AUTO_ADVANCE, CHECK, L"0", L"Playback", L"AutoAdvance", L"0"},
    {IDC_OPT_PLAYLIST_FOLLOW, CHECK, L"0", L"Playback", L"PlaylistFollow", L"0"},
    {IDC_OPT_CHECK_UPDATES, CHECK, L"0", L"Playback", L"CheckForUpdates", L"0"},
    {IDC_OPT_MULTIPLE_INSTANCES, CHECK, L"1", L"Playback", L"AllowMultipleInstances", L"1"},
    {IDC_OPT_REGISTER_TYPES, CHECK, L"1", L"Playback", L"RegisterFileTypes", L"1"},
    {IDC_OPT_REWIND, EDIT, L"750", L"Playback", L"RewindOnPauseMs", L"750"},
    {IDC_OPT_VOLUME_STEP, COMBO, L"3", L"Playback", L"VolumeStep", L"10"},
    {IDC_OPT_LANGUAGE, COMBO, L"1", L"General", L"Language", L"fr"},
    {IDC_OPT_RECORDING_PATH, EDIT, L"$ROOT/recordings", L"Recording", L"Path", L"$ROOT/recordings"},
    {IDC_OPT_RECORDING_TEMPLATE, EDIT, L"%Y_%H", L"Recording", L"Template", L"%Y_%H"},
    {IDC_OPT_RECORDING_FORMAT, COMBO, L"2", L"Recording", L"Format", L"2"},
    {IDC_OPT_RECORDING_BITRATE, COMBO, L"4", L"Recording", L"Bitrate", L"256"},
    {IDC_OPT_DOWNLOADS_PATH, EDIT, L"$ROOT/episodes", L"Downloads", L"Path", L"$ROOT/episodes"},
    {IDC_OPT_ORGANIZE_BY_FEED, CHECK, L"1", L"Downloads", L"OrganizeByFeed", L"1"},
    {IDC_OPT_SPEAK_TRACK, CHECK, L"1", L"Speech", L"TrackChange", L"1"},
    {IDC_OPT_SPEAK_VOLUME, CHECK, L"0", L"Speech", L"Volume", L"0"},
    {IDC_OPT_SPEAK_EFFECT, CHECK, L"0", L"Speech", L"Effect", L"0"},
    {IDC_OPT_SEEK_1S, CHECK, L"1", L"Movement", L"Seek1s", L"1"},
    {IDC_OPT_SEEK_5S, CHECK, L"0", L"Movement", L"Seek5s", L"0"},
    {IDC_OPT_SEEK_10S, CHECK, L"1", L"Movement", L"Seek10s", L"1"},
    {IDC_OPT_SEEK_30S, CHECK, L"1", L"Movement", L"Seek30s", L"1"},
    {IDC_OPT_SEEK_1M, CHECK, L"1", L"Movement", L"Seek1m", L"1"},
    {IDC_OPT_SEEK_5M, CHECK, L"1", L"Movement", L"Seek5m", L"1"},
    {IDC_OPT_SEEK_10M, CHECK, L"1", L"Movement", L"Seek10m", L"1"},
    {IDC_OPT_SEEK_30M, CHECK, L"1", L"Movement", L"Seek30m", L"1"},
    {IDC_OPT_SEEK_1H, CHECK, L"1", L"Movement", L"Seek1h", L"1"},
    {IDC_OPT_SEEK_1T, CHECK, L"1", L"Movement", L"Seek1t", L"1"},
    {IDC_OPT_SEEK_5T, CHECK, L"1", L"Movement", L"Seek5t", L"1"},
    {IDC_OPT_SEEK_10T, CHECK, L"1", L"Movement", L"Seek10t", L"1"},
    {IDC_OPT_CHAPTER_SEEK, CHECK, L"0", L"Movement", L"ChapterSeek", L"0"},
    {IDC_OPT_HOTKEYS_ENABLED, CHECK, L"0", L"Hotkeys", L"Enabled", L"0"},
    {IDC_OPT_EFFECT_VOLUME, CHECK, L"0", L"Effects", L"Volume", L"0"},
    {IDC_OPT_EFFECT_PITCH, CHECK, L"1", L"Effects", L"Pitch", L"1"},
    {IDC_OPT_EFFECT_TEMPO, CHECK, L"1", L"Effects", L"Tempo", L"1"},
    {IDC_OPT_EFFECT_RATE, CHECK, L"1", L"Effects", L"Rate", L"1"},
    {IDC_OPT_RATE_STEP, COMBO, L"1", L"Effects", L"RateStepMode", L"1"},
    {IDC_OPT_REVERB, COMBO, L"2", L"Effects", L"ReverbAlgorithm", L"2"},
    {IDC_OPT_ECHO, CHECK, L"1", L"DSPEffects", L"Echo", L"1"},
    {IDC_OPT_EQ, CHECK, L"1", L"DSPEffects", L"EQ", L"1"},
    {IDC_OPT_COMPRESSOR, CHECK, L"1", L"DSPEffects", L"Compressor", L"1"},
    {IDC_OPT_STEREO_WIDTH, CHECK, L"1", L"DSPEffects", L"StereoWidth", L"1"},
    {IDC_OPT_CENTER_CANCEL, CHECK, L"1", L"DSPEffects", L"CenterCancel", L"1"},
    {IDC_OPT_SPATIAL, CHECK, L"1", L"DSPEffects", L"SpatialAudio", L"1"},
    {IDC_OPT_CONVOLUTION, CHECK, L"1", L"DSPEffects", L"Convolution", L"1"},
    {IDC_OPT_BUFFER, COMBO, L"4", L"Advanced", L"BufferSize", L"1000"},
    {IDC_OPT_UPDATE_PERIOD, COMBO, L"3", L"Advanced", L"UpdatePeriod", L"50"},
    {IDC_OPT_TEMPO_ALGORITHM, COMBO, L"2", L"Advanced", L"TempoAlgorithm", L"2"},
    {IDC_OPT_EQ_BASS, EDIT, L"250", L"Advanced", L"EQBassFreq", L"250.0"},
    {IDC_OPT_EQ_MID, EDIT, L"2500", L"Advanced", L"EQMidFreq", L"2500.0"},
    {IDC_OPT_EQ_TREBLE, EDIT, L"15000", L"Advanced", L"EQTrebleFreq", L"15000.0"},
    {IDC_OPT_LEGACY_VOLUME, CHECK, L"1", L"Advanced", L"LegacyVolume", L"1"},
    {IDC_OPT_BATCH_DELAY, CHECK, L"1", L"Advanced", L"DisableBatchDelay", L"1"},
    {IDC_OPT_API_KEY, EDIT, L"key-123", L"YouTube", L"ApiKey", nullptr},
    {IDC_OPT_ST_ANTI_ALIAS, CHECK, L"0", L"SoundTouch", L"AntiAliasFilter", L"0"},
    {IDC_OPT_ST_AA_LENGTH, COMBO, L"3", L"SoundTouch", L"AAFilterLength", L"64"},
    {IDC_OPT_ST_QUICK, CHECK, L"1", L"SoundTouch", L"QuickAlgorithm", L"1"},
    {IDC_OPT_ST_SEQUENCE, EDIT, L"120", L"SoundTouch", L"SequenceMs", L"120"},
    {IDC_OPT_ST_SEEK_WINDOW, EDIT, L"40", L"SoundTouch", L"SeekWindowMs", L"40"},
    {IDC_OPT_ST_OVERLAP, EDIT, L"20", L"SoundTouch", L"OverlapMs", L"20"},
    {IDC_OPT_ST_PREVENT_CLICK, CHECK, L"1", L"SoundTouch", L"PreventClick", L"1"},
    {IDC_OPT_ST_ALGORITHM, COMBO, L"2", L"SoundTouch", L"Algorithm", L"2"},
    {IDC_OPT_SPEEDY_NONLINEAR, CHECK, L"0", L"Speedy", L"NonlinearSpeedup", L"0"},
    {IDC_OPT_SS_PRESET, COMBO, L"1", L"Signalsmith", L"Preset", L"1"},
    {IDC_OPT_SS_TONALITY, EDIT, L"6000", L"Signalsmith", L"TonalityLimit", L"6000"},
    {IDC_OPT_SOUNDFONT, EDIT, L"$ROOT/font.sf2", L"MIDI", L"SoundFont", L"$ROOT/font.sf2"},
    {IDC_OPT_MAX_VOICES, EDIT, L"256", L"MIDI", L"MaxVoices", L"256"},
    {IDC_OPT_SINC, CHECK, L"1", L"MIDI", L"SincInterp", L"1"},
};

TEST_F(OptionsTest, EveryControlIsKeptInTheFileAndShownAtTheNextOpening) {
  in_options([&](HWND dialog) {
    for (const Control& c : kControls) {
      SCOPED_TRACE(c.key);
      set(dialog, c.id, c.kind, in_root(c.value));
      EXPECT_EQ(shown(dialog, c.id, c.kind), in_root(c.value));
    }
  });
  restart();
  for (const Control& c : kControls) {
    if (!c.saved) continue;
    EXPECT_EQ(saved(c.section, c.key), in_root(c.saved)) << c.section << " " << c.key;
  }
  // What follows from them: the current seek unit and stream effect were switched off,
  // the reverb is on; the key is read back (protected when a secret service runs).
  EXPECT_EQ(saved(L"Movement", L"CurrentSeek"), L"0");
  EXPECT_EQ(saved(L"Effects", L"CurrentEffect"), L"1");
  EXPECT_EQ(saved(L"DSPEffects", L"Reverb"), L"1");
  EXPECT_EQ(g_youtube_api_key, L"key-123");
  in_options(
      [&](HWND dialog) {
        for (const Control& c : kControls) EXPECT_EQ(shown(dialog, c.id, c.kind), in_root(c.value)) << c.key;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_OPT_RECORDING_BITRATE))) << "OGG takes a bitrate";
      },
      IDCANCEL);
}

struct Typed {
  int id;
  const wchar_t* text;
  const wchar_t* section;
  const wchar_t* key;
  const wchar_t* saved;  // after OK: the old value, or the new one when it is taken
};

// Out of range, beyond what an int holds, without a digit: the setting stays.
const Typed kTyped[] = {
    {IDC_OPT_EQ_BASS, L"700", L"Advanced", L"EQBassFreq", L"50.0"},
    {IDC_OPT_EQ_BASS, L"19.9", L"Advanced", L"EQBassFreq", L"50.0"},
    {IDC_OPT_EQ_BASS, L"abc", L"Advanced", L"EQBassFreq", L"50.0"},
    {IDC_OPT_EQ_BASS, L"", L"Advanced", L"EQBassFreq", L"50.0"},
    {IDC_OPT_EQ_BASS, L"250", L"Advanced", L"EQBassFreq", L"250.0"},
    {IDC_OPT_EQ_BASS, L"120.5 Hz", L"Advanced", L"EQBassFreq", L"120.5"},
    {IDC_OPT_EQ_MID, L"199", L"Advanced", L"EQMidFreq", L"1000.0"},
    {IDC_OPT_EQ_MID, L"5001", L"Advanced", L"EQMidFreq", L"1000.0"},
    {IDC_OPT_EQ_TREBLE, L"1e9", L"Advanced", L"EQTrebleFreq", L"12000.0"},
    {IDC_OPT_EQ_TREBLE, L"20000", L"Advanced", L"EQTrebleFreq", L"20000.0"},
    {IDC_OPT_MAX_VOICES, L"99999999999", L"MIDI", L"MaxVoices", L"128"},
    {IDC_OPT_MAX_VOICES, L"4294967297", L"MIDI", L"MaxVoices", L"128"},
    {IDC_OPT_MAX_VOICES, L"0", L"MIDI", L"MaxVoices", L"128"},
    {IDC_OPT_MAX_VOICES, L"1001", L"MIDI", L"MaxVoices", L"128"},
    {IDC_OPT_MAX_VOICES, L"voices", L"MIDI", L"MaxVoices", L"128"},
    {IDC_OPT_MAX_VOICES, L"", L"MIDI", L"MaxVoices", L"128"},
    {IDC_OPT_MAX_VOICES, L"1000", L"MIDI", L"MaxVoices", L"1000"},
    {IDC_OPT_ST_SEQUENCE, L"201", L"SoundTouch", L"SequenceMs", L"82"},
    {IDC_OPT_ST_SEQUENCE, L"0", L"SoundTouch", L"SequenceMs", L"0"},
    {IDC_OPT_ST_SEEK_WINDOW, L"101", L"SoundTouch", L"SeekWindowMs", L"28"},
    {IDC_OPT_ST_OVERLAP, L"51", L"SoundTouch", L"OverlapMs", L"8"},
    {IDC_OPT_ST_OVERLAP, L"x", L"SoundTouch", L"OverlapMs", L"8"},
    {IDC_OPT_SS_TONALITY, L"20001", L"Signalsmith", L"TonalityLimit", L"0"},
    {IDC_OPT_SS_TONALITY, L"99999999999", L"Signalsmith", L"TonalityLimit", L"0"},
    {IDC_OPT_REWIND, L"99999999999", L"Playback", L"RewindOnPauseMs", L"0"},
    // Past what any integer holds: 2^64 + 1 would wrap to 1.
    {IDC_OPT_REWIND, L"18446744073709551617", L"Playback", L"RewindOnPauseMs", L"0"},
    {IDC_OPT_REWIND, L"", L"Playback", L"RewindOnPauseMs", L"0"},
    {IDC_OPT_REWIND, L"2147483647", L"Playback", L"RewindOnPauseMs", L"2147483647"},
};

TEST_F(OptionsTest, NumbersOutOfRangeOrWithoutDigitsLeaveTheSetting) {
  for (const Typed& t : kTyped) {
    SCOPED_TRACE(testing::Message() << t.key << " = \"" << std::string(t.text, t.text + std::wcslen(t.text)) << "\"");
    in_options([&](HWND dialog) { SetDlgItemTextW(dialog, t.id, t.text); });
    EXPECT_EQ(saved(t.section, t.key), t.saved);
    // Back to the defaults for the next case.
    g_eq_bass_freq = 50;
    g_eq_mid_freq = 1000;
    g_eq_treble_freq = 12000;
    g_midi_max_voices = 128;
    g_soundtouch_sequence_ms = 82;
    g_soundtouch_seek_window_ms = 28;
    g_soundtouch_overlap_ms = 8;
    g_signalsmith_tonality_limit = 0;
    g_rewind_on_pause_ms = 0;
  }
}

TEST_F(OptionsTest, CancelStoresNothingButKeepsTheRecordingFolderDefault) {
  ASSERT_TRUE(g_recording_path.empty());
  wchar_t music[4096] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, music), S_OK);
  std::wstring shown_path;
  in_options(
      [&](HWND dialog) {
        shown_path = win32_test::control_text(GetDlgItem(dialog, IDC_OPT_RECORDING_PATH));
        for (const Control& c : kControls) set(dialog, c.id, c.kind, in_root(c.value));
      },
      IDCANCEL);
  EXPECT_EQ(shown_path, music);
  EXPECT_EQ(g_recording_path, music);
  EXPECT_TRUE(win32_test::message_boxes().empty());
  restart();
  EXPECT_EQ(saved(L"Recording", L"Path"), music);
  // The boxes that act at once did; nothing else changed.
  EXPECT_EQ(saved(L"Hotkeys", L"Enabled"), L"0");
  EXPECT_EQ(saved(L"Playback", L"AllowAmplify"), L"0");
  EXPECT_EQ(saved(L"Advanced", L"TempoAlgorithm"), L"0");
  EXPECT_EQ(saved(L"General", L"Language"), L"en");
}

TEST_F(OptionsTest, AnImpulseResponseChosenThenCancelStaysLoadedAndKept) {
  const std::wstring response = tone("hall.wav", 0.5);
  win32_test::answer_next_file_dialog({response});
  std::wstring shown_name;
  in_options(
      [&](HWND dialog) {
        SendDlgItemMessageW(dialog, IDC_OPT_IR_CHOOSE, BM_CLICK, 0, 0);
        shown_name = win32_test::control_text(GetDlgItem(dialog, IDC_OPT_IR_FILE));
      },
      IDCANCEL);
  ASSERT_FALSE(win32_test::file_dialogs().empty());
  EXPECT_EQ(win32_test::file_dialogs().back().title, L"Select Impulse Response file");
  EXPECT_EQ(shown_name, L"hall.wav");
  EXPECT_EQ(g_convolution_ir_path, response);
  ASSERT_NE(ConvolutionReverb::instance(), nullptr);
  EXPECT_TRUE(ConvolutionReverb::instance()->ir_loaded());
  EXPECT_EQ(ConvolutionReverb::instance()->ir_path(), response);
  // Heard: a stereo tone through the convolution stage is no longer the plain tone.
  const std::wstring song = (root / "stereo.wav").wstring();
  std::ofstream(root / "stereo.wav", std::ios::binary) << test_files::tone_wav(1, 22050, 2, 440);
  const auto pull = [&](bool through) {
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, song.c_str(), 0, 0,
                                                 BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    EXPECT_NE(stream, 0u);
    if (through) BASS_ChannelSetDSP(stream, convolution_dsp, nullptr, 0);
    std::vector<float> samples(2 * 16384);
    const DWORD got = BASS_ChannelGetData(stream, samples.data(), static_cast<DWORD>(samples.size() * sizeof(float)));
    BASS_StreamFree(stream);
    samples.resize(got == DWORD(-1) ? 0 : got / sizeof(float));
    return samples;
  };
  const std::vector<float> plain = pull(false), heard = pull(true);
  ASSERT_EQ(heard.size(), plain.size());
  ASSERT_FALSE(plain.empty());
  double difference = 0;
  for (size_t i = 0; i < plain.size(); ++i) difference += std::fabs(heard[i] - plain[i]);
  EXPECT_GT(difference / plain.size(), 0.01);
  restart();
  EXPECT_EQ(saved(L"DSPEffects", L"ConvolutionIR"), response);
}

TEST_F(OptionsTest, AmplifyOffCutsTheVolumeToFullAndSaysIt) {
  g_allow_amplify = true;
  set_volume(2.5f);
  ASSERT_FLOAT_EQ(g_volume.load(), 2.5f);
  in_options([&](HWND dialog) { set(dialog, IDC_OPT_ALLOW_AMPLIFY, CHECK, L"0"); });
  EXPECT_FLOAT_EQ(g_volume.load(), 1.0f);
  EXPECT_NE(spoken().find("Volume 100%"), std::string::npos) << spoken();
}

TEST_F(OptionsTest, TheSameLanguageSaysNothingAnotherSaysItOnce) {
  const struct {
    int item;
    size_t boxes;
    const wchar_t* file_menu;
  } cases[] = {{0, 0, L"&File"}, {1, 1, L"&Fichier"}, {1, 1, L"&Fichier"}, {0, 2, L"&Fichier"}};
  win32_test::clear_message_boxes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    in_options([&](HWND dialog) { set(dialog, IDC_OPT_LANGUAGE, COMBO, std::to_wstring(c.item)); });
    EXPECT_EQ(win32_test::message_boxes().size(), c.boxes);
    // The menu is translated from its English keys, so French stays until a restart.
    EXPECT_EQ(win32_test::menu_item_texts(GetMenu(main)).front(), c.file_menu);
  }
  const auto& box = win32_test::message_boxes().front();
  EXPECT_EQ(box.text, L"Le changement de langue s'appliquera enti\u00e8rement apr\u00e8s le red\u00e9marrage.");
  EXPECT_EQ(box.caption, L"Sorvelin");
  EXPECT_EQ(box.type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(OptionsTest, TempoAlgorithmChoosesTheProcessorOfTheNextOpen) {
  const std::wstring song = tone("song.wav", 5);
  for (const int algorithm : {1, 2, 0}) {
    SCOPED_TRACE(algorithm);
    in_options([&](HWND dialog) { set(dialog, IDC_OPT_TEMPO_ALGORITHM, COMBO, std::to_wstring(algorithm)); });
    g_playlist = {song};
    play_index(0, true);
    ASSERT_NE(get_tempo_processor(), nullptr);
    EXPECT_EQ(get_tempo_processor()->algorithm(), algorithm);
  }
}

TEST_F(OptionsTest, ResetOrderSaysWhetherBothListsWereReset) {
  in_options([&](HWND dialog) { SendDlgItemMessageW(dialog, IDC_OPT_RESET_ORDER, BM_CLICK, 0, 0); }, IDCANCEL);
  EXPECT_NE(spoken().find("say!\tOrder reset to alphabetical\n"), std::string::npos) << spoken();
  db_close();
  in_options([&](HWND dialog) { SendDlgItemMessageW(dialog, IDC_OPT_RESET_ORDER, BM_CLICK, 0, 0); }, IDCANCEL);
  EXPECT_NE(spoken().find("say!\tCould not reset the order\n"), std::string::npos) << spoken();
}

TEST_F(OptionsTest, FileTypesOffRemovesOnlyOurs) {
  // Another program is the default for one of our types before we take any.
  std::ofstream(root / "mimeapps.list") << "[Default Applications]\naudio/mpeg=other.desktop;\n"
                                        << "audio/x-other=other.desktop;\n";
  // The dialog returns at once; the change is made on a worker.
  in_options([&](HWND dialog) { set(dialog, IDC_OPT_REGISTER_TYPES, CHECK, L"1"); });
  ASSERT_TRUE(types_settled());
  EXPECT_TRUE(is_extension_registered(L".mp3"));
  in_options([&](HWND dialog) { set(dialog, IDC_OPT_REGISTER_TYPES, CHECK, L"0"); });
  ASSERT_TRUE(types_settled());
  EXPECT_FALSE(is_extension_registered(L".mp3"));
  const std::string text = test_files::read_text(root / "mimeapps.list");
  EXPECT_NE(text.find("audio/x-other=other.desktop;"), std::string::npos) << text;
  EXPECT_NE(text.find("other.desktop", text.find("audio/mpeg=")), std::string::npos) << text;
  EXPECT_EQ(text.find("sorvelin.desktop"), std::string::npos) << text;
  EXPECT_EQ(saved(L"Playback", L"RegisterFileTypes"), L"0");
}

// The user's list of defaults in each shape, the types registered from the dialog. Where
// the desktop then opens them with the program (as gio reads the same files), the
// program counts them registered and the box stays checked; where it does not, that is
// said once for all the types, naming the file, and logged, and the box shows them as
// not registered.
TEST_F(OptionsTest, FileTypesThatDoNotTakeEffectAreToldAndNotShownAsRegistered) {
  namespace fs = std::filesystem;
  using fs::perms;
  const fs::path list = root / "mimeapps.list", dotfiles = root / "dotfiles";
  const std::string lines = "[Default Applications]\nvideo/x-other=other.desktop;\n";
  const struct {
    const char* name;
    std::function<void()> make;
    bool takes;
  } shapes[] = {
      {"missing", [] {}, true},
      {"a plain list", [&] { std::ofstream(list) << lines; }, true},
      {"a link to a list not made yet", [&] { fs::create_symlink(dotfiles / "mimeapps.list", list); }, true},
      {"read-only",
       [&] {
         std::ofstream(list) << lines;
         fs::permissions(list, perms::owner_read | perms::group_read | perms::others_read);
       },
       false},
      {"a link to a read-only list",
       [&] {
         std::ofstream(dotfiles / "mimeapps.list") << lines;
         fs::permissions(dotfiles / "mimeapps.list", perms::owner_read);
         fs::create_symlink(dotfiles / "mimeapps.list", list);
       },
       false},
      {"bytes that are not text", [&] { std::ofstream(list, std::ios::binary) << lines << "\xff\xfe\x01\x02\n"; },
       false},
      {"over 1 MB", [&] { std::ofstream(list) << "#" << std::string(1 << 20, 'x') << "\n" << lines; }, false},
      {"a folder", [&] { fs::create_directories(list); }, false},
  };
  // The entry names the program where it is: the desktop passes over an entry whose
  // program is not there.
  std::ofstream(root / "sorvelin") << "#!/bin/sh\n";
  fs::permissions(root / "sorvelin", perms::owner_all);
  // The desktop's answer without us: another program, named by a list further on.
  setenv("XDG_CONFIG_DIRS", (root / "sysconfig").c_str(), 1);
  fs::create_directories(root / "applications");
  std::ofstream(root / "applications" / "other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %F\nMimeType=audio/mpeg;\n";
  std::ofstream(root / "applications" / "mimeapps.list") << "[Default Applications]\naudio/mpeg=other.desktop;\n";
  const bool gio = !child_process::output_of({"sh", "-c", "command -v gio"}).empty();
  log_start();
  const fs::path log = fs::path(win32::wstring_to_utf8(log_path()));
  const std::string told =
      "say\tThe file types could not be registered. This file could not be changed: " + list.string() + "\n";
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    fs::remove_all(list);
    fs::remove_all(dotfiles);
    fs::create_directories(dotfiles);
    shape.make();
    g_register_file_types = false;
    fs::remove(speech_log);
    fs::remove(log);
    in_options([&](HWND dialog) { set(dialog, IDC_OPT_REGISTER_TYPES, CHECK, L"1"); });
    ASSERT_TRUE(types_settled());
    win32_test::pump();

    EXPECT_EQ(is_extension_registered(L".mp3"), shape.takes);
    if (gio) {
      const std::string answer = child_process::output_of({"gio", "mime", "audio/mpeg"});
      EXPECT_EQ(answer.substr(0, answer.find('\n')).find("sorvelin.desktop") != std::string::npos, shape.takes)
          << answer;
    }
    const std::string said = spoken(), logged = test_files::read_text(log);
    size_t times = 0;
    for (size_t at = said.find(told); at != std::string::npos; at = said.find(told, at + 1)) ++times;
    EXPECT_EQ(times, shape.takes ? 0u : 1u) << said;
    EXPECT_EQ(logged.find("File types not registered: " + list.string() + ": ") != std::string::npos, !shape.takes)
        << logged;
    in_options([&](HWND dialog) { EXPECT_EQ(shown(dialog, IDC_OPT_REGISTER_TYPES, CHECK), shape.takes ? L"1" : L"0"); },
               IDCANCEL);
    fs::permissions(dotfiles, perms::owner_all, fs::perm_options::add);
  }
  // Said in the interface's language.
  set_language("fr");
  fs::remove(speech_log);
  register_all_file_types();
  win32_test::pump();
  EXPECT_NE(spoken().find("say\tLes types de fichiers n'ont pas pu être associés. Ce fichier n'a pas pu être modifié : " +
                          list.string() + "\n"),
            std::string::npos)
      << spoken();
  unsetenv("XDG_CONFIG_DIRS");
  if (!gio) GTEST_SKIP() << "gio is not installed: the desktop's answer was not checked";
}

TEST_F(OptionsTest, HotkeyPageAddsEditsAndRemovesAtOnce) {
  const size_t before = g_hotkey_bindings.size();
  std::vector<std::wstring> lines;
  in_options(
      [&](HWND dialog) {
        win32_test::on_next_dialog([](HWND assign) {
          SendDlgItemMessageW(assign, IDC_HOTKEY_ACTION, CB_SETCURSEL, 3, 0);
          SendDlgItemMessageW(assign, IDC_HOTKEY_KEY, HKM_SETHOTKEY, MAKEWORD(VK_F7, HOTKEYF_CONTROL | HOTKEYF_ALT), 0);
          SendMessageW(assign, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        SendDlgItemMessageW(dialog, IDC_OPT_HOTKEY_ADD, BM_CLICK, 0, 0);
        lines = win32_test::list_items(GetDlgItem(dialog, IDC_OPT_HOTKEY_LIST));
      },
      IDCANCEL);
  ASSERT_EQ(g_hotkey_bindings.size(), before + 1);
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back(), hotkey_binding_line(g_hotkey_bindings.back()));
  EXPECT_EQ(lines.back().rfind(L"Ctrl+Alt+F7 - ", 0), 0u) << lines.back();
  const int32_t id = g_hotkey_bindings.back().id;
  in_options(
      [&](HWND dialog) {
        win32_test::on_next_dialog([](HWND assign) {
          SendDlgItemMessageW(assign, IDC_HOTKEY_ACTION, CB_SETCURSEL, 5, 0);
          SendDlgItemMessageW(assign, IDC_HOTKEY_KEY, HKM_SETHOTKEY, MAKEWORD(VK_F8, HOTKEYF_SHIFT), 0);
          SendMessageW(assign, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        SendDlgItemMessageW(dialog, IDC_OPT_HOTKEY_LIST, LB_SETCURSEL, before, 0);
        SendDlgItemMessageW(dialog, IDC_OPT_HOTKEY_EDIT, BM_CLICK, 0, 0);
        lines = win32_test::list_items(GetDlgItem(dialog, IDC_OPT_HOTKEY_LIST));
      },
      IDCANCEL);
  ASSERT_EQ(g_hotkey_bindings.size(), before + 1);
  EXPECT_EQ(g_hotkey_bindings.back().id, id);  // the same binding, changed
  EXPECT_EQ(lines.back().rfind(L"Shift+F8 - ", 0), 0u) << lines.back();
  EXPECT_EQ(lines.back(), hotkey_binding_line(g_hotkey_bindings.back()));
  in_options(
      [&](HWND dialog) {
        SendDlgItemMessageW(dialog, IDC_OPT_HOTKEY_LIST, LB_SETCURSEL, before, 0);
        SendDlgItemMessageW(dialog, IDC_OPT_HOTKEY_REMOVE, BM_CLICK, 0, 0);
        lines = win32_test::list_items(GetDlgItem(dialog, IDC_OPT_HOTKEY_LIST));
      },
      IDCANCEL);
  EXPECT_EQ(g_hotkey_bindings.size(), before);
  EXPECT_EQ(lines.size(), before);
}

// In French the Global Hotkeys page's check box and its Add button each have a letter of
// their own: Alt+A, pressed twice, ticks the box and unticks it, and only Alt+J opens
// the Add form.
TEST_F(OptionsTest, OnTheHotkeyPageInFrenchTheCheckBoxAndAddEachHaveTheirLetter) {
  set_language("fr");
  bool opened = false;
  in_options(
      [&](HWND dialog) {
        for (int page = 0; page < 5; ++page) {
          win32_test::press_key(VK_TAB, win32_test::CTRL);
          win32_test::pump();
        }
        const HWND enabled = GetDlgItem(dialog, IDC_OPT_HOTKEYS_ENABLED);
        ASSERT_TRUE(IsWindowVisible(enabled));
        const UINT before = IsDlgButtonChecked(dialog, IDC_OPT_HOTKEYS_ENABLED);
        win32_test::on_next_dialog([&](HWND form) {
          opened = true;
          SendMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        win32_test::press_key('A', win32_test::ALT);
        win32_test::pump();
        EXPECT_NE(IsDlgButtonChecked(dialog, IDC_OPT_HOTKEYS_ENABLED), before);
        EXPECT_EQ(GetFocus(), enabled);
        win32_test::press_key('A', win32_test::ALT);
        win32_test::pump();
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OPT_HOTKEYS_ENABLED), before);
        EXPECT_FALSE(opened) << "Alt+A opened the Add form";
        win32_test::press_key('J', win32_test::ALT);
        win32_test::pump();
        EXPECT_TRUE(opened) << "Alt+J did not open the Add form";
      },
      IDCANCEL);
}

// The choosers put what was chosen into their edit at once; OK stores it.
TEST_F(OptionsTest, ChoosersFillTheirEditsAndOkStoresThem) {
  std::filesystem::create_directories(root / "chosen recordings");
  std::filesystem::create_directories(root / "chosen episodes");
  std::ofstream(root / "piano.sf2") << "sfbk";
  const struct {
    int button, edit;
    bool folder;
    const char* chosen;
    const wchar_t* title;
    std::wstring* setting;
  } cases[] = {
      {IDC_OPT_RECORDING_BROWSE, IDC_OPT_RECORDING_PATH, true, "chosen recordings", L"Select recording output folder",
       &g_recording_path},
      {IDC_OPT_DOWNLOADS_BROWSE, IDC_OPT_DOWNLOADS_PATH, true, "chosen episodes", L"Select downloads folder",
       &g_downloads_path},
      {IDC_OPT_SOUNDFONT_BROWSE, IDC_OPT_SOUNDFONT, false, "piano.sf2", L"Select SoundFont file",
       &g_midi_soundfont_path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::wstring path = (root / c.chosen).wstring();
    if (c.folder) win32_test::answer_next_folder_dialog(path);
    else win32_test::answer_next_file_dialog({path});
    std::wstring shown_text;
    in_options([&](HWND dialog) {
      SendDlgItemMessageW(dialog, c.button, BM_CLICK, 0, 0);
      shown_text = win32_test::control_text(GetDlgItem(dialog, c.edit));
    });
    ASSERT_FALSE(win32_test::file_dialogs().empty());
    EXPECT_EQ(win32_test::file_dialogs().back().title, c.title);
    EXPECT_EQ(win32_test::file_dialogs().back().folder, c.folder);
    EXPECT_EQ(shown_text, path);
    EXPECT_EQ(*c.setting, path);
  }
}

// Whole Linux paths, far past Windows' 259 and 511 characters, come back whole.
TEST_F(OptionsTest, LongPathsAreKeptWhole) {
  std::wstring deep = root.wstring();
  while (deep.size() < 3000) deep += L"/a folder with a long name";
  const int edits[] = {IDC_OPT_RECORDING_PATH, IDC_OPT_DOWNLOADS_PATH, IDC_OPT_SOUNDFONT};
  in_options([&](HWND dialog) {
    for (int id : edits) SetDlgItemTextW(dialog, id, deep.c_str());
  });
  restart();
  EXPECT_EQ(saved(L"Recording", L"Path"), deep);
  EXPECT_EQ(saved(L"Downloads", L"Path"), deep);
  EXPECT_EQ(saved(L"MIDI", L"SoundFont"), deep);
  in_options([&](HWND dialog) {
    for (int id : edits) EXPECT_EQ(win32_test::control_text(GetDlgItem(dialog, id)), deep) << id;
  }, IDCANCEL);
}

// While an entry plays, OK changes the engine and the played stream at once.
TEST_F(OptionsTest, OkChangesThePlayedStreamAndTheEngineAtOnce) {
  g_playlist = {tone("song.wav", 30)};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  set_volume(0.5f);
  const auto attribute = [] {
    float value = -1;
    BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_VOL, &value);
    return value;
  };
  const struct {
    const char* what;
    int id;
    Kind kind;
    const wchar_t* value;
    std::function<void()> check;
  } cases[] = {
      {"legacy volume on", IDC_OPT_LEGACY_VOLUME, CHECK, L"1", [&] { EXPECT_FLOAT_EQ(attribute(), 0.25f); }},
      {"legacy volume off", IDC_OPT_LEGACY_VOLUME, CHECK, L"0", [&] { EXPECT_FLOAT_EQ(attribute(), 1.0f); }},
      {"buffer", IDC_OPT_BUFFER, COMBO, L"5", [] { EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 2000u); }},
      {"update period", IDC_OPT_UPDATE_PERIOD, COMBO, L"1",
       [] { EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD), 10u); }},
      {"echo on", IDC_OPT_ECHO, CHECK, L"1", [] { EXPECT_NE(g_effect_handles.echo_handle, 0u); }},
      {"echo off", IDC_OPT_ECHO, CHECK, L"0", [] { EXPECT_EQ(g_effect_handles.echo_handle, 0u); }},
      {"reverb", IDC_OPT_REVERB, COMBO, L"1", [] {
         EXPECT_EQ(g_reverb_algorithm, 1);
         EXPECT_NE(g_effect_handles.reverb_handle, 0u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    in_options([&](HWND dialog) { set(dialog, c.id, c.kind, c.value); });
    c.check();
  }
}

// Two real devices of one name (SDL's dummy driver, then its disk driver), a tone playing.
class OptionsDeviceTest : public OptionsTest {
 protected:
  void before_window() override {
    OptionsTest::before_window();
    setenv("SDL_DISKAUDIOFILE", (root / "disk.raw").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy,disk", 1);
  }
  void TearDown() override {
    OptionsTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  void play_at(double seconds) {
    g_playlist = {tone("long.wav", 120)};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
    seek_absolute(seconds);
  }
  double position() const { return get_tempo_processor()->position_seconds(); }
};

TEST_F(OptionsDeviceTest, OkWithNothingChangedLeavesThePlayingEntryAlone) {
  ASSERT_EQ(g_device_index, -1);  // the system default
  play_at(30);
  const DWORD stream = g_output_stream;
  std::vector<std::wstring> devices;
  int shown_item = -1;
  in_options([&](HWND dialog) {
    devices = win32_test::list_items(GetDlgItem(dialog, IDC_OPT_DEVICE));
    shown_item = static_cast<int>(SendDlgItemMessageW(dialog, IDC_OPT_DEVICE, CB_GETCURSEL, 0, 0));
  });
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(shown_item, 0);  // the default device shows while none is chosen
  EXPECT_EQ(g_output_stream, stream) << "the entry was opened again";
  EXPECT_EQ(g_device_index, -1);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
  EXPECT_NEAR(position(), 30, 2);
  EXPECT_EQ(saved(L"Playback", L"DeviceName"), L"");
}

TEST_F(OptionsDeviceTest, AnotherDeviceSwitchesOnOkKeepingThePosition) {
  play_at(42);
  in_options([&](HWND dialog) { set(dialog, IDC_OPT_DEVICE, COMBO, L"1"); });
  EXPECT_EQ(g_device_index, 2);
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
  EXPECT_NEAR(position(), 42, 2);
  EXPECT_EQ(saved(L"Playback", L"DeviceName"), L"System audio output device");
  // The chosen device is the one shown next time, and OK again changes nothing.
  const DWORD stream = g_output_stream;
  int shown_item = -1;
  in_options([&](HWND dialog) {
    shown_item = static_cast<int>(SendDlgItemMessageW(dialog, IDC_OPT_DEVICE, CB_GETCURSEL, 0, 0));
  });
  EXPECT_EQ(shown_item, 1);
  EXPECT_EQ(g_output_stream, stream);
}

}  // namespace
