#include "platform/speedy/speedy.h"

#include "platform/speedy/speedy_profile.h"
#include "platform/stretch/resampler.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr size_t kPastHops = 80;  // the mean weight looks 0.8 s back
constexpr size_t kAheadHops = 20;  // and 0.2 s ahead

struct Hop {
  std::vector<float> frames;
  float weight;
};

}  // namespace

struct SpeedyStream {
  sonicStream sonic = nullptr;
  int rate = 0;
  int channels = 0;
  float speed = 1.0f;
  float factor = 0.0f;
  std::unique_ptr<speedy::SpeedProfile> profile;
  std::vector<float> partial;  // interleaved frames of the hop being gathered
  std::deque<Hop> waiting;     // weighed, waiting for the weights after them
  std::deque<float> past;      // weights of the hops already written
  double waiting_sum = 0, past_sum = 0;
  std::deque<float> speeds;    // decided, not yet reached by sonic's analysis
  size_t speed_delay = 0;
  double planned = 0, wanted = 0;  // output frames so far, and what the speed asks for
  // sonic's own pitch change mixes channels up in the version we build on, so a pitch
  // set on the sonic stream is taken off it and done here: sonic stretches by
  // speed / pitch and the resampler reads that `pitch` times as fast.
  float pitch = 1.0f;
  std::unique_ptr<stretch::Resampler> resampler;
  std::vector<float> scratch;

  float sonic_speed(float wanted_speed) const { return wanted_speed / pitch; }

  // Between the kit's own calls sonic's pitch reads what was last asked of it, so a
  // new value is seen; sonic itself only ever works at 1.0.
  void take_pitch() {
    const float asked = sonicGetPitch(sonic);
    if (!(asked > 0.0f) || asked == pitch) return;
    drain_sonic();
    if ((asked == 1.0f) != (pitch == 1.0f)) resampler->reset();
    pitch = asked;
    resampler->set_factor(pitch);
    if (!nonlinear()) sonicSetSpeed(sonic, sonic_speed(speed));
  }

  bool write_sonic(const float* samples, int frames) {
    sonicSetPitch(sonic, 1.0f);
    const bool ok = sonicWriteFloatToStream(sonic, const_cast<float*>(samples), frames) != 0;
    sonicSetPitch(sonic, pitch);
    return ok;
  }

  void drain_sonic() {
    if (pitch == 1.0f) return;
    scratch.resize(static_cast<size_t>(channels) * 4096);
    for (;;) {
      const int n = sonicReadFloatFromStream(sonic, scratch.data(), 4096);
      if (n <= 0) break;
      resampler->push(scratch.data(), n);
    }
  }

  bool nonlinear() const { return factor > 0.0f && profile; }

  // sonic keeps up to two of its longest pitch periods (65 Hz) before it processes what
  // was written, so a speed set now acts on the hops that many frames back.
  void set_delay() {
    const int held = 2 * (rate / 65);
    speed_delay = static_cast<size_t>((held + profile->hop() - 1) / profile->hop());
  }

  bool write_hop(Hop& hop) {
    const float mean = static_cast<float>((waiting_sum + past_sum + hop.weight) /
                                          static_cast<double>(waiting.size() + past.size() + 1));
    float local = profile->speed_for(hop.weight, mean, speed, factor);
    if (speed > 1.0f) {
      // A slow correction keeps the total on the speed asked for.
      const double correction = std::clamp(1.0 - (planned - wanted) / (0.5 * rate), 0.8, 1.25);
      local = std::clamp(static_cast<float>(local / correction), speedy::slowest_speed(speed), speed * 4.0f);
    }
    const int frames = static_cast<int>(hop.frames.size()) / channels;
    planned += frames / local;
    wanted += frames / speed;
    speeds.push_back(local);
    const float applied = speeds.front();
    if (speeds.size() > speed_delay) speeds.pop_front();
    sonicSetSpeed(sonic, sonic_speed(applied));
    past.push_back(hop.weight);
    past_sum += hop.weight;
    if (past.size() > kPastHops) {
      past_sum -= past.front();
      past.pop_front();
    }
    return write_sonic(hop.frames.data(), frames);
  }

  bool write_front() {
    Hop hop = std::move(waiting.front());
    waiting.pop_front();
    waiting_sum -= hop.weight;
    return write_hop(hop);
  }
};

SpeedyStream* speedy_create_stream(int sample_rate, int channels) {
  if (sample_rate < 1 || channels < 1) return nullptr;
  sonicStream sonic = sonicCreateStream(sample_rate, channels);
  if (!sonic) return nullptr;
  auto* stream = new SpeedyStream;
  stream->sonic = sonic;
  stream->rate = sample_rate;
  stream->channels = channels;
  stream->resampler = std::make_unique<stretch::Resampler>(channels);
  return stream;
}

void speedy_destroy_stream(SpeedyStream* stream) {
  if (!stream) return;
  sonicDestroyStream(stream->sonic);
  delete stream;
}

void speedy_enable_nonlinear_speedup(SpeedyStream* stream, float factor) {
  if (!stream) return;
  stream->factor = std::clamp(factor, 0.0f, 1.0f);
  if (stream->factor > 0.0f && !stream->profile) {
    stream->profile = std::make_unique<speedy::SpeedProfile>(stream->rate, stream->channels);
    stream->set_delay();
  }
  if (!stream->nonlinear()) sonicSetSpeed(stream->sonic, stream->sonic_speed(stream->speed));
}

void speedy_set_speed(SpeedyStream* stream, float speed) {
  if (!stream || !(speed > 0.0f)) return;
  stream->speed = speed;
  stream->planned = stream->wanted = 0;
  if (!stream->nonlinear()) sonicSetSpeed(stream->sonic, stream->sonic_speed(speed));
}

float speedy_speed(const SpeedyStream* stream) { return stream ? stream->speed : 1.0f; }

bool speedy_write_float(SpeedyStream* stream, const float* samples, int frames) {
  if (!stream || frames < 0 || (!samples && frames > 0)) return false;
  stream->take_pitch();
  if (!stream->nonlinear())
    return frames == 0 || stream->write_sonic(samples, frames);
  const size_t hop_samples = static_cast<size_t>(stream->profile->hop()) * stream->channels;
  const float* in = samples;
  size_t left = static_cast<size_t>(frames) * stream->channels;
  while (left > 0) {
    const size_t take = std::min(left, hop_samples - stream->partial.size());
    stream->partial.insert(stream->partial.end(), in, in + take);
    in += take;
    left -= take;
    if (stream->partial.size() < hop_samples) break;
    Hop hop{std::move(stream->partial), 0.0f};
    stream->partial.clear();
    stream->partial.reserve(hop_samples);  // one allocation per hop, not a growing series
    hop.weight = stream->profile->weigh(hop.frames.data());
    stream->waiting_sum += hop.weight;
    stream->waiting.push_back(std::move(hop));
    if (stream->waiting.size() > kAheadHops && !stream->write_front()) return false;
  }
  return true;
}

bool speedy_flush(SpeedyStream* stream) {
  if (!stream) return false;
  stream->take_pitch();
  bool ok = true;
  if (stream->nonlinear()) {
    while (!stream->waiting.empty()) ok = stream->write_front() && ok;
    if (!stream->partial.empty()) {
      Hop rest{std::move(stream->partial), stream->past.empty() ? 1.0f : stream->past.back()};
      stream->partial.clear();
      ok = stream->write_hop(rest) && ok;
    }
  }
  sonicSetPitch(stream->sonic, 1.0f);
  ok = sonicFlushStream(stream->sonic) != 0 && ok;
  sonicSetPitch(stream->sonic, stream->pitch);
  if (stream->pitch != 1.0f) {
    stream->drain_sonic();
    stream->resampler->push(nullptr, stream->resampler->lookahead());
  }
  return ok;
}

int speedy_read_float(SpeedyStream* stream, float* samples, int max_frames) {
  if (!stream || !samples || max_frames <= 0) return 0;
  stream->take_pitch();
  if (stream->pitch == 1.0f) return sonicReadFloatFromStream(stream->sonic, samples, max_frames);
  stream->drain_sonic();
  return stream->resampler->pull(samples, max_frames);
}

sonicStream speedy_sonic_stream(SpeedyStream* stream) { return stream ? stream->sonic : nullptr; }
