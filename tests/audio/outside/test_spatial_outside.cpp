// The 3D stage with a kit that is missing from lib/ or faults inside: the failure shown
// or spoken, the group switched off, the rest of the chain left to work and the
// engine's lock free again.
#include "audio/effect_commands.h"
#include "audio/effect_params.h"
#include "audio/spatial_audio.h"
#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "../generated_streams.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "../../support/speaking_window.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using generated_test::GeneratedStreamTest;
using generated_test::Generator;

class SpatialOutside : public GeneratedStreamTest {
 protected:
  void SetUp() override {
    GeneratedStreamTest::SetUp();
    log_ = std::filesystem::temp_directory_path().string() + "/sorvelin-spatial-speech-" + std::to_string(getpid());
    test_speech::open_speaking_main_window(log_);
    win32_test::clear_message_boxes();
  }
  void TearDown() override {
    test_speech::close_speaking_main_window();
    unsetenv("SORVELIN_FAULTY_KIT");
    std::filesystem::remove(log_);
    GeneratedStreamTest::TearDown();
  }
  std::string spoken() {
    win32_test::pump();
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log_;
};

#ifdef SPATIAL_KIT_MISSING

// Every attempt shows the reason once and leaves the group off; the convolution and
// volume stages still go on.
TEST_F(SpatialOutside, WithoutTheKitEveryAttemptShowsWhy) {
  const Generator sound = generated_test::noise(31, 0.5f, false);
  set_effect_group_enabled(GROUP_CONVOLUTION, true);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    win32_test::answer_next_message_box(IDOK);
    set_effect_group_enabled(GROUP_SPATIAL, true);
    play_generated(sound, 10000);
    ASSERT_EQ(win32_test::message_boxes().size(), static_cast<size_t>(attempt));
    const win32_test::MessageBoxRecord& box = win32_test::message_boxes().back();
    EXPECT_EQ(box.caption, L"3D Audio Error");
    EXPECT_EQ(box.text, L"Failed to load libphonon.so from lib/ folder. Make sure libphonon.so is in the lib "
                        L"subfolder next to sorvelin.");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(g_effect_group_enabled[GROUP_SPATIAL]);
    EXPECT_EQ(g_effect_handles.spatial_handle, 0u);
    EXPECT_NE(g_effect_handles.convolution_handle, 0u);
    EXPECT_NE(g_effect_handles.volume_handle, 0u);
  }
}

// The toggle key does not claim what the chain refused: the box is what is heard.
TEST_F(SpatialOutside, TheToggleKeySaysNothingOfSuccessWhenTheKitIsMissing) {
  play_generated(generated_test::noise(34, 0.5f, false), 10000);
  win32_test::answer_next_message_box(IDOK);
  toggle_effect_group(GROUP_SPATIAL);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_FALSE(g_effect_group_enabled[GROUP_SPATIAL]);
  EXPECT_EQ(spoken().find("3D Audio enabled"), std::string::npos) << spoken();
  // Echo, which needs no kit, is still said.
  toggle_effect_group(GROUP_ECHO);
  EXPECT_NE(spoken().find("Echo enabled"), std::string::npos) << spoken();
  toggle_effect_group(GROUP_ECHO);
}

#else

// A kit that cannot make the 5.1 speakers: the mode key says the change failed instead
// of naming the new mode; a change that works is still said.
TEST_F(SpatialOutside, AFailedModeChangeIsSaidAsFailed) {
  setenv("SORVELIN_FAULTY_KIT", "two-effects", 1);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  play_generated(generated_test::noise(35, 0.5f, false), 10000);
  ASSERT_TRUE(SpatialAudio::instance()->initialized());
  g_speak_effect = true;
  g_current_effect_param = PARAM_SPATIAL_MODE;
  step_current_param(+1);
  EXPECT_FALSE(SpatialAudio::instance()->initialized());
  EXPECT_NE(spoken().find("say!\t3D mode change failed"), std::string::npos) << spoken();
  EXPECT_EQ(spoken().find("3D Mode: 5.1 Surround"), std::string::npos) << spoken();
  set_effect_group_enabled(GROUP_SPATIAL, false);
  set_effect_param(PARAM_SPATIAL_MODE, 0.0f);
}

struct SetUpFault {
  const char* name;
  const char* where;
  const wchar_t* text;
};
void PrintTo(const SetUpFault& c, std::ostream* os) { *os << c.name; }

class SpatialSetUpFaults : public SpatialOutside, public testing::WithParamInterface<SetUpFault> {};

TEST_P(SpatialSetUpFaults, BecomeTheErrorShown) {
  setenv("SORVELIN_FAULTY_KIT", GetParam().where, 1);
  win32_test::answer_next_message_box(IDOK);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  play_generated(generated_test::noise(32, 0.5f, false), 10000);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, GetParam().text);
  EXPECT_FALSE(g_effect_group_enabled[GROUP_SPATIAL]);
  EXPECT_EQ(g_effect_handles.spatial_handle, 0u);
  EXPECT_FALSE(SpatialAudio::instance()->initialized());
}

INSTANTIATE_TEST_SUITE_P(
    Kits, SpatialSetUpFaults,
    testing::Values(SetUpFault{"BadAccess", "warm-up",
                               L"Steam Audio crashed with an access violation (0xC0000005) during processing. "
                               L"libphonon.so may be incompatible with this system."},
                    SetUpFault{"IllegalInstruction", "instruction",
                               L"Steam Audio crashed with an illegal instruction (0xC000001D). Your CPU may not "
                               L"support the required instruction set."}),
    [](const auto& info) { return std::string(info.param.name); });

// A fault while playing takes the stage off, says where it happened, and leaves the
// sound and the engine's lock as they were.
TEST_F(SpatialOutside, AFaultWhilePlayingSwitchesTheEffectOff) {
  setenv("SORVELIN_FAULTY_KIT", "play", 1);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator sound = generated_test::noise(33, 0.5f, false);
  const std::vector<float> input = plain(sound, 20000);
  const DWORD stream = play_generated(sound, 20000);
  ASSERT_NE(g_effect_handles.spatial_handle, 0u);
  const std::vector<float> heard = pull(stream, 20000);
  EXPECT_FALSE(g_effect_group_enabled[GROUP_SPATIAL]);
  EXPECT_EQ(g_effect_handles.spatial_handle, 0u);
  // The block that faulted was left as it came; so is everything after it.
  ASSERT_EQ(heard.size(), input.size());
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0);
  EXPECT_NE(spoken().find("say!\t3D Audio crashed at step 5 dot 160 with exception 0xC0000005. 120 is fill, 130 is "
                          "deinterleave, 150 is surround, 160 is binaural, 170 is done."),
            std::string::npos)
      << spoken();
  // The UI thread gets the lock at once: a mode switch does not wait for ever.
  bool switched = false;
  std::thread ui([&] { switched = SpatialAudio::instance()->set_surround(true); });
  ui.join();
  EXPECT_TRUE(switched);
}

#endif

}  // namespace
