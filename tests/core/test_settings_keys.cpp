// The keys of the settings file: defaults, the load rules and the saved forms, other
// sections and unknown lines kept, numbers in the "C" form whatever the locale.
#include "audio/effect_settings.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>

namespace {

using settings_test::read_file;
using settings_test::saved_value;
using settings_test::write_file;

class SettingsKeys : public settings_test::SettingsTest {};

struct Saved {
  const char* section;
  const char* key;
  const char* value;
};

TEST_F(SettingsKeys, MissingFileGivesTheDefaultsInTheirSavedForms) {
  load_settings();
  save_settings();
  const Saved expected[] = {
      {"Playback", "DeviceName", ""},           {"Playback", "RewindOnPauseMs", "0"},
      {"Playback", "BringToFront", "1"},        {"Playback", "MinimizeToTray", "1"},
      {"Playback", "VolumeStep", "2"},          {"Playback", "Volume", "100"},
      {"Playback", "Pitch", "0.0"},             {"Playback", "Tempo", "0.0"},
      {"Playback", "Rate", "1.00"},             {"Advanced", "BufferSize", "500"},
      {"Advanced", "UpdatePeriod", "100"},      {"Advanced", "EQBassFreq", "50.0"},
      {"Advanced", "EQMidFreq", "1000.0"},      {"Advanced", "EQTrebleFreq", "12000.0"},
      {"SoundTouch", "AntiAliasFilter", "1"},   {"SoundTouch", "AAFilterLength", "32"},
      {"SoundTouch", "SequenceMs", "82"},       {"SoundTouch", "SeekWindowMs", "28"},
      {"SoundTouch", "OverlapMs", "8"},         {"SoundTouch", "Algorithm", "1"},
      {"Speedy", "NonlinearSpeedup", "1"},      {"Signalsmith", "Preset", "0"},
      {"MIDI", "MaxVoices", "128"},             {"YouTube", "YtdlpPath", ""},
      {"YouTube", "ApiKey", ""},                {"Recording", "Template", "%Y-%m-%d_%H-%M-%S"},
      {"Recording", "Bitrate", "192"},          {"Speech", "Volume", "1"},
      {"Playback", "AutoAdvance", "1"},         {"Playback", "CheckForUpdates", "1"},
      {"Movement", "Seek1s", "0"},              {"Movement", "Seek5s", "1"},
      {"Movement", "ChapterSeek", "1"},         {"Movement", "CurrentSeek", "1"},
      {"Effects", "Volume", "1"},               {"Effects", "Rate", "0"},
      {"Effects", "CurrentEffect", "0"},        {"Video", "HardwareDecoding", "1"},
      {"Video", "VideoOutput", "gpu"},          {"YouTube", "VideoMode", "0"},
      {"General", "Language", "en"},
  };
  for (const Saved& row : expected)
    EXPECT_EQ(saved_value(portable_ini(), row.section, row.key), row.value) << row.section << "/" << row.key;
}

struct ClampCase {
  const char* name;
  std::string file;  // the stored settings
  Saved saved;       // what a save then writes
};

TEST_F(SettingsKeys, OutOfRangeValuesLoadClampedAndSaveClamped) {
  const ClampCase cases[] = {
      {"volume above 1 without amplification", "[Playback]\nVolume=250\n", {"Playback", "Volume", "100"}},
      {"volume with amplification", "[Playback]\nAllowAmplify=1\nVolume=250\n", {"Playback", "Volume", "250"}},
      {"volume above 4 with amplification", "[Playback]\nAllowAmplify=1\nVolume=900\n", {"Playback", "Volume", "400"}},
      {"negative volume", "[Playback]\nVolume=-5\n", {"Playback", "Volume", "0"}},
      {"volume step of 0", "[Playback]\nVolumeStep=0\n", {"Playback", "VolumeStep", "1"}},
      {"volume step of 40", "[Playback]\nVolumeStep=40\n", {"Playback", "VolumeStep", "25"}},
      {"pitch that is no number", "[Playback]\nPitch=abc\n", {"Playback", "Pitch", "0.0"}},
      {"pitch below -12", "[Playback]\nPitch=-30.5\n", {"Playback", "Pitch", "-12.0"}},
      {"tempo of 500", "[Playback]\nTempo=500\n", {"Playback", "Tempo", "200.0"}},
      {"tempo with trailing text", "[Playback]\nTempo=  12.34xyz\n", {"Playback", "Tempo", "12.3"}},
      {"huge tempo", "[Playback]\nTempo=1e999\n", {"Playback", "Tempo", "200.0"}},
      {"infinite pitch", "[Playback]\nPitch=inf\n", {"Playback", "Pitch", "12.0"}},
      {"negative infinite tempo", "[Playback]\nTempo=-Infinity\n", {"Playback", "Tempo", "-75.0"}},
      {"pitch that is NaN", "[Playback]\nPitch=nan\n", {"Playback", "Pitch", "0.0"}},
      {"rate of 0.1", "[Playback]\nRate=0.1\n", {"Playback", "Rate", "0.25"}},
      {"rate with two decimals", "[Playback]\nRate=1.5\n", {"Playback", "Rate", "1.50"}},
      {"rate written with a comma", "[Playback]\nRate=1,5\n", {"Playback", "Rate", "1.00"}},
      {"negative rewind", "[Playback]\nRewindOnPauseMs=-300\n", {"Playback", "RewindOnPauseMs", "0"}},
      {"small buffer", "[Advanced]\nBufferSize=50\n", {"Advanced", "BufferSize", "100"}},
      {"buffer given in hex", "[Advanced]\nBufferSize=0x200\n", {"Advanced", "BufferSize", "512"}},
      {"buffer with trailing text", "[Advanced]\nBufferSize=700ms\n", {"Advanced", "BufferSize", "700"}},
      {"long update period", "[Advanced]\nUpdatePeriod=9999\n", {"Advanced", "UpdatePeriod", "500"}},
      {"tempo algorithm -1", "[Advanced]\nTempoAlgorithm=-1\n", {"Advanced", "TempoAlgorithm", "0"}},
      {"tempo algorithm 2", "[Advanced]\nTempoAlgorithm=2\n", {"Advanced", "TempoAlgorithm", "2"}},
      {"filter length", "[SoundTouch]\nAAFilterLength=500\n", {"SoundTouch", "AAFilterLength", "128"}},
      {"sequence", "[SoundTouch]\nSequenceMs=-1\n", {"SoundTouch", "SequenceMs", "0"}},
      {"overlap", "[SoundTouch]\nOverlapMs=51\n", {"SoundTouch", "OverlapMs", "50"}},
      {"interpolation", "[SoundTouch]\nAlgorithm=3\n", {"SoundTouch", "Algorithm", "2"}},
      {"stretch preset", "[Signalsmith]\nPreset=4\n", {"Signalsmith", "Preset", "1"}},
      {"tonality limit", "[Signalsmith]\nTonalityLimit=30000\n", {"Signalsmith", "TonalityLimit", "20000"}},
      {"reverb algorithm", "[Effects]\nReverbAlgorithm=4\n", {"Effects", "ReverbAlgorithm", "3"}},
      {"no voices", "[MIDI]\nMaxVoices=0\n", {"MIDI", "MaxVoices", "1"}},
      {"recording format", "[Recording]\nFormat=9\n", {"Recording", "Format", "3"}},
      {"repeat mode 7", "[Playback]\nRepeatMode=7\n", {"Playback", "RepeatMode", "0"}},
      // The rows whose variables the mixing thread reads (atomics) keep what they read.
      {"repeat mode 2", "[Playback]\nRepeatMode=2\n", {"Playback", "RepeatMode", "2"}},
      {"auto advance off", "[Playback]\nAutoAdvance=0\n", {"Playback", "AutoAdvance", "0"}},
      {"legacy volume on", "[Advanced]\nLegacyVolume=1\n", {"Advanced", "LegacyVolume", "1"}},
      {"volume in range", "[Playback]\nVolume=37\n", {"Playback", "Volume", "37"}},
      {"rate step mode 2", "[Effects]\nRateStepMode=2\n", {"Effects", "RateStepMode", "0"}},
      {"chapter unit is not restored", "[Movement]\nSeek10s=1\nSeek5s=0\nCurrentSeek=12\n",
       {"Movement", "CurrentSeek", "2"}},
      {"disabled unit", "[Movement]\nSeek1m=1\nSeek1t=1\nCurrentSeek=1\nSeek5s=0\n",
       {"Movement", "CurrentSeek", "4"}},
      {"no unit enabled", "[Movement]\nSeek5s=0\nCurrentSeek=12\n", {"Movement", "CurrentSeek", "1"}},
      {"enabled unit kept", "[Movement]\nSeek10t=1\nCurrentSeek=11\n", {"Movement", "CurrentSeek", "11"}},
      {"effect beyond the four", "[Effects]\nVolume=0\nTempo=1\nCurrentEffect=9\n",
       {"Effects", "CurrentEffect", "2"}},
      {"negative effect", "[Effects]\nCurrentEffect=-1\n", {"Effects", "CurrentEffect", "0"}},
      {"effect whose flag is off", "[Effects]\nPitch=1\nCurrentEffect=3\n", {"Effects", "CurrentEffect", "0"}},
      {"no effect enabled", "[Effects]\nVolume=0\nCurrentEffect=2\n", {"Effects", "CurrentEffect", "0"}},
      {"flag from any non-zero number", "[Playback]\nShuffle=-7\n", {"Playback", "Shuffle", "1"}},
      {"flag from text", "[Playback]\nBringToFront=yes\n", {"Playback", "BringToFront", "0"}},
      // Numbers beyond the int's range are the highest (or lowest) the key allows, never wrapped.
      {"volume of a million nines", "[Playback]\nVolume=" + std::string(1000000, '9') + "\n",
       {"Playback", "Volume", "100"}},
      {"volume beyond the range with amplification", "[Playback]\nAllowAmplify=1\nVolume=4294967396\n",
       {"Playback", "Volume", "400"}},
      {"volume far below the range", "[Playback]\nVolume=-4294967246\n", {"Playback", "Volume", "0"}},
      {"buffer beyond the range", "[Advanced]\nBufferSize=4294967396\n", {"Advanced", "BufferSize", "5000"}},
      {"buffer beyond the range in hex", "[Advanced]\nBufferSize=0x100000200\n", {"Advanced", "BufferSize", "5000"}},
      {"repeat mode beyond the range takes the default", "[Playback]\nRepeatMode=4294967298\n",
       {"Playback", "RepeatMode", "0"}},
      {"bitrate beyond the range", "[Recording]\nBitrate=99999999999\n", {"Recording", "Bitrate", "2147483647"}},
      {"flag beyond the range", "[Playback]\nShuffle=4294967296\n", {"Playback", "Shuffle", "1"}},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(portable_ini());
    write_file(portable_ini(), c.file);
    load_settings();
    save_settings();
    EXPECT_EQ(saved_value(portable_ini(), c.saved.section, c.saved.key), c.saved.value);
  }
}

TEST_F(SettingsKeys, LoadedValuesFollowTheRules) {
  write_file(portable_ini(),
             "[Playback]\nAllowAmplify=1\nVolume=250\nVolumeStep=5\nPitch=-3.25\nRate=0.1\nDeviceName=USB Audio\n"
             "[Advanced]\nEQBassFreq=-80\n[Movement]\nSeek5s=0\nSeek30s=1\nCurrentSeek=12\n");
  load_settings();
  EXPECT_FLOAT_EQ(g_volume, 2.5f);
  EXPECT_FLOAT_EQ(g_volume_step, 0.05f);
  EXPECT_FLOAT_EQ(g_pitch_semitones, -3.25f);
  EXPECT_FLOAT_EQ(g_rate_factor, 0.25f);
  EXPECT_FLOAT_EQ(g_eq_bass_freq, -80.0f);  // no range for the band centres
  EXPECT_EQ(g_device_name, L"USB Audio");
  EXPECT_EQ(g_current_seek_unit, 3);
}

TEST_F(SettingsKeys, OtherSectionsAndLinesNobodyUnderstandsSurviveASave) {
  const std::string kept[] = {
      "; written by hand",
      "# another comment",
      "this line is no key",
      "[Custom]",
      "Foo=bar",
      "[Playlist]",
      "Count=1",
      "Entry0=/music/a.mp3",
      "[Hotkeys]",
      "Binding0=1,2,3",
      "[DSPParams]",
      "ReverbMix=0.42",
      "[RecentFiles]",
      "File0=/music/b.flac",
      "[Preset_Speech]",
      "Rate=1.3",
  };
  std::string file = "; written by hand\n[Playback]\nVolume=40\nthis line is no key\n# another comment\n";
  for (size_t i = 3; i < sizeof(kept) / sizeof(kept[0]); ++i) file += kept[i] + "\n";
  write_file(portable_ini(), file);
  load_settings();
  load_effect_settings();  // as at start-up: the effect values are ours once loaded
  g_volume = 0.6f;
  save_settings();
  const std::string after = read_file(portable_ini());
  for (const std::string& line : kept) EXPECT_NE(after.find(line + "\n"), std::string::npos) << line;
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Volume"), "60");
  // Keys in the same section as ours keep their place: the hand-written line is still
  // inside [Playback].
  EXPECT_LT(after.find("[Playback]"), after.find("this line is no key"));
  EXPECT_LT(after.find("this line is no key"), after.find("[Custom]"));
}

// A French locale for this process: installed, or made on the spot from the locale
// sources into a private folder (LOCPATH).
bool use_french_locale(const std::string& folder) {
  for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"})
    if (std::setlocale(LC_ALL, name)) return true;
  const std::string localedef = settings_test::find_program("localedef");
  if (localedef.empty() || !std::filesystem::exists("/usr/share/i18n/locales/fr_FR")) return false;
  settings_test::run({localedef, "-i", "fr_FR", "-f", "UTF-8", folder + "/fr_FR.UTF-8"}, {"PATH=/usr/bin:/bin"},
                     60000);
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
}

TEST_F(SettingsKeys, NumbersAreWrittenAndReadWithAPointUnderAFrenchLocale) {
  if (!use_french_locale(root_)) GTEST_SKIP() << "no French locale can be installed or made here";
  char sample[16];
  std::snprintf(sample, sizeof(sample), "%.2f", 1.5);
  ASSERT_STREQ(sample, "1,50") << "the locale is not in force";

  write_file(portable_ini(), "[Playback]\nRate=1.75\nPitch=-2.5\n[Advanced]\nEQMidFreq=1234.5\n");
  load_settings();
  EXPECT_FLOAT_EQ(g_rate_factor, 1.75f);
  EXPECT_FLOAT_EQ(g_pitch_semitones, -2.5f);
  g_tempo_percent = 61.5f;
  save_settings();
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Rate"), "1.75");
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Pitch"), "-2.5");
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Tempo"), "61.5");
  EXPECT_EQ(saved_value(portable_ini(), "Advanced", "EQMidFreq"), "1234.5");
}

struct LanguageCase {
  const char* name;
  const char* environment;  // LANG
  const char* stored;       // [General] Language, null for none
  const char* setting;      // g_language_setting, also what is saved
  const char* language;     // what the interface then uses
};

TEST_F(SettingsKeys, LanguageComesFromTheFileElseFromTheEnvironment) {
  const LanguageCase cases[] = {
      {"French environment, nothing stored", "fr_FR.UTF-8", nullptr, "fr", "fr"},
      {"Canadian French", "fr_CA.UTF-8", "", "fr", "fr"},
      {"English environment", "en_GB.UTF-8", nullptr, "en", "en"},
      {"stored French wins", "en_US.UTF-8", "fr", "fr", "fr"},
      {"stored English wins", "fr_FR.UTF-8", "en", "en", "en"},
      {"unknown code is kept but gives English", "fr_FR.UTF-8", "de", "de", "en"},
      {"codes are exact", "en_US.UTF-8", "FR", "FR", "en"},
      {"at most seven characters", "C", "francais-du-quebec", "francai", "en"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LANG", c.environment, 1);
    std::filesystem::remove(portable_ini());
    if (c.stored) write_file(portable_ini(), std::string("[General]\nLanguage=") + c.stored + "\n");
    load_settings();
    EXPECT_EQ(g_language_setting, c.setting);
    EXPECT_STREQ(current_language(), c.language);
    save_settings();
    EXPECT_EQ(saved_value(portable_ini(), "General", "Language"), c.setting);
  }
}

}  // namespace
