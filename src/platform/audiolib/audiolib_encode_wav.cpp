// WAV file writer: PCM at 8, 16 or 24 bits, or 32-bit float.
#include "platform/audiolib/audiolib_encode.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace audiolib {

namespace {

void put_le(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc((v >> (8 * i)) & 0xFF, f);
}

class WavWriter : public EncodeWriter {
 public:
  WavWriter(std::FILE* f, int rate, int chans, int bits, bool as_float)
      : f_(f), chans_(chans), bits_(bits), float_(as_float), block_(static_cast<uint64_t>(chans * (bits / 8))) {
    int bps = bits / 8;
    std::fwrite("RIFF", 1, 4, f_);
    put_le(f_, 0, 4);  // sizes are filled in by finish
    std::fwrite("WAVEfmt ", 1, 8, f_);
    put_le(f_, 16, 4);
    put_le(f_, as_float ? 3 : 1, 2);
    put_le(f_, chans, 2);
    put_le(f_, rate, 4);
    put_le(f_, rate * chans * bps, 4);
    put_le(f_, chans * bps, 2);
    put_le(f_, bits, 2);
    std::fwrite("data", 1, 4, f_);
    put_le(f_, 0, 4);
  }
  ~WavWriter() override { finish(); }
  bool write(const float* frames, int count) override {
    size_t n = static_cast<size_t>(count) * chans_;
    buf_.clear();
    for (size_t i = 0; i < n; ++i) {
      float x = frames[i];
      if (float_) {
        const auto* b = reinterpret_cast<const uint8_t*>(&x);
        buf_.insert(buf_.end(), b, b + 4);
      } else if (bits_ == 8) {
        buf_.push_back(static_cast<uint8_t>(std::clamp(std::lrintf(x * 128.0f) + 128, 0L, 255L)));
      } else {
        long scale = bits_ == 24 ? 8388608L : 32768L;
        long v = std::clamp(std::lrint(static_cast<double>(x) * scale), -scale, scale - 1);
        for (int b = 0; b < bits_ / 8; ++b) buf_.push_back(static_cast<uint8_t>((v >> (8 * b)) & 0xFF));
      }
    }
    if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
      failed_ = true;
      return false;
    }
    data_ += buf_.size();
    return true;
  }
  // The header's sizes say what the file holds now; the data goes on after it.
  bool checkpoint() override {
    if (!f_) return false;
    const bool ok = put_sizes(data_) && std::fseek(f_, 0, SEEK_END) == 0 && std::fflush(f_) == 0;
    if (!ok) failed_ = true;
    return ok;
  }
  void finish() override {
    if (!f_) return;
    // What the disk did not take is dropped, not tried again behind the header.
    if (std::fflush(f_) != 0) {
      failed_ = true;
      __fpurge(f_);
    }
    // After a write that failed (a full disk) the disk may hold less than was written,
    // or part of the block that failed: the header counts the whole frames there, and
    // the file ends with them.
    struct stat st {};
    if (fstat(fileno(f_), &st) == 0 && (failed_ || static_cast<uint64_t>(st.st_size) < 44 + data_)) {
      const uint64_t there = st.st_size > 44 ? static_cast<uint64_t>(st.st_size) - 44 : 0;
      data_ = there - there % std::max<uint64_t>(block_, 1);
      if (ftruncate(fileno(f_), static_cast<off_t>(44 + data_)) != 0) failed_ = true;
    }
    if (data_ & 1) {
      std::fseek(f_, 0, SEEK_END);
      std::fputc(0, f_);
    }
    put_sizes(data_ + (data_ & 1));
    std::fclose(f_);
    f_ = nullptr;
  }

 private:
  bool put_sizes(uint64_t padded) {
    if (std::fseek(f_, 4, SEEK_SET) != 0) return false;
    put_le(f_, static_cast<uint32_t>(std::min<uint64_t>(36 + padded, 0xFFFFFFFFu)), 4);
    if (std::fseek(f_, 40, SEEK_SET) != 0) return false;
    put_le(f_, static_cast<uint32_t>(std::min<uint64_t>(data_, 0xFFFFFFFFu)), 4);
    return !std::ferror(f_);
  }

  std::FILE* f_;
  int chans_, bits_;
  bool float_;
  uint64_t block_;
  uint64_t data_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> buf_;
};

}  // namespace

std::unique_ptr<EncodeWriter> make_wav_writer(const std::string& path, int rate, int chans,
                                              int bits, bool as_float) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail(BASS_ERROR_CREATE, std::unique_ptr<EncodeWriter>());
  return std::make_unique<WavWriter>(f, rate, chans, bits, as_float);
}

}  // namespace audiolib
