/*
 * Decodes audio through FFmpeg into interleaved float frames, from a file named by path or from a
 * ByteInput read through the AVIO callbacks. FfmpegSource::open probes the container (bounding how
 * far a file probe may read), keeps only the best audio stream, maps its codec to a ctype and
 * Family, and sets up a decoder plus a resampler that changes only the sample format. read and
 * read_some pull frames through decode_more, which buffers one decoded frame in pcm_; seek
 * repositions with a pre-roll and sets skip_to_ so decode_more drops samples before the target.
 * Tag blocks are built lazily and cached per kind.
 */
#include "platform/audiolib/audiolib_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <mutex>
#include <cstring>

namespace audiolib {

namespace {

// Maps an FFmpeg codec id to the reported ctype and the Family that open_ffmpeg_file checks;
// codecs not listed keep BASS_CTYPE_STREAM and Family::builtin.
struct CodecKind {
  AVCodecID id;
  DWORD ctype;
  Family family;
};

// open scans the whole table without breaking, so a later entry with the same id would win; the
// ids here are all distinct.
const CodecKind kCodecs[] = {
    {AV_CODEC_ID_MP3, BASS_CTYPE_STREAM_MP3, Family::builtin},
    {AV_CODEC_ID_MP2, BASS_CTYPE_STREAM_MP2, Family::builtin},
    {AV_CODEC_ID_MP1, BASS_CTYPE_STREAM_MP1, Family::builtin},
    {AV_CODEC_ID_VORBIS, BASS_CTYPE_STREAM_VORBIS, Family::builtin},
    {AV_CODEC_ID_FLAC, BASS_CTYPE_STREAM_FLAC, Family::flac},
    {AV_CODEC_ID_OPUS, BASS_CTYPE_STREAM_OPUS, Family::opus},
    {AV_CODEC_ID_WMAV1, BASS_CTYPE_STREAM_WMA, Family::wma},
    {AV_CODEC_ID_WMAV2, BASS_CTYPE_STREAM_WMA, Family::wma},
    {AV_CODEC_ID_WMAPRO, BASS_CTYPE_STREAM_WMA, Family::wma},
    {AV_CODEC_ID_WMALOSSLESS, BASS_CTYPE_STREAM_WMA, Family::wma},
    {AV_CODEC_ID_WMAVOICE, BASS_CTYPE_STREAM_WMA, Family::wma},
    {AV_CODEC_ID_WAVPACK, BASS_CTYPE_STREAM_WV, Family::wavpack},
    {AV_CODEC_ID_APE, BASS_CTYPE_STREAM_APE, Family::ape},
    {AV_CODEC_ID_ALAC, BASS_CTYPE_STREAM_ALAC, Family::alac},
    {AV_CODEC_ID_AAC, BASS_CTYPE_STREAM_AAC, Family::aac},
    {AV_CODEC_ID_AAC_LATM, BASS_CTYPE_STREAM_AAC, Family::aac},
    {AV_CODEC_ID_DSD_LSBF, BASS_CTYPE_STREAM_DSD, Family::dsd},
    {AV_CODEC_ID_DSD_MSBF, BASS_CTYPE_STREAM_DSD, Family::dsd},
    {AV_CODEC_ID_DSD_LSBF_PLANAR, BASS_CTYPE_STREAM_DSD, Family::dsd},
    {AV_CODEC_ID_DSD_MSBF_PLANAR, BASS_CTYPE_STREAM_DSD, Family::dsd},
};

// Builds "key=value\0" entries ended by one more '\0', e.g. title=A, artist=B gives
// "title=A\0artist=B\0\0"; an empty dictionary gives an empty string, which tags() then leaves
// uncached so it returns null.
std::string metadata_list(AVDictionary* dict) {
  std::string out;
  const AVDictionaryEntry* e = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
  // dictionary in order.
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
    out += e->key;
    out += '=';
    out += e->value;
    out += '\0';
  }
  if (out.empty()) return out;
  out += '\0';
  return out;
}

// A Xing or VBRI header in the first frame marks a VBR MP3 ("Info" is CBR).
bool mp3_is_vbr(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[10];
  long start = 0;
  // Skips the ID3v2 tag so the search starts at the first frame; a file shorter than 10 bytes is
  // searched from offset 0.
  if (std::fread(head, 1, 10, f) == 10) start = static_cast<long>(id3v2_tag_size(head));
  std::fseek(f, start, SEEK_SET);
  std::vector<char> buf(4096);
  size_t n = std::fread(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  // Built with the byte count so embedded zero bytes do not cut the search short.
  std::string s(buf.data(), n);
  return s.find("Xing") != std::string::npos || s.find("VBRI") != std::string::npos;
}

// What finding the format of a file may read past its ID3v2 tag: more than FFmpeg's
// own probe size, far less than a second of reading.
constexpr int64_t kProbeBytes = 8 << 20;

// True when `path` is a regular file that can be read; `tag_bytes` is the size of the
// ID3v2 tag it starts with (cover pictures can be large), 0 without one.
bool readable_head(const std::string& path, int64_t& tag_bytes) {
  if (!is_regular_file(path)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[10];
  // A file shorter than 10 bytes counts as having no tag.
  tag_bytes = std::fread(head, 1, 10, f) == 10 ? id3v2_tag_size(head) : 0;
  std::fclose(f);
  return true;
}

}  // namespace

// FFmpeg polls this during blocking operations; returning 1 aborts once more bytes than the budget
// have been read, and probe_cut_ records that so open reports a format error. A budget of -1
// disables the check.
int FfmpegSource::interrupt_cb(void* opaque) {
  auto* self = static_cast<FfmpegSource*>(opaque);
  if (self->probe_budget_ < 0 || !self->fmt_ || !self->fmt_->pb) return 0;
  if (self->fmt_->pb->bytes_read <= self->probe_budget_) return 0;
  self->probe_cut_ = true;
  return 1;
}

// Both a negative and a zero result end the stream, so an input that momentarily has no bytes is
// taken as finished.
int FfmpegSource::read_cb(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<FfmpegSource*>(opaque);
  int r = self->input_->read(buf, size);
  return r < 0 ? AVERROR_EOF : (r == 0 ? AVERROR_EOF : r);
}

// Answers FFmpeg's size query and handles only absolute and end-relative seeks; e.g. offset -128
// from the end of a 10000-byte input calls seek(9872). SEEK_CUR and an unknown size give -1.
int64_t FfmpegSource::seek_cb(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FfmpegSource*>(opaque);
  if (whence & AVSEEK_SIZE) return self->input_->size ? self->input_->size() : -1;
  if (!self->input_->seek) return -1;
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_END) {
    int64_t size = self->input_->size ? self->input_->size() : -1;
    if (size < 0) return -1;
    offset += size;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  return self->input_->seek(offset);
}

// On failure sets error and returns null; the partly built object is released through the
// shared_ptr and its destructor frees whatever was allocated so far.
std::shared_ptr<FfmpegSource> FfmpegSource::open(const std::string& path,
                                                 std::unique_ptr<ByteInput> input, int& error) {
  static std::once_flag quiet;
  // Silences FFmpeg's logging once for the whole process.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  // Created with new because the constructor is private, which rules out make_shared.
  std::shared_ptr<FfmpegSource> s(new FfmpegSource);
  s->path_ = path;
  s->input_ = std::move(input);
  s->fmt_ = avformat_alloc_context();
  if (s->input_) {
    const int kIoBuf = 32768;
    auto* buf = static_cast<unsigned char*>(av_malloc(kIoBuf));
    // The raw object pointer is the callback opaque; this is sound because the destructor closes
    // fmt_ and io_ before the object goes away. No write callback is given, and a seek callback
    // only when the input has one.
    s->io_ = avio_alloc_context(buf, kIoBuf, 0, s.get(), &FfmpegSource::read_cb, nullptr,
                                s->input_->seek ? &FfmpegSource::seek_cb : nullptr);
    // Marking a back-only input as unseekable stops demuxers from seeking forward, while seek_cb
    // can still serve short backward seeks.
    s->io_->seekable = s->input_->seek && s->input_->seek_anywhere ? AVIO_SEEKABLE_NORMAL : 0;
    s->fmt_->pb = s->io_;
    // With custom IO, avformat_close_input leaves pb alone, so the destructor frees io_ and its
    // buffer itself.
    s->fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  } else {
    int64_t tag_bytes = 0;
    if (!readable_head(path, tag_bytes)) {
      error = BASS_ERROR_FILEOPEN;
      return nullptr;
    }
    // A decoder that finds no frame reads on to the end (a sparse file of zeros named
    // .mp3 is read whole): what it may read to find the format is bounded.
    s->probe_budget_ = tag_bytes + kProbeBytes;
    s->fmt_->interrupt_callback.callback = &FfmpegSource::interrupt_cb;
    s->fmt_->interrupt_callback.opaque = s.get();
  }
  // A file name is opened as a file, never as a URL or another of FFmpeg's protocols.
  const std::string file_url = "file:" + path;
  // A null URL makes FFmpeg read through the custom pb.
  if (avformat_open_input(&s->fmt_, s->input_ ? nullptr : file_url.c_str(), nullptr, nullptr) < 0) {
    s->fmt_ = nullptr;  // freed by avformat_open_input
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  const bool found = avformat_find_stream_info(s->fmt_, nullptr) >= 0;
  // Resetting the budget means later reads while decoding are never interrupted.
  s->probe_budget_ = -1;
  // probe_cut_ is checked even when stream info was found, since an interrupted probe can still
  // report partial success.
  if (!found || s->probe_cut_) {
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  s->stream_ = av_find_best_stream(s->fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s->stream_ < 0) {
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  AVStream* st = s->fmt_->streams[s->stream_];
  for (unsigned i = 0; i < s->fmt_->nb_streams; ++i)
    if (static_cast<int>(i) != s->stream_) s->fmt_->streams[i]->discard = AVDISCARD_ALL;
  AVCodecID id = st->codecpar->codec_id;
  const char* fmt_name = s->fmt_->iformat->name;
  s->ctype_ = BASS_CTYPE_STREAM;
  for (const CodecKind& k : kCodecs)
    if (k.id == id) {
      s->ctype_ = k.ctype;
      s->family_ = k.family;
    }
  bool is_mp4 = std::strstr(fmt_name, "mp4") != nullptr;
  // AAC inside an MP4-family container is reported as MP4; the WAV, W64 and AIFF checks below
  // override whatever the codec mapping chose, while HLS changes only the family.
  if (s->ctype_ == BASS_CTYPE_STREAM_AAC && is_mp4) s->ctype_ = BASS_CTYPE_STREAM_MP4;
  if (std::strcmp(fmt_name, "wav") == 0 || std::strcmp(fmt_name, "w64") == 0) {
    bool f = id == AV_CODEC_ID_PCM_F32LE || id == AV_CODEC_ID_PCM_F64LE;
    s->ctype_ = f ? BASS_CTYPE_STREAM_WAV_FLOAT : BASS_CTYPE_STREAM_WAV_PCM;
  } else if (std::strcmp(fmt_name, "aiff") == 0) {
    s->ctype_ = BASS_CTYPE_STREAM_AIFF;
  } else if (std::strstr(fmt_name, "hls")) {
    s->family_ = Family::hls;
  }
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    error = BASS_ERROR_CODEC;
    return nullptr;
  }
  s->dec_ = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(s->dec_, st->codecpar);
  // Gives decoded frames time stamps in the stream's time base, which decode_more rescales to
  // sample frames.
  s->dec_->pkt_timebase = st->time_base;
  if (avcodec_open2(s->dec_, codec, nullptr) < 0) {
    error = BASS_ERROR_CODEC;
    return nullptr;
  }
  s->freq_ = s->dec_->sample_rate;
  s->chans_ = s->dec_->ch_layout.nb_channels;
  // Zero rate or channel count is rejected; both are divisors later (pending_frames, the
  // rescales).
  if (s->freq_ == 0 || s->chans_ == 0) {
    error = BASS_ERROR_FORMAT;
    return nullptr;
  }
  AVChannelLayout layout;
  av_channel_layout_copy(&layout, &s->dec_->ch_layout);
  // An unspecified channel order is replaced by the default layout for the count; input and output
  // use the same layout and rate, so swr converts only the sample format to float.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&layout, s->chans_);
  if (swr_alloc_set_opts2(&s->swr_, &layout, AV_SAMPLE_FMT_FLT, s->freq_, &layout,
                          s->dec_->sample_fmt, s->freq_, 0, nullptr) < 0 ||
      swr_init(s->swr_) < 0) {
    av_channel_layout_uninit(&layout);
    error = BASS_ERROR_FORMAT;
    return nullptr;
  }
  av_channel_layout_uninit(&layout);
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    // Stream duration is in the stream's time base; the fallback container duration is in
    // AV_TIME_BASE units, e.g. 3000000 at 44100 Hz gives 132300 frames. Without either, length_
    // stays -1, which also makes the source unseekable.
    s->length_ = av_rescale_q(st->duration, st->time_base, AVRational{1, int(s->freq_)});
  } else if (s->fmt_->duration != AV_NOPTS_VALUE && s->fmt_->duration > 0) {
    s->length_ = av_rescale_q(s->fmt_->duration, AV_TIME_BASE_Q, AVRational{1, int(s->freq_)});
  }
  s->seekable_ = s->length_ >= 0 && (!s->input_ || s->input_->seek);
  switch (id) {
    // VBR detection by header scan is done only for files; an MP3 byte stream is reported as not
    // VBR.
    case AV_CODEC_ID_MP3: s->vbr_ = !s->input_ && mp3_is_vbr(path); break;
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_WAVPACK:
    case AV_CODEC_ID_APE: s->vbr_ = true; break;
    default: break;
  }
  // Depends on FFmpeg's enum order placing the PCM ids from PCM_S16LE up to ADPCM_IMA_QT; such
  // codecs need no pre-roll on seek.
  s->pcm_codec_ = avcodec_descriptor_get(id) && id >= AV_CODEC_ID_PCM_S16LE &&
                  id < AV_CODEC_ID_ADPCM_IMA_QT;
  s->pkt_ = av_packet_alloc();
  s->frame_ = av_frame_alloc();
  // 0 rather than -1 makes the first decoded frame go through placement by time stamp, which fixes
  // origin_.
  s->skip_to_ = 0;
  return s;
}

FfmpegSource::~FfmpegSource() {
  av_frame_free(&frame_);
  av_packet_free(&pkt_);
  swr_free(&swr_);
  avcodec_free_context(&dec_);
  // fmt_ is null here when avformat_open_input failed and already freed it.
  if (fmt_) avformat_close_input(&fmt_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

double FfmpegSource::bitrate_kbps() const {
  if (!fmt_) return 0;
  // Falls back from decoder to container to stream bit rate; for files with a known length it
  // finally derives one from the file size, e.g. 4000000 bytes over 10584000 frames at 44100 Hz
  // gives about 133.3 kbps.
  int64_t br = dec_ && dec_->bit_rate > 0 ? dec_->bit_rate : fmt_->bit_rate;
  if (br <= 0) br = fmt_->streams[stream_]->codecpar->bit_rate;
  if (br <= 0 && length_ > 0 && !input_) {
    int64_t size = avio_size(fmt_->pb);
    if (size > 0) br = static_cast<int64_t>(size * 8.0 * freq_ / length_);
  }
  return br > 0 ? br / 1000.0 : 0;
}

// Decodes the next frame into pcm_; false at the end of the input.
bool FfmpegSource::decode_more() {
  // Receives frames while the decoder has them and otherwise feeds it packets; once input ends,
  // one null packet flushes it and flushed_ stops further reads, so a later EAGAIN ends decoding.
  for (;;) {
    int r = avcodec_receive_frame(dec_, frame_);
    if (r == 0) {
      int64_t pos = next_frame_;
      // Only after a real seek (skip_to_ > 0); on opening, skip_to_ is 0 so such frames are kept.
      if (skip_to_ > 0 && frame_->pts == AV_NOPTS_VALUE && !pcm_codec_) {
        // After a seek, frames without their own time stamp (Ogg pages stamp only
        // their last packet) cannot be placed; they lie in the pre-roll.
        av_frame_unref(frame_);
        continue;
      }
      if (skip_to_ >= 0) {
        // First frame after opening or a seek: place it by its time stamp.
        int64_t ts = frame_->best_effort_timestamp;
        AVStream* st = fmt_->streams[stream_];
        if (ts != AV_NOPTS_VALUE) {
          int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
          pos = av_rescale_q(ts - start, st->time_base, AVRational{1, int(freq_)});
          // The first frame of the file is frame 0, whatever its time stamp says.
          if (origin_ == INT64_MIN) origin_ = pos;
          pos -= origin_;
        } else {
          pos = skip_to_;
        }
      }
      int n = frame_->nb_samples;
      size_t base = pcm_.size();
      pcm_.resize(base + static_cast<size_t>(n) * chans_);
      uint8_t* out = reinterpret_cast<uint8_t*>(pcm_.data() + base);
      int got = swr_convert(swr_, &out, n, const_cast<const uint8_t**>(frame_->extended_data), n);
      if (got < 0) got = 0;
      pcm_.resize(base + static_cast<size_t>(got) * chans_);
      av_frame_unref(frame_);
      if (skip_to_ >= 0) {
        // E.g. skip_to_ 10000, pos 9000 and 1152 decoded frames: 1000 are dropped, 152 kept and
        // next_frame_ becomes 10152; with pos 8000 all 1152 drop and decoding continues from 9152.
        int64_t drop = std::clamp<int64_t>(skip_to_ - pos, 0, got);
        pcm_.erase(pcm_.begin() + base, pcm_.begin() + base + drop * chans_);
        pos += drop;
        if (drop == got) {
          next_frame_ = pos;
          continue;  // the whole frame lies before the target
        }
        skip_to_ = -1;
      }
      next_frame_ = pos + (static_cast<int64_t>(pcm_.size() - base) / chans_);
      return true;
    }
    if (r == AVERROR_EOF) return false;
    // Any other decoder error also ends the input.
    if (r != AVERROR(EAGAIN)) return false;
    if (flushed_) return false;
    r = av_read_frame(fmt_, pkt_);
    if (r < 0) {
      // Any read failure, end of file or error alike, flushes the decoder so its held frames still
      // come out.
      avcodec_send_packet(dec_, nullptr);
      flushed_ = true;
      continue;
    }
    if (pkt_->stream_index == stream_) avcodec_send_packet(dec_, pkt_);
    av_packet_unref(pkt_);
  }
}

// Copies interleaved frames until `frames` are done, decoding as needed; fewer are returned only
// at the end, and eof_ stays set until a seek clears it.
int FfmpegSource::read(float* out, int frames) {
  int done = 0;
  while (done < frames) {
    if (pending_frames() == 0) {
      // pcm_ is cleared only once fully consumed, so it holds what one decode_more call produced.
      pcm_.clear();
      pcm_off_ = 0;
      if (eof_ || !decode_more()) {
        eof_ = true;
        break;
      }
      continue;
    }
    int n = static_cast<int>(std::min<int64_t>(frames - done, pending_frames()));
    std::memcpy(out + static_cast<size_t>(done) * chans_, pcm_.data() + pcm_off_,
                static_cast<size_t>(n) * chans_ * sizeof(float));
    pcm_off_ += static_cast<size_t>(n) * chans_;
    done += n;
  }
  return done;
}

int FfmpegSource::read_some(float* out, int frames) {
  while (pending_frames() == 0) {
    pcm_.clear();
    pcm_off_ = 0;
    if (eof_ || !decode_more()) {
      eof_ = true;
      return 0;
    }
  }
  // Capping to what is already pending keeps read from decoding further packets.
  return read(out, static_cast<int>(std::min<int64_t>(frames, pending_frames())));
}

bool FfmpegSource::seek(int64_t frame) {
  if (!seekable_) return false;
  AVStream* st = fmt_->streams[stream_];
  int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  if (origin_ == INT64_MIN) origin_ = 0;
  // Lossy decoders need some frames before the target to settle (bit reservoir,
  // overlapping windows); they are decoded and dropped.
  int64_t preroll = pcm_codec_ ? 0 : 8192;
  int64_t from = std::max<int64_t>(0, frame - preroll) + origin_;
  int64_t ts = av_rescale_q(from, AVRational{1, int(freq_)}, st->time_base) + start;
  // A backward seek lands at or before the time stamp; if it fails, seeking to the stream start is
  // tried before giving up.
  if (av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(fmt_, stream_, start, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  avcodec_flush_buffers(dec_);
  swr_convert(swr_, nullptr, 0, nullptr, 0);
  pcm_.clear();
  pcm_off_ = 0;
  eof_ = false;
  flushed_ = false;
  skip_to_ = frame;
  next_frame_ = frame;
  // A target at or past the length makes reads return 0 at once.
  if (length_ >= 0 && frame >= length_) eof_ = true;
  return true;
}

const char* FfmpegSource::tags(DWORD kind) {
  // Each kind is built at most once; a kind with no block keeps returning null, and a returned
  // pointer stays valid while the source lives because the cached string is never replaced.
  if (!tag_done_[kind]) {
    tag_done_[kind] = true;
    std::string block;
    bool file = !input_;
    std::string fmt_name = fmt_ ? fmt_->iformat->name : "";
    switch (kind) {
      // The file-based tag readers run only for path sources; MP4 and WMA tags come from the
      // container's metadata for both.
      case BASS_TAG_ID3: if (file) block = read_id3v1(path_); break;
      case BASS_TAG_ID3V2: if (file) block = read_id3v2(path_); break;
      case BASS_TAG_OGG: if (file) block = read_vorbis_comments(path_); break;
      case BASS_TAG_APE: if (file) block = read_ape_tag(path_); break;
      case BASS_TAG_RIFF_INFO: if (file) block = read_riff_info(path_); break;
      case BASS_TAG_MP4:
        if (fmt_name.find("mp4") != std::string::npos) block = metadata_list(fmt_->metadata);
        break;
      case BASS_TAG_WMA:
        if (fmt_name == "asf") block = metadata_list(fmt_->metadata);
        break;
      default: break;
    }
    if (!block.empty()) tag_cache_[kind] = std::move(block);
  }
  auto it = tag_cache_.find(kind);
  return it == tag_cache_.end() ? nullptr : it->second.data();
}

// Besides FfmpegSource::open's checks, rejects a source whose family is not enabled; freq, chans
// and ctype are written only on success.
std::shared_ptr<Source> open_ffmpeg_file(const std::string& path, int& error, DWORD& freq,
                                         DWORD& chans, DWORD& ctype) {
  auto s = FfmpegSource::open(path, nullptr, error);
  if (!s) return nullptr;
  if (!family_enabled(s->family())) {
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  freq = s->freq();
  chans = s->chans();
  ctype = s->ctype();
  return s;
}

}  // namespace audiolib
