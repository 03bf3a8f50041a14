#include "platform/audiolib/audiolib_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace audiolib {

namespace {

class NullOutput : public Output {
 public:
  explicit NullOutput(int rate) : start_(std::chrono::steady_clock::now()) { rate_ = rate; }
  int64_t played() override { return std::min(written_, clock_frames()); }
  int64_t block_start() override {
    // A late mixer leaves a gap of silence; the clock does not wait for it.
    int64_t now = clock_frames();
    if (written_ < now) written_ = now;
    return written_;
  }
  void write(const float*, int frames) override {
    block_start();
    written_ += frames;
  }

 private:
  int64_t clock_frames() const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start_)
                  .count();
    return us * rate_ / 1000000;
  }
  std::chrono::steady_clock::time_point start_;
};

// SDL's driver state is shared: what is listed and opened goes through this lock.
struct SdlDevices {
  std::mutex lock;
  // Devices open now, those being closed outside the lock included: a change of
  // driver would close them under their owner, and waits for them.
  int open = 0;
  std::condition_variable closed;
  // With several drivers named: each device's driver and name, and the default's index.
  std::vector<std::pair<std::string, std::string>> listed;
  int listed_default = -1;
};
SdlDevices& sdl_devices() {
  static SdlDevices* d = new SdlDevices;  // used by the mixer until the very end
  return *d;
}

bool on_driver(std::unique_lock<std::mutex>& held, const std::string& driver);

// One device fewer open; the devices' lock is held.
void count_closed(SdlDevices& d) {
  if (--d.open == 0) d.closed.notify_all();
}

// Closes a device outside the devices' lock: one whose thread is stuck in the sound
// system then holds only the thread closing it, and nobody listing or opening devices.
// Counted as open until it is closed, so that the driver cannot change under it.
// `closed` runs as soon as SDL has closed it.
void close_counted(SDL_AudioDeviceID dev, const std::function<void()>& closed = {}) {
  SDL_CloseAudioDevice(dev);
  if (closed) closed();
  SdlDevices& d = sdl_devices();
  std::lock_guard<std::mutex> g(d.lock);
  count_closed(d);
}

// What waits for a device's close: told when the close is done, or when the mixer
// stops and will wait for nothing. Shared with the threads closing, which may outlive
// the waiter.
struct CloseWaits {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
};

// A thread that closes devices, waiting for the next one: woken, it runs at once, where
// a thread made for each close may wait for a processor on a busy machine while the
// device that replaces the closed one runs dry. One stuck in a close leaves the next
// to a thread of its own.
struct DeviceCloser {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool started = false;
  bool busy = false;
};

void run_closer(DeviceCloser& c) {
  std::unique_lock<std::mutex> g(c.lock);
  for (;;) {
    c.wake.wait(g, [&] { return !c.jobs.empty(); });
    std::function<void()> job = std::move(c.jobs.front());
    c.jobs.pop_front();
    c.busy = true;
    g.unlock();
    job();
    g.lock();
    c.busy = false;
  }
}

void close_soon(std::function<void()> job) {
  static DeviceCloser* c = new DeviceCloser;  // its thread lives to the very end
  {
    std::lock_guard<std::mutex> g(c->lock);
    if (!c->busy) {
      c->jobs.push_back(std::move(job));
      if (!c->started) {
        c->started = true;
        std::thread([] { run_closer(*c); }).detach();
      }
      c->wake.notify_one();
      return;
    }
  }
  std::thread(std::move(job)).detach();
}

// The same on the closer, for a device let go of while the output goes on: a close
// waits for the device's thread to end, two periods and more, while the device just
// started would run dry. The devices' lock is held.
void close_device_apart(SdlDevices& d, SDL_AudioDeviceID dev, std::function<void()> closed = {}) {
  ++d.open;
  close_soon([dev, closed = std::move(closed)] { close_counted(dev, closed); });
}

// The same, waited for up to `limit` with the devices' lock let go meanwhile: a close the
// caller would rather see done, but not at the price of the mixer, nor of anyone listing
// or opening devices, when the device's thread is stuck in the sound system.
void close_device_within(std::unique_lock<std::mutex>& held, SDL_AudioDeviceID dev, std::chrono::milliseconds limit,
                         const std::shared_ptr<CloseWaits>& waits) {
  auto closed = std::make_shared<bool>(false);
  close_device_apart(sdl_devices(), dev, [waits, closed] {
    std::lock_guard<std::mutex> g(waits->lock);
    *closed = true;
    waits->wake.notify_all();
  });
  held.unlock();
  {
    std::unique_lock<std::mutex> g(waits->lock);
    waits->wake.wait_for(g, limit, [&] { return *closed || waits->stopping; });
  }
  held.lock();
}

// Opens a device, paused; 0 when SDL cannot. The devices' lock is held.
SDL_AudioDeviceID open_device(const std::string& name, int rate) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  return SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
}

class SdlOutput : public Output {
 public:
  // `driver` is empty when SDL chose it.
  SdlOutput(SDL_AudioDeviceID dev, int rate, std::string driver, std::string name)
      : dev_(dev), driver_(std::move(driver)), name_(std::move(name)) {
    rate_ = rate;
  }
  // Counted as open while released too: the driver stays the one it was opened on.
  ~SdlOutput() override {
    if (dev_) {
      close_counted(dev_);
      return;
    }
    SdlDevices& d = sdl_devices();
    std::lock_guard<std::mutex> g(d.lock);
    count_closed(d);
  }
  int64_t played() override {
    if (lost_) return std::min(written_, lost_frames());
    if (!dev_) return written_;
    int64_t queued = SDL_GetQueuedAudioSize(dev_) / (2 * sizeof(float));
    return written_ - queued;
  }
  int64_t block_start() override {
    if (lost_) written_ = std::max(written_, lost_frames());
    return written_;
  }
  void write(const float* stereo, int frames) override {
    keep(stereo, frames);
    if (reopen_ && start_anew(stereo, frames)) return;
    block_start();
    if (dev_) SDL_QueueAudio(dev_, stereo, frames * 2 * sizeof(float));
    written_ += frames;
    if (dev_ && paused_) {
      SDL_PauseAudioDevice(dev_, 0);
      paused_ = false;
    }
  }
  void fade_out(int frames) override {
    if (!dev_ || paused_) return;
    // Held, so that the device takes nothing from the queue between its size and its cut.
    SDL_LockAudioDevice(dev_);
    const int64_t queued = SDL_GetQueuedAudioSize(dev_) / (2 * sizeof(float));
    if (queued > frames && queued <= kept_) {
      SDL_ClearQueuedAudio(dev_);
      // The first frames not yet taken, faded where they are kept: they become the
      // latest written.
      const int from = static_cast<int>((kept_end_ - queued + kKeep) % kKeep);
      for (int i = 0; i < frames; ++i) {
        const float gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(frames);
        float* frame = &recent_[static_cast<size_t>((from + i) % kKeep) * 2];
        frame[0] *= gain;
        frame[1] *= gain;
      }
      const int before_end = std::min(frames, kKeep - from);
      SDL_QueueAudio(dev_, &recent_[static_cast<size_t>(from) * 2], before_end * 2 * sizeof(float));
      if (before_end < frames) SDL_QueueAudio(dev_, recent_.data(), (frames - before_end) * 2 * sizeof(float));
      kept_end_ = (from + frames) % kKeep;
      kept_ -= static_cast<int>(queued) - frames;
      written_ -= queued - frames;
    }
    SDL_UnlockAudioDevice(dev_);
  }
  void pause() override {
    if (!dev_ || paused_) return;
    SDL_PauseAudioDevice(dev_, 1);
    paused_ = true;
    paused_at_ = std::chrono::steady_clock::now();
  }
  void release() override {
    if (!dev_) return;
    SdlDevices& d = sdl_devices();
    std::lock_guard<std::mutex> g(d.lock);
    close_device_apart(d, dev_);
    dev_ = 0;
    paused_ = false;
  }
  void stop_soon() override {
    {
      std::lock_guard<std::mutex> g(close_waits_->lock);
      close_waits_->stopping = true;
    }
    close_waits_->wake.notify_all();
  }
  void resume() override {
    // A paused SDL device goes on playing silence a period at a time, and an unpause
    // is heard only after the period under way and the silence the server holds: up
    // to two periods. A device opened anew takes the first block at once. Just after
    // the pause the end of the sound may still be on its way: that device stays.
    reopen_ = !dev_ || (paused_ && std::chrono::steady_clock::now() - paused_at_ >= kTail);
  }

 private:
  static constexpr auto kTail = std::chrono::milliseconds(150);
  // What a healthy device's close takes, a period or two, with room to spare.
  static constexpr auto kCloseWait = std::chrono::milliseconds(1000);

  // Opens the device again with the first block queued before it starts, so that its
  // first period is that block rather than silence; a paused one is closed after it.
  // False when the block is still to be written: no device could be opened.
  bool start_anew(const float* stereo, int frames) {
    reopen_ = false;
    SdlDevices& d = sdl_devices();
    std::unique_lock<std::mutex> g(d.lock);
    SDL_AudioDeviceID fresh = driver_.empty() || on_driver(g, driver_) ? open_device(name_, rate_) : 0;
    if (!fresh) {
      if (!dev_) {
        // The device went away meanwhile: sound goes nowhere at the pace of the clock.
        lost_ = true;
        lost_start_ = std::chrono::steady_clock::now();
        lost_base_ = written_;
      }
      return false;  // else the paused one goes on
    }
    start_with(fresh, stereo, frames);
    if (!took_at_once(fresh, frames)) {
      // Its thread looked before the block was there and plays a period of silence
      // first: a second one is opened for the block, the first closed after it. That
      // close is waited for: a thread that has not looked yet ends before it plays a
      // period beside the second. A thread stuck in the sound system holds the mixer
      // only a while.
      const SDL_AudioDeviceID second = open_device(name_, rate_);
      if (second) {
        start_with(second, stereo, frames);
        close_device_within(g, fresh, kCloseWait, close_waits_);
        fresh = second;
      }
    }
    if (lost_) written_ = std::max(written_, lost_frames());
    written_ += frames;
    lost_ = false;
    paused_ = false;
    std::swap(dev_, fresh);
    if (fresh) close_device_apart(d, fresh);
    return true;
  }
  // Its thread takes this lock before it looks at the pause: taken at once, the block
  // is mostly there and the pause gone by the time the thread first looks.
  static void start_with(SDL_AudioDeviceID dev, const float* stereo, int frames) {
    SDL_LockAudioDevice(dev);
    SDL_QueueAudio(dev, stereo, frames * 2 * sizeof(float));
    SDL_PauseAudioDevice(dev, 0);
    SDL_UnlockAudioDevice(dev);
  }
  // A thread that found the block takes its first period of it at once.
  static bool took_at_once(SDL_AudioDeviceID dev, int frames) {
    const Uint32 whole = static_cast<Uint32>(frames) * 2 * sizeof(float);
    for (int i = 0; i < 10; ++i) {
      if (SDL_GetQueuedAudioSize(dev) < whole) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // The latest frames written, at least as many as the mixer writes ahead, in a ring:
  // a block costs its own copy and nothing more.
  void keep(const float* stereo, int frames) {
    if (frames > kKeep) {
      stereo += static_cast<size_t>(frames - kKeep) * 2;
      frames = kKeep;
    }
    const int before_end = std::min(frames, kKeep - kept_end_);
    std::memcpy(&recent_[static_cast<size_t>(kept_end_) * 2], stereo, before_end * 2 * sizeof(float));
    std::memcpy(recent_.data(), stereo + static_cast<size_t>(before_end) * 2,
                (frames - before_end) * 2 * sizeof(float));
    kept_end_ = (kept_end_ + frames) % kKeep;
    kept_ = std::min(kept_ + frames, kKeep);
  }
  int64_t lost_frames() const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - lost_start_)
                  .count();
    return lost_base_ + us * rate_ / 1000000;
  }
  SDL_AudioDeviceID dev_;
  std::shared_ptr<CloseWaits> close_waits_ = std::make_shared<CloseWaits>();
  std::string driver_;
  std::string name_;
  bool paused_ = true;  // opened paused: the first write starts it
  bool lost_ = false;
  bool reopen_ = false;  // the next write opens the device anew
  std::chrono::steady_clock::time_point paused_at_;
  std::chrono::steady_clock::time_point lost_start_;
  int64_t lost_base_ = 0;
  static constexpr int kKeep = 8192;
  std::vector<float> recent_ = std::vector<float>(static_cast<size_t>(kKeep) * 2);
  int kept_end_ = 0;  // where the next frame is kept
  int kept_ = 0;      // frames kept, the latest written
};

bool sdl_audio_up() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    // SDL would turn SIGINT and SIGTERM into quit events nobody reads; the signals
    // stay the program's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  });
  return ok;
}

// The drivers SDL_AUDIODRIVER names; fewer than two leave the choice to SDL.
std::vector<std::string> named_drivers() {
  std::vector<std::string> out;
  const char* hint = std::getenv("SDL_AUDIODRIVER");
  std::string word;
  for (const char* c = hint ? hint : "";; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else if (*c != ' ') {
      word += *c;
    }
  }
  return out.size() >= 2 ? out : std::vector<std::string>{};
}

std::vector<std::string> current_driver_devices() {
  std::vector<std::string> out;
  int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    out.push_back(name ? name : "");
  }
  return out;
}

int default_among(const std::vector<std::string>& names) {
  if (names.empty()) return -1;
  char* name = nullptr;
  SDL_AudioSpec spec{};
  int found = 0;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name)
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) {
        found = static_cast<int>(i);
        break;
      }
  SDL_free(name);
  return found;
}

// A change of driver closes every device of the one before: those still open are
// closed by their owner first, within a limit, or the driver stays.
bool on_driver(std::unique_lock<std::mutex>& held, const std::string& driver) {
  const char* current = SDL_GetCurrentAudioDriver();
  if (current && driver == current) return true;
  SdlDevices& d = sdl_devices();
  if (!d.closed.wait_for(held, std::chrono::seconds(1), [&] { return d.open == 0; })) return false;
  current = SDL_GetCurrentAudioDriver();
  return (current && driver == current) || SDL_AudioInit(driver.c_str()) == 0;
}

// Lists every named driver's devices again; the driver can only change while nothing
// is open, otherwise the last list stands.
void relist_drivers(SdlDevices& d, const std::vector<std::string>& drivers) {
  if (d.open > 0) return;
  d.listed.clear();
  d.listed_default = -1;
  for (const std::string& driver : drivers) {
    if (SDL_AudioInit(driver.c_str()) != 0) continue;
    const std::vector<std::string> names = current_driver_devices();
    if (d.listed_default < 0 && !names.empty())
      d.listed_default = static_cast<int>(d.listed.size()) + default_among(names);
    for (const std::string& name : names) d.listed.emplace_back(driver, name);
  }
}

}  // namespace

std::unique_ptr<Output> open_null_output(int rate) { return std::make_unique<NullOutput>(rate); }

std::unique_ptr<Output> open_sdl_output(int index, int rate) {
  if (!sdl_audio_up()) return nullptr;
  SdlDevices& d = sdl_devices();
  std::unique_lock<std::mutex> g(d.lock);
  std::string name, driver;
  const std::vector<std::string> drivers = named_drivers();
  if (drivers.empty()) {
    const std::vector<std::string> names = current_driver_devices();
    if (names.empty() || index >= static_cast<int>(names.size())) return nullptr;
    if (index >= 0) name = names[index];
  } else {
    relist_drivers(d, drivers);
    if (index < 0) index = d.listed_default;
    if (index < 0 || index >= static_cast<int>(d.listed.size())) return nullptr;
    // Copied: the list may change while a change of driver waits.
    driver = d.listed[index].first;
    name = d.listed[index].second;
    if (!on_driver(g, driver)) return nullptr;
  }
  SDL_AudioDeviceID dev = open_device(name, rate);
  if (dev == 0) return nullptr;
  ++d.open;
  return std::make_unique<SdlOutput>(dev, rate, driver, name);
}

std::vector<std::string> sdl_output_devices() {
  if (!sdl_audio_up()) return {};
  SdlDevices& d = sdl_devices();
  std::lock_guard<std::mutex> g(d.lock);
  const std::vector<std::string> drivers = named_drivers();
  if (drivers.empty()) return current_driver_devices();
  relist_drivers(d, drivers);
  std::vector<std::string> out;
  for (const auto& entry : d.listed) out.push_back(entry.second);
  return out;
}

int sdl_default_output() {
  if (!sdl_audio_up()) return -1;
  SdlDevices& d = sdl_devices();
  std::lock_guard<std::mutex> g(d.lock);
  const std::vector<std::string> drivers = named_drivers();
  if (drivers.empty()) return default_among(current_driver_devices());
  relist_drivers(d, drivers);
  return d.listed_default;
}

}  // namespace audiolib
