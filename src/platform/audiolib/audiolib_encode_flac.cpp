// FLAC file writer through libFLAC's stream encoder, on a descriptor of our own: the
// encoder hands over one whole frame per write, so what is on disk is always known in
// whole frames. libFLAC fills STREAMINFO in only at its finish; while recording, and
// at once when a write fails, the block is rewritten in place with the samples of the
// whole frames written so far and no MD5 (all zero: unknown), so that a file left by a
// crash or a full disk tells its length.
#include "platform/audiolib/audiolib_encode.h"

#include <FLAC/stream_encoder.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace audiolib {

namespace {

// "fLaC", the block's 4-byte header, then STREAMINFO's 34 bytes.
constexpr size_t kStreamInfoAt = 8;
constexpr size_t kStreamInfoSize = 34;
constexpr size_t kHeadSize = kStreamInfoAt + kStreamInfoSize;

class FlacWriter : public EncodeWriter {
 public:
  FlacWriter(FLAC__StreamEncoder* enc, int fd, int chans) : enc_(enc), fd_(fd), chans_(chans) {}
  ~FlacWriter() override { finish(); }

  bool start() {
    return FLAC__stream_encoder_init_stream(enc_, on_write, on_seek, on_tell, nullptr, this) ==
               FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
           head_known_ >= kHeadSize;
  }
  bool write(const float* frames, int count) override {
    if (!enc_ || error_) return fail_with(error_ ? error_ : EIO);
    const size_t n = static_cast<size_t>(count) * chans_;
    buf_.resize(n);
    for (size_t i = 0; i < n; ++i) buf_[i] = to_int16(frames[i]);
    if (FLAC__stream_encoder_process_interleaved(enc_, buf_.data(), count)) return true;
    return fail_with(error_ ? error_ : EIO);
  }
  bool checkpoint() override {
    if (!enc_ || error_) return fail_with(error_ ? error_ : EIO);
    return put_stream_info() || fail_with(errno ? errno : EIO);
  }
  void finish() override {
    if (!enc_) return;
    // After a failed write the encoder writes nothing more; the header was put then.
    FLAC__stream_encoder_finish(enc_);
    FLAC__stream_encoder_delete(enc_);
    enc_ = nullptr;
    ::close(fd_);
    fd_ = -1;
  }

 private:
  static FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                 uint32_t samples, uint32_t, void* self) {
    return static_cast<FlacWriter*>(self)->put(buffer, bytes, samples) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                       : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  static FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 at, void* self) {
    auto* w = static_cast<FlacWriter*>(self);
    if (::lseek(w->fd_, static_cast<off_t>(at), SEEK_SET) < 0) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    w->pos_ = at;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder*, FLAC__uint64* at, void* self) {
    *at = static_cast<FlacWriter*>(self)->pos_;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }

  // One call per frame (`samples` > 0) or piece of metadata (0).
  bool put(const FLAC__byte* buffer, size_t bytes, uint32_t samples) {
    if (error_) return false;
    if (pos_ < kHeadSize) {
      const size_t n = std::min(bytes, kHeadSize - static_cast<size_t>(pos_));
      std::memcpy(head_ + pos_, buffer, n);
      head_known_ = std::max<size_t>(head_known_, static_cast<size_t>(pos_) + n);
    }
    for (size_t done = 0; done < bytes;) {
      const ssize_t n = ::write(fd_, buffer + done, bytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        end_at_last_whole_frame(n < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<size_t>(n);
      pos_ += static_cast<uint64_t>(n);
    }
    if (samples > 0) {
      samples_ += samples;
      frames_end_ = pos_;
      min_frame_ = min_frame_ ? std::min<uint64_t>(min_frame_, bytes) : bytes;
      max_frame_ = std::max<uint64_t>(max_frame_, bytes);
    }
    return true;
  }

  // The file keeps its whole frames only, and its header says how many samples they hold.
  void end_at_last_whole_frame(int error) {
    error_ = error ? error : EIO;
    if (frames_end_ >= kHeadSize && ::ftruncate(fd_, static_cast<off_t>(frames_end_)) == 0) put_stream_info();
  }

  bool put_stream_info() {
    if (head_known_ < kHeadSize) return false;
    unsigned char info[kStreamInfoSize];
    std::memcpy(info, head_ + kStreamInfoAt, kStreamInfoSize);
    // Frame sizes: 24 bits each, 0 when not known.
    const auto put24 = [&](size_t at, uint64_t v) {
      v = v < (1u << 24) ? v : 0;
      info[at] = static_cast<unsigned char>(v >> 16);
      info[at + 1] = static_cast<unsigned char>(v >> 8);
      info[at + 2] = static_cast<unsigned char>(v);
    };
    put24(4, min_frame_);
    put24(7, max_frame_);
    // Total samples: the low 4 bits of byte 13 and bytes 14 to 17.
    const uint64_t total = samples_ & ((uint64_t(1) << 36) - 1);
    info[13] = static_cast<unsigned char>((info[13] & 0xF0) | (total >> 32));
    for (int i = 0; i < 4; ++i) info[14 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
    std::memset(info + 18, 0, 16);
    errno = 0;
    return ::pwrite(fd_, info, kStreamInfoSize, kStreamInfoAt) == static_cast<ssize_t>(kStreamInfoSize);
  }

  bool fail_with(int error) {
    errno = error;
    return false;
  }

  FLAC__StreamEncoder* enc_;
  int fd_;
  int chans_;
  std::vector<FLAC__int32> buf_;
  unsigned char head_[kHeadSize] = {};
  size_t head_known_ = 0;
  uint64_t pos_ = 0;
  uint64_t frames_end_ = 0;  // the end of the last whole frame written
  uint64_t samples_ = 0;     // per channel, in the whole frames written
  uint64_t min_frame_ = 0, max_frame_ = 0;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<EncodeWriter> make_flac_writer(const std::string& path, int rate, int chans,
                                               const std::string& options) {
  FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
  if (!enc) return fail(BASS_ERROR_MEM, std::unique_ptr<EncodeWriter>());
  int level = 5;
  for (const std::string& w : option_words(options))
    if (w.size() == 2 && w[0] == '-' && w[1] >= '0' && w[1] <= '8') level = w[1] - '0';
  FLAC__stream_encoder_set_channels(enc, chans);
  FLAC__stream_encoder_set_bits_per_sample(enc, 16);
  FLAC__stream_encoder_set_sample_rate(enc, rate);
  FLAC__stream_encoder_set_compression_level(enc, level);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    FLAC__stream_encoder_delete(enc);
    return fail(BASS_ERROR_CREATE, std::unique_ptr<EncodeWriter>());
  }
  auto w = std::make_unique<FlacWriter>(enc, fd, chans);
  if (!w->start()) {
    w.reset();
    std::remove(path.c_str());
    return fail(BASS_ERROR_CREATE, std::unique_ptr<EncodeWriter>());
  }
  return w;
}

}  // namespace audiolib
