// Compressed file writers: MP3 through LAME and Ogg Vorbis through libvorbisenc, each
// configured from an option text in the style of the codec's command-line encoder.
#include "platform/audiolib/audiolib_encode.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace audiolib {

namespace {

// The number after `key` in the words, or `fallback`.
double option_value(const std::vector<std::string>& words, const std::string& key, double fallback,
                    bool* found = nullptr) {
  // The first key that is followed by a word starting with a number wins. A key whose next word is
  // not a number is passed over, and the scan goes on, so {"-b", "x", "-b", "192"} gives 192. A
  // key that is the last word is never read.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == key) {
      char* end = nullptr;
      double v = std::strtod(words[i + 1].c_str(), &end);
      // strtod takes the leading number of the word and ignores the rest, so "192k" counts as 192.
      if (end != words[i + 1].c_str()) {
        if (found) *found = true;
        return v;
      }
    }
  return fallback;
}

// Owns both the FILE and the LAME handle. finish closes them once and clears f_, so the
// destructor's call does nothing after an explicit finish.
class Mp3Writer : public EncodeWriter {
 public:
  Mp3Writer(std::FILE* f, lame_t gf, int chans) : f_(f), gf_(gf), chans_(chans) {}
  ~Mp3Writer() override { finish(); }
  bool write(const float* frames, int count) override {
    // LAME's worst case for one call is 1.25 bytes per sample plus 7200, so the output can never
    // be cut short.
    out_.resize(static_cast<size_t>(count) * 5 / 4 + 7200);
    int n;
    if (chans_ == 2) {
      n = lame_encode_buffer_interleaved_ieee_float(gf_, frames, count, out_.data(),
                                                    static_cast<int>(out_.size()));
    } else {
      // With one channel, the same buffer is passed as both the left and the right input.
      n = lame_encode_buffer_ieee_float(gf_, frames, frames, count, out_.data(),
                                        static_cast<int>(out_.size()));
    }
    // A negative count is a LAME error. No errno is set here, so the caller falls back to its own
    // code.
    if (n < 0) return false;
    return std::fwrite(out_.data(), 1, n, f_) == static_cast<size_t>(n);
  }
  bool checkpoint() override { return f_ && std::fflush(f_) == 0; }
  void finish() override {
    if (!f_) return;
    // Flushing may emit up to 7200 bytes of held frames.
    out_.resize(7200);
    int n = lame_encode_flush(gf_, out_.data(), static_cast<int>(out_.size()));
    if (n > 0) std::fwrite(out_.data(), 1, n, f_);
    // This seeks back to the start of the file, which is why the file is opened "w+b". It must run
    // before lame_close, while gf_ is still live.
    lame_mp3_tags_fid(gf_, f_);  // the Info frame at the start gets the real length
    std::fclose(f_);
    lame_close(gf_);
    f_ = nullptr;
  }

 private:
  std::FILE* f_;
  lame_t gf_;
  int chans_;
  std::vector<unsigned char> out_;
};

// Only usable after start has returned true. make_ogg_writer hands out no other instance.
class OggWriter : public EncodeWriter {
 public:
  OggWriter(std::FILE* f, int chans) : f_(f), chans_(chans) {}
  ~OggWriter() override { finish(); }
  bool start(int rate, const std::vector<std::string>& words) {
    vorbis_info_init(&vi_);
    bool by_bitrate = false, by_quality = false;
    // The long option wins over the short one. Quality defaults to 3 when neither form is given.
    double kbps = option_value(words, "--bitrate", 0, &by_bitrate);
    if (!by_bitrate) kbps = option_value(words, "-b", 0, &by_bitrate);
    double q = option_value(words, "--quality", 3, &by_quality);
    if (!by_quality) q = option_value(words, "-q", 3, &by_quality);
    int r;
    // A bitrate of zero or below falls back to quality-based VBR.
    if (by_bitrate && kbps > 0)
      r = vorbis_encode_init(&vi_, chans_, rate, -1, static_cast<long>(kbps * 1000), -1);
    else
      r = vorbis_encode_init_vbr(&vi_, chans_, rate, static_cast<float>(std::clamp(q, -1.0, 10.0) / 10));
    // Only vi_ was set up, so only vi_ is cleared. started_ stays false, so finish just closes the
    // file.
    if (r != 0) {
      vorbis_info_clear(&vi_);
      return false;
    }
    vorbis_comment_init(&vc_);
    vorbis_analysis_init(&vd_, &vi_);
    vorbis_block_init(&vd_, &vb_);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The Ogg stream serial number is random, seeded from the clock.
    ogg_stream_init(&os_, std::rand());
    ogg_packet id, comment, code;
    vorbis_analysis_headerout(&vd_, &vc_, &id, &comment, &code);
    ogg_stream_packetin(&os_, &id);
    ogg_stream_packetin(&os_, &comment);
    ogg_stream_packetin(&os_, &code);
    ogg_page page;
    while (ogg_stream_flush(&os_, &page) != 0) write_page(page);
    started_ = true;
    return true;
  }
  bool write(const float* frames, int count) override {
    float** buf = vorbis_analysis_buffer(&vd_, count);
    // libvorbis takes one buffer per channel, so the interleaved frames are split apart here.
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < chans_; ++c) buf[c][i] = frames[static_cast<size_t>(i) * chans_ + c];
    vorbis_analysis_wrote(&vd_, count);
    return drain();
  }
  // The packets so far end a page, which a reader can decode up to.
  bool checkpoint() override {
    if (!f_ || !started_) return false;
    bool ok = true;
    ogg_page page;
    while (ogg_stream_flush(&os_, &page) != 0) ok = write_page(page) && ok;
    return std::fflush(f_) == 0 && ok;
  }
  void finish() override {
    if (!f_) return;
    if (started_) {
      // A count of zero marks the end of the stream, and drain then writes the last packets.
      vorbis_analysis_wrote(&vd_, 0);
      drain();
      ogg_stream_clear(&os_);
      vorbis_block_clear(&vb_);
      vorbis_dsp_clear(&vd_);
      vorbis_comment_clear(&vc_);
      vorbis_info_clear(&vi_);
    }
    std::fclose(f_);
    f_ = nullptr;
  }

 private:
  bool write_page(const ogg_page& page) {
    bool ok = std::fwrite(page.header, 1, page.header_len, f_) == static_cast<size_t>(page.header_len);
    return std::fwrite(page.body, 1, page.body_len, f_) == static_cast<size_t>(page.body_len) && ok;
  }
  // Blocks become packets, and packets become pages. pageout releases only full pages, so a
  // partial page waits for checkpoint or finish.
  bool drain() {
    bool ok = true;
    while (vorbis_analysis_blockout(&vd_, &vb_) == 1) {
      vorbis_analysis(&vb_, nullptr);
      vorbis_bitrate_addblock(&vb_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd_, &packet)) {
        ogg_stream_packetin(&os_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&os_, &page) != 0) ok = write_page(page) && ok;
      }
    }
    return ok;
  }
  std::FILE* f_;
  int chans_;
  bool started_ = false;
  vorbis_info vi_{};
  vorbis_comment vc_{};
  vorbis_dsp_state vd_{};
  vorbis_block vb_{};
  ogg_stream_state os_{};
};

}  // namespace

std::unique_ptr<EncodeWriter> make_mp3_writer(const std::string& path, int rate, int chans,
                                              const std::string& options) {
  // LAME takes one or two channels only.
  if (chans < 1 || chans > 2) return fail(BASS_ERROR_FORMAT, std::unique_ptr<EncodeWriter>());
  std::vector<std::string> words = option_words(options);
  lame_t gf = lame_init();
  if (!gf) return fail(BASS_ERROR_MEM, std::unique_ptr<EncodeWriter>());
  lame_set_num_channels(gf, chans);
  lame_set_in_samplerate(gf, rate);
  if (chans == 1) lame_set_mode(gf, MONO);
  bool found = false;
  // Matches the "cbr N" of "--preset cbr N"; "-b N" is tried next.
  double cbr = option_value(words, "cbr", 0, &found);  // "--preset cbr N"
  if (!found) cbr = option_value(words, "-b", 0, &found);
  bool vbr = false;
  double vq = option_value(words, "-V", 4, &vbr);
  bool abr = false;
  double abr_kbps = option_value(words, "--abr", 0, &abr);
  // Precedence is --abr, then -V when no CBR rate was given, then CBR at 128 kbps by default. For
  // example, "-V 2 -b 192" gives CBR at 192.
  if (abr && abr_kbps > 0) {
    lame_set_VBR(gf, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(gf, static_cast<int>(abr_kbps));
  } else if (vbr && !found) {
    lame_set_VBR(gf, vbr_mtrh);
    // LAME's VBR quality must stay below 10.
    lame_set_VBR_quality(gf, static_cast<float>(std::clamp(vq, 0.0, 9.999)));
  } else {
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, found && cbr > 0 ? static_cast<int>(cbr) : 128);
  }
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return fail(BASS_ERROR_ILLPARAM, std::unique_ptr<EncodeWriter>());
  }
  // The file is created only after the parameters are accepted, so a bad option leaves no file
  // behind.
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) {
    lame_close(gf);
    return fail(BASS_ERROR_CREATE, std::unique_ptr<EncodeWriter>());
  }
  return std::make_unique<Mp3Writer>(f, gf, chans);
}

std::unique_ptr<EncodeWriter> make_ogg_writer(const std::string& path, int rate, int chans,
                                              const std::string& options) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail(BASS_ERROR_CREATE, std::unique_ptr<EncodeWriter>());
  auto w = std::make_unique<OggWriter>(f, chans);
  if (!w->start(rate, option_words(options))) {
    // Resetting closes the FILE through finish before the partial file is removed.
    w.reset();
    std::remove(path.c_str());
    return fail(BASS_ERROR_ILLPARAM, std::unique_ptr<EncodeWriter>());
  }
  return w;
}

}  // namespace audiolib
