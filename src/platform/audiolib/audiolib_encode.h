// File writers behind the encoder calls: each takes interleaved float frames of a
// fixed rate and channel count and finishes its file once.
#pragma once

#include "platform/audiolib/audiolib_internal.h"

#include <memory>
#include <string>

namespace audiolib {

class EncodeWriter {
 public:
  virtual ~EncodeWriter() = default;
  virtual bool write(const float* frames, int count) = 0;
  // About once a second of audio: what was written so far is put on disk in a form
  // that reads back, so that a crash loses at most that second.
  virtual bool checkpoint() = 0;
  virtual void finish() = 0;
};

// Each returns null, with the error code set, when the file or codec cannot start.
std::unique_ptr<EncodeWriter> make_wav_writer(const std::string& path, int rate, int chans,
                                              int bits, bool as_float);
std::unique_ptr<EncodeWriter> make_mp3_writer(const std::string& path, int rate, int chans,
                                              const std::string& options);
std::unique_ptr<EncodeWriter> make_ogg_writer(const std::string& path, int rate, int chans,
                                              const std::string& options);
std::unique_ptr<EncodeWriter> make_flac_writer(const std::string& path, int rate, int chans,
                                               const std::string& options);

// Stops every encoder and finishes its file (at process exit).
void finish_all_encoders();

// The whitespace-separated words of an option text.
std::vector<std::string> option_words(const std::string& options);

}  // namespace audiolib
