// URL streams: libcurl downloads on a thread of its own into a buffer that the FFmpeg
// decoder reads on another; ICY metadata blocks are taken out of the audio and kept as
// the stream's META text, the response headers as its HTTP and ICY lists.
#include "platform/audiolib/audiolib_ffmpeg.h"
#include "platform/audiolib/audiolib_threads.h"
#include "platform/win32/win32_console.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace audiolib {

namespace {

constexpr size_t kLiveWindow = 1 << 20;  // unread bytes kept ahead of a live reader
constexpr size_t kKeepBehind = 1 << 16;  // bytes kept behind it for the decoder's probing

struct NetBuffer {
  std::mutex m;
  std::condition_variable cv;
  std::string data;
  int64_t base = 0;      // stream offset of data[0]
  int64_t read_pos = 0;
  int64_t total = -1;    // content length
  bool keep_all = false; // seekable download: nothing is dropped
  bool headers_done = false;
  bool finished = false;
  bool cancelled = false;
  bool interrupt = false;  // a seek wants the decoder: a waiting read gives up
  int error = 0;
  long status = 0;
  std::vector<std::string> headers;  // status line first
  // ICY metadata interleaved in the audio.
  int64_t metaint = 0;
  int64_t until_meta = 0;
  int meta_left = -1;
  std::string meta_block;
  std::deque<std::string> metas;
  int meta_changes = 0;
  DOWNLOADPROC* proc = nullptr;
  void* user = nullptr;
  std::string agent, proxy;
  int timeout_ms = 5000;
  int stall_ms = 5000;  // a download that receives nothing this long has failed
  // While the stream is being opened: when the opener gives up (none: no limit).
  std::chrono::steady_clock::time_point open_until{};
};

// How often a waiting transfer or reader looks whether it is to stop.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// Waits on the buffer until `ready` holds or the buffer is cancelled. An open that has
// taken its whole time-out, or that a close signal calls the UI thread away from, cancels
// the stream.
template <class Ready>
void wait_for_buffer(NetBuffer* b, std::unique_lock<std::mutex>& lk, Ready ready) {
  while (!b->cancelled && !ready()) {
    b->cv.wait_for(lk, kWaitSlice);
    const bool late = b->open_until != std::chrono::steady_clock::time_point{} &&
                      std::chrono::steady_clock::now() >= b->open_until;
    if (late || win32::ui_wait_interrupted()) {
      b->cancelled = true;
      b->cv.notify_all();
    }
  }
}

bool starts_with_nocase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string header_value(const std::vector<std::string>& headers, const char* name) {
  std::string prefix = std::string(name) + ":";
  for (const std::string& h : headers)
    if (starts_with_nocase(h, prefix.c_str())) {
      size_t p = prefix.size();
      while (p < h.size() && h[p] == ' ') ++p;
      return h.substr(p);
    }
  return {};
}

size_t on_header(char* ptr, size_t size, size_t n, void* opaque) {
  auto* b = static_cast<NetBuffer*>(opaque);
  std::string line(ptr, size * n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::lock_guard<std::mutex> g(b->m);
  if (starts_with_nocase(line, "HTTP/") || starts_with_nocase(line, "ICY ")) {
    b->headers.clear();  // a new response (after a redirect)
    b->headers.push_back(line);
    size_t sp = line.find(' ');
    b->status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
    return size * n;
  }
  if (!line.empty()) {
    b->headers.push_back(line);
    return size * n;
  }
  if (b->status >= 300 && b->status < 400 && !header_value(b->headers, "Location").empty())
    return size * n;  // curl follows it
  if (b->status >= 400) return size * n;
  std::string metaint = header_value(b->headers, "icy-metaint");
  b->metaint = metaint.empty() ? 0 : std::atoll(metaint.c_str());
  b->until_meta = b->metaint;
  std::string len = header_value(b->headers, "Content-Length");
  b->total = len.empty() || b->metaint ? -1 : std::atoll(len.c_str());
  b->keep_all = b->keep_all && b->total >= 0;
  b->headers_done = true;
  b->cv.notify_all();
  return size * n;
}

void append_audio(NetBuffer* b, const char* p, size_t n) {
  b->data.append(p, n);
  if (b->proc) b->proc(p, static_cast<DWORD>(n), b->user);
}

size_t on_body(char* ptr, size_t size, size_t n, void* opaque) {
  auto* b = static_cast<NetBuffer*>(opaque);
  size_t len = size * n;
  std::unique_lock<std::mutex> lk(b->m);
  if (b->cancelled) return 0;
  size_t p = 0;
  while (p < len) {
    if (b->metaint == 0) {
      append_audio(b, ptr + p, len - p);
      break;
    }
    if (b->meta_left < 0 && b->until_meta > 0) {
      size_t take = std::min<size_t>(len - p, b->until_meta);
      append_audio(b, ptr + p, take);
      b->until_meta -= take;
      p += take;
    } else if (b->meta_left < 0) {
      b->meta_left = static_cast<unsigned char>(ptr[p++]) * 16;
      b->meta_block.clear();
    } else {
      size_t take = std::min<size_t>(len - p, b->meta_left);
      b->meta_block.append(ptr + p, take);
      b->meta_left -= static_cast<int>(take);
      p += take;
    }
    if (b->meta_left == 0) {
      std::string text(b->meta_block.c_str());  // up to the padding
      if (!text.empty() && (b->metas.empty() || b->metas.back() != text)) {
        b->metas.push_back(text);
        if (b->metas.size() > 8) b->metas.pop_front();
        ++b->meta_changes;
      }
      b->meta_left = -1;
      b->until_meta = b->metaint;
    }
  }
  b->cv.notify_all();
  if (!b->keep_all) {
    // A live stream waits for its reader, and forgets what lies far behind it.
    b->cv.wait(lk, [&] {
      return b->cancelled || b->base + static_cast<int64_t>(b->data.size()) - b->read_pos <
                                 static_cast<int64_t>(kLiveWindow);
    });
    int64_t behind = b->read_pos - b->base - static_cast<int64_t>(kKeepBehind);
    if (behind > 0) {
      b->data.erase(0, behind);
      b->base += behind;
    }
  }
  return b->cancelled ? 0 : len;
}

int on_progress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* b = static_cast<NetBuffer*>(opaque);
  std::lock_guard<std::mutex> g(b->m);
  return b->cancelled ? 1 : 0;
}

int map_curl_error(CURLcode rc, long status) {
  switch (rc) {
    case CURLE_OK: return status >= 400 ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM;
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_TOO_MANY_REDIRECTS: return BASS_ERROR_FILEOPEN;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_FAILED_INIT: return BASS_ERROR_NONET;
    case CURLE_OPERATION_TIMEDOUT: return BASS_ERROR_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_USE_SSL_FAILED: return BASS_ERROR_SSL;
    case CURLE_UNSUPPORTED_PROTOCOL: return BASS_ERROR_PROTOCOL;
    case CURLE_OUT_OF_MEMORY: return BASS_ERROR_MEM;
    default: return BASS_ERROR_FILEOPEN;
  }
}

// The transfer, driven here so that a cancel ends it within a slice: curl's own loop
// looks at the progress callback only about once a second while nothing comes.
CURLcode perform_until_cancelled(CURL* c, NetBuffer& b) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_FAILED_INIT;
  if (curl_multi_add_handle(multi, c) == CURLM_OK) {
    int running = 1;
    while (running) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      if (!running) break;
      {
        std::lock_guard<std::mutex> g(b.m);
        if (b.cancelled) {
          rc = CURLE_ABORTED_BY_CALLBACK;
          break;
        }
      }
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(kWaitSlice.count()), nullptr);
    }
    curl_multi_remove_handle(multi, c);
  }
  curl_multi_cleanup(multi);
  return rc;
}

void download(std::shared_ptr<NetBuffer> b, std::string url) {
  CURL* c = curl_easy_init();
  CURLcode rc = CURLE_FAILED_INIT;
  if (c) {
    struct curl_slist* extra = curl_slist_append(nullptr, "Icy-MetaData: 1");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, extra);
    curl_easy_setopt(c, CURLOPT_USERAGENT, b->agent.c_str());
    if (!b->proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, b->proxy.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A lookup still under way when the stream goes is left to its thread: a name
    // server that never answers holds neither the stream's end nor the caller's.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(b->timeout_ms));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, b->stall_ms / 1000L));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, b.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, b.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, b.get());
    rc = perform_until_cancelled(c, *b);
    curl_slist_free_all(extra);
    curl_easy_cleanup(c);
  }
  std::lock_guard<std::mutex> g(b->m);
  if (!b->headers_done) b->error = map_curl_error(rc, b->status);
  b->finished = true;
  if (b->proc) b->proc(nullptr, 0, b->user);
  b->cv.notify_all();
}

// Decoding runs on a thread of its own, a little ahead of the reader, so that a read
// never waits for the network: while the download is behind, a read gives what has
// been decoded (even nothing) and the stream goes on once more data has come. The
// stream ends only when the download has ended and everything has been decoded.
class NetSource : public Source {
 public:
  NetSource(std::shared_ptr<NetBuffer> b, std::thread t) : buf_(std::move(b)), download_(std::move(t)) {
    std::shared_ptr<DecodeState> state = state_;
    std::shared_ptr<NetBuffer> buf = buf_;
    stopper_ = add_stopper([state, buf] { stop(*state, *buf); });
  }
  ~NetSource() override {
    remove_stopper(stopper_);
    stop(*state_, *buf_);
    if (decoding_.joinable()) decoding_.join();
    decoder_.reset();
    if (download_.joinable()) download_.join();
  }

  // Takes the opened decoder; what does not change while it decodes is read now. A
  // download in blocks keeps only a window, which the decoder's probing may have read
  // past already: a seek would have FFmpeg search through the rest of the download on
  // the caller's thread, and leave the stream at its end. Only a whole download seeks.
  void start(std::shared_ptr<FfmpegSource> d, bool whole_download_kept) {
    decoder_ = std::move(d);
    chans_ = decoder_->chans();
    ahead_frames_ = static_cast<size_t>(std::max<DWORD>(decoder_->freq(), kChunk));
    seekable_ = whole_download_kept && decoder_->can_seek();
    length_ = decoder_->length_frames();
    bitrate_ = decoder_->bitrate_kbps();
    vbr_ = decoder_->is_vbr();
    for (DWORD kind : {BASS_TAG_MP4, BASS_TAG_WMA})
      if (const char* block = decoder_->tags(kind)) decoder_tags_[kind] = list_block(block);
    state_->ended = decoder_->at_end();
    decoding_ = start_worker([this] { decode_loop(); });
  }

  int read(float* out, int frames) override {
    std::lock_guard<std::mutex> g(state_->m);
    DecodeState& s = *state_;
    size_t have = (s.pcm.size() - s.off) / chans_;
    size_t n = std::min<size_t>(have, static_cast<size_t>(std::max(frames, 0)));
    std::copy_n(s.pcm.begin() + static_cast<ptrdiff_t>(s.off), n * chans_, out);
    s.off += n * chans_;
    if (s.off == s.pcm.size()) {
      s.pcm.clear();
      s.off = 0;
    } else if (s.off >= ahead_frames_ * chans_) {
      s.pcm.erase(s.pcm.begin(), s.pcm.begin() + static_cast<ptrdiff_t>(s.off));
      s.off = 0;
    }
    if (n > 0) s.cv.notify_all();  // room for the decoding thread
    return static_cast<int>(n);
  }
  bool at_end() const override {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->ended && state_->off == state_->pcm.size();
  }
  bool can_seek() const override { return seekable_; }
  bool seek(int64_t frame) override {
    if (!seekable_) return false;
    // A read of the decoding thread waiting for the network gives up at once.
    set_interrupt(true);
    std::lock_guard<std::mutex> d(decoder_lock_);
    set_interrupt(false);
    std::lock_guard<std::mutex> g(state_->m);
    int64_t reader_at = next_frame_ - static_cast<int64_t>((state_->pcm.size() - state_->off) / chans_);
    bool ok = decoder_->seek(frame);
    // A failed seek goes back to where the reader is, whatever was interrupted.
    if (ok || decoder_->seek(reader_at)) next_frame_ = ok ? frame : reader_at;
    state_->pcm.clear();
    state_->off = 0;
    state_->ended = decoder_->at_end();
    state_->cv.notify_all();
    return ok;
  }
  int64_t length_frames() const override { return length_; }
  double bitrate_kbps() const override {
    if (bitrate_ > 0) return bitrate_;
    std::lock_guard<std::mutex> g(buf_->m);
    return std::atof(header_value(buf_->headers, "icy-br").c_str());
  }
  bool is_vbr() const override { return vbr_; }
  bool take_meta_change() override {
    std::lock_guard<std::mutex> g(buf_->m);
    if (buf_->meta_changes == seen_changes_) return false;
    seen_changes_ = buf_->meta_changes;
    return true;
  }
  const char* tags(DWORD kind) override {
    std::lock_guard<std::mutex> g(buf_->m);
    switch (kind) {
      case BASS_TAG_HTTP:
      case BASS_TAG_ICY: {
        bool icy = starts_with_nocase(buf_->headers.empty() ? "" : buf_->headers[0], "ICY") ||
                   std::any_of(buf_->headers.begin(), buf_->headers.end(),
                               [](const std::string& h) { return starts_with_nocase(h, "icy-"); });
        if (kind == BASS_TAG_ICY && !icy) return nullptr;
        std::string& list = kind == BASS_TAG_HTTP ? http_ : icy_;
        if (list.empty()) {
          for (const std::string& h : buf_->headers) {
            list += h;
            list += '\0';
          }
          list += '\0';
        }
        return list.data();
      }
      case BASS_TAG_META:
        if (buf_->metas.empty()) return nullptr;
        // Older texts stay valid a while, for a reader still holding one.
        if (metas_.empty() || metas_.back() != buf_->metas.back()) {
          metas_.push_back(buf_->metas.back());
          if (metas_.size() > 16) metas_.pop_front();
        }
        return metas_.back().c_str();
      default: break;
    }
    auto it = decoder_tags_.find(kind);
    return it == decoder_tags_.end() ? nullptr : it->second.data();
  }

 private:
  static constexpr int kChunk = 2048;  // frames handed over at most at a time

  // What the decoding thread and the reader share.
  struct DecodeState {
    mutable std::mutex m;
    std::condition_variable cv;
    std::vector<float> pcm;  // decoded, not yet read
    size_t off = 0;
    bool ended = false;      // the decoder has given everything
    bool stopping = false;
  };

  // A tag list: texts each ended by a NUL, and a NUL after the last.
  static std::string list_block(const char* p) {
    const char* end = p;
    while (*end) end += std::strlen(end) + 1;
    return std::string(p, end + 1);
  }

  static void stop(DecodeState& s, NetBuffer& b) {
    {
      std::lock_guard<std::mutex> g(s.m);
      s.stopping = true;
    }
    s.cv.notify_all();
    {
      std::lock_guard<std::mutex> g(b.m);
      b.cancelled = true;
    }
    b.cv.notify_all();
  }

  void decode_loop() {
    std::vector<float> block(static_cast<size_t>(kChunk) * chans_);
    for (;;) {
      {
        std::unique_lock<std::mutex> g(state_->m);
        DecodeState& s = *state_;
        s.cv.wait(g, [&] {
          return s.stopping || (!s.ended && (s.pcm.size() - s.off) / chans_ < ahead_frames_);
        });
        if (s.stopping) return;
      }
      {
        // A seek is on its way: it goes first.
        std::unique_lock<std::mutex> g(buf_->m);
        buf_->cv.wait(g, [&] { return !buf_->interrupt || buf_->cancelled; });
      }
      // The decoder may wait for the network here; a seek interrupts it.
      std::lock_guard<std::mutex> d(decoder_lock_);
      int n = decoder_->read_some(block.data(), kChunk);
      bool end = decoder_->at_end();
      bool cut = interrupted();
      std::lock_guard<std::mutex> g(state_->m);
      if (state_->stopping) return;
      // What an interrupted read gave is replaced by the seek that interrupted it.
      if (cut) continue;
      next_frame_ += n;
      state_->pcm.insert(state_->pcm.end(), block.begin(), block.begin() + static_cast<size_t>(n) * chans_);
      state_->ended = end;
    }
  }

  bool interrupted() {
    std::lock_guard<std::mutex> g(buf_->m);
    return buf_->interrupt;
  }
  void set_interrupt(bool on) {
    {
      std::lock_guard<std::mutex> g(buf_->m);
      buf_->interrupt = on;
    }
    buf_->cv.notify_all();
  }

  std::shared_ptr<NetBuffer> buf_;
  std::thread download_;
  std::shared_ptr<DecodeState> state_ = std::make_shared<DecodeState>();
  std::mutex decoder_lock_;  // the decoder: the decoding thread, and seeks
  std::shared_ptr<FfmpegSource> decoder_;
  int64_t next_frame_ = 0;   // source frame after the last decoded one (decoder_lock_)
  std::thread decoding_;
  uint64_t stopper_ = 0;
  DWORD chans_ = 2;
  size_t ahead_frames_ = 0;
  bool seekable_ = false;
  int64_t length_ = -1;
  double bitrate_ = 0;
  bool vbr_ = false;
  std::map<DWORD, std::string> decoder_tags_;
  int seen_changes_ = 0;
  std::string http_, icy_;
  std::deque<std::string> metas_;
};

std::unique_ptr<ByteInput> byte_input(std::shared_ptr<NetBuffer> b, bool seekable) {
  auto in = std::make_unique<ByteInput>();
  // Waits as long as the download goes on: a slow connection delays the data, it
  // does not end the file. A dead one ends the download (its stall time-out).
  in->read = [b](uint8_t* out, int size) -> int {
    std::unique_lock<std::mutex> lk(b->m);
    wait_for_buffer(b.get(), lk, [&] {
      return b->interrupt || b->finished || b->base + static_cast<int64_t>(b->data.size()) > b->read_pos;
    });
    if (b->cancelled || b->interrupt) return -1;
    int64_t avail = b->base + static_cast<int64_t>(b->data.size()) - b->read_pos;
    if (avail <= 0 || b->read_pos < b->base) return -1;
    int n = static_cast<int>(std::min<int64_t>(avail, size));
    std::memcpy(out, b->data.data() + (b->read_pos - b->base), n);
    b->read_pos += n;
    b->cv.notify_all();
    return n;
  };
  if (seekable) {
    in->seek = [b](int64_t pos) -> int64_t {
      std::lock_guard<std::mutex> g(b->m);
      if (pos < b->base || (b->total >= 0 && pos > b->total)) return -1;
      b->read_pos = pos;
      return pos;
    };
  } else {
    // Only the bytes still held behind the reader can be gone back to.
    in->seek_anywhere = false;
    in->seek = [b](int64_t pos) -> int64_t {
      std::lock_guard<std::mutex> g(b->m);
      if (pos < b->base || pos > b->base + static_cast<int64_t>(b->data.size())) return -1;
      b->read_pos = pos;
      return pos;
    };
  }
  in->size = [b]() -> int64_t {
    std::lock_guard<std::mutex> g(b->m);
    return b->total;  // known in block mode too, though it cannot be seeked
  };
  return in;
}

HSTREAM create_url_stream(const char* url, DWORD flags, DOWNLOADPROC* proc, void* user,
                          bool aac_only) {
  if (!engine_ready()) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (!url) return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
  std::string u = path_from_api(url, flags);
  if (!starts_with_nocase(u, "http://") && !starts_with_nocase(u, "https://"))
    return fail(BASS_ERROR_PROTOCOL, HSTREAM(0));
  static std::once_flag curl_once;
  std::call_once(curl_once, [] {
    // Its TLS library is left to the process's end: its exit handler would free again
    // what a stream's thread frees as it ends (see the net layer).
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    install_exit_hook();  // ahead of the exit handlers of curl's TLS library
  });
  if (process_exiting()) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (win32::ui_wait_interrupted()) return fail(BASS_ERROR_TIMEOUT, HSTREAM(0));
  auto b = std::make_shared<NetBuffer>();
  b->keep_all = !(flags & BASS_STREAM_BLOCK);
  b->agent = config_agent();
  b->proxy = config_proxy();
  b->timeout_ms = config_value(BASS_CONFIG_NET_TIMEOUT);
  int read_timeout = config_value(BASS_CONFIG_NET_READTIMEOUT);
  b->stall_ms = read_timeout > 0 ? read_timeout : b->timeout_ms;
  b->proc = proc;
  b->user = user;
  // The answer and enough of the stream to know it, within the time-out: the caller waits.
  if (b->timeout_ms > 0)
    b->open_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(b->timeout_ms);
  std::thread t = start_worker([b, u] { download(b, u); });
  auto src = std::make_shared<NetSource>(b, std::move(t));
  bool seekable;
  {
    std::unique_lock<std::mutex> lk(b->m);
    wait_for_buffer(b.get(), lk, [&] { return b->headers_done || b->finished; });
    if (b->cancelled) {
      lk.unlock();
      src.reset();
      return fail(BASS_ERROR_TIMEOUT, HSTREAM(0));  // no answer in time, or a close signal
    }
    if (!b->headers_done) {
      int error = b->error ? b->error : BASS_ERROR_FILEOPEN;
      lk.unlock();
      src.reset();
      return fail(error, HSTREAM(0));
    }
    seekable = b->keep_all;
  }
  int error = BASS_ERROR_FILEFORM;
  auto dec = FfmpegSource::open(u, byte_input(b, seekable), error);
  {
    std::lock_guard<std::mutex> g(b->m);
    if (!dec) return fail(b->cancelled ? BASS_ERROR_TIMEOUT : error, HSTREAM(0));
    b->open_until = {};  // from here on only the stall time-out counts
  }
  if (aac_only ? dec->family() != Family::aac : !family_enabled(dec->family()))
    return fail(BASS_ERROR_FILEFORM, HSTREAM(0));
  DWORD freq = dec->freq(), chans = dec->chans(), ctype = dec->ctype();
  src->start(std::move(dec), seekable);
  // Metadata that came while opening is the stream's first state, not a change.
  src->take_meta_change();
  return create_stream(src, freq, chans, flags, ctype, u);
}

}  // namespace

}  // namespace audiolib

HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc,
                             void* user) {
  return audiolib::create_url_stream(url, flags, proc, user, false);
}

HSTREAM BASS_AAC_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc,
                                 void* user) {
  return audiolib::create_url_stream(url, flags, proc, user, true);
}
