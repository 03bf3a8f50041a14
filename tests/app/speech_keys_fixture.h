// The real main window with files of the test's own: a key pressed, what it made the
// player say read back from the speech log.
#pragma once

#include "main_window_fixture.h"

#include "../support/media_files.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace main_window_test {

class SpeechKeysTest : public MainWindowTest {
 protected:
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
  }
  std::string path_of(const std::string& name) const { return (root / name).string(); }
  void ffmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -loglevel error -y " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Silence of `seconds` at 8000 Hz mono, FLAC: exact lengths, small and quick to make.
  std::wstring silent_flac(const std::string& name, double seconds, const std::string& metadata = {}) {
    ffmpeg("-f lavfi -i anullsrc=r=8000:cl=mono -t " + std::to_string(seconds) + " " + metadata +
           " -c:a flac '" + path_of(name) + "'");
    return (root / name).wstring();
  }
  std::wstring write(const std::string& name, const std::string& bytes) {
    std::ofstream(path_of(name), std::ios::binary) << bytes;
    return (root / name).wstring();
  }
  // What the key made the player say: "stop\nsay!\t<text>\n" for each interrupting text.
  std::string say_after(int key, int modifiers = win32_test::NONE) {
    std::ofstream(speech_log, std::ios::trunc).close();
    win32_test::press_key(key, modifiers, main);
    win32_test::pump(0, main, accelerators);
    return spoken();
  }
  static std::string interrupting(const std::string& text) { return "stop\nsay!\t" + text + "\n"; }
};

}  // namespace main_window_test
