// The convolution reverb's impulse-response load over a file holding the input, decoded
// by the audio library: whatever it accepts stays within the length bound and then
// convolves a block of sound into numbers.
#include "fuzz_scratch.h"

#include "audio/convolution_reverb.h"
#include "platform/audiolib/bass.h"

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) std::abort();
  std::atexit([] { BASS_Free(); });  // the engine's thread ends before static destructors
  BASS_PluginLoad("bassflac.dll", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::scratch_path("response.wav");
  fuzz::write_file(path, data, size);
  ConvolutionReverb* reverb = ConvolutionReverb::instance();
  const std::wstring wide(path.begin(), path.end());
  if (!reverb->load_ir(wide.c_str())) return 0;
  fuzz::check(reverb->ir_frames() >= 0 && reverb->ir_frames() <= ConvolutionReverb::kMaxFrames,
              "a response stays within the bound");
  fuzz::check(reverb->partition_count() == (reverb->ir_frames() + 1023) / 1024, "whole partitions");
  reverb->prepare(44100);
  reverb->wet_percent = 100.0f;
  std::vector<float> sound(2 * 2048);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = (i % 7) / 7.0f - 0.5f;
  reverb->process(sound.data(), 2048);
  for (float v : sound) fuzz::check(!std::isnan(v), "the convolved sound is numbers");
  return 0;
}
