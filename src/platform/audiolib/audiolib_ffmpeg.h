// A decoding source over FFmpeg: a file on disk or a byte stream read through
// callbacks (URL streams), converted to interleaved float frames.
#pragma once

#include "platform/audiolib/audiolib_internal.h"

#include <functional>
#include <utility>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace audiolib {

// An allocator whose resize leaves new floats unset: the decoder writes every one of
// them at once, and zeroing each decoded block first cost a pass over it.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
    else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Byte input for the decoder when it does not read a file itself.
struct ByteInput {
  std::function<int(uint8_t* buf, int size)> read;  // <0 at the end
  std::function<int64_t(int64_t pos)> seek;         // null when not seekable
  // False when `seek` only goes back over the bytes still held: FFmpeg is then told the
  // input is a stream, so that no demuxer skips ahead and counts on coming back.
  bool seek_anywhere = true;
  std::function<int64_t()> size;                    // -1 when unknown
};

class FfmpegSource : public Source {
 public:
  ~FfmpegSource() override;
  // path is a file path when input is null.
  static std::shared_ptr<FfmpegSource> open(const std::string& path,
                                            std::unique_ptr<ByteInput> input, int& error);

  int read(float* out, int frames) override;
  // Up to `frames` of what the next decoded packet gives, without waiting for more
  // input once it has some; 0 at the end.
  int read_some(float* out, int frames);
  bool at_end() const override { return eof_ && pending_frames() == 0; }
  bool can_seek() const override { return seekable_; }
  bool seek(int64_t frame) override;
  int64_t length_frames() const override { return length_; }
  double bitrate_kbps() const override;
  bool is_vbr() const override { return vbr_; }
  const char* tags(DWORD kind) override;

  DWORD freq() const { return freq_; }
  DWORD chans() const { return chans_; }
  DWORD ctype() const { return ctype_; }
  Family family() const { return family_; }

 private:
  FfmpegSource() = default;
  bool decode_more();
  int64_t pending_frames() const {
    return static_cast<int64_t>(pcm_.size() - pcm_off_) / chans_;
  }
  static int read_cb(void* opaque, uint8_t* buf, int size);
  static int interrupt_cb(void* opaque);
  static int64_t seek_cb(void* opaque, int64_t offset, int whence);

  std::string path_;
  std::unique_ptr<ByteInput> input_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  DWORD freq_ = 0, chans_ = 0, ctype_ = BASS_CTYPE_STREAM;
  Family family_ = Family::builtin;
  int64_t length_ = -1;
  bool seekable_ = false;
  bool vbr_ = false;
  bool eof_ = false;
  bool flushed_ = false;
  int64_t next_frame_ = 0;    // source frame of the next decoded frame
  int64_t skip_to_ = -1;      // after a seek: drop frames before this one
  int64_t origin_ = INT64_MIN;  // time stamp position of the file's first frame
  bool pcm_codec_ = false;
  // While the format is being found: how many bytes it may read, -1 once it is known.
  int64_t probe_budget_ = -1;
  bool probe_cut_ = false;
  std::vector<float, UninitAllocator<float>> pcm_;
  size_t pcm_off_ = 0;
  std::map<DWORD, std::string> tag_cache_;
  std::map<DWORD, bool> tag_done_;
};

}  // namespace audiolib
