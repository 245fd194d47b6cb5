#include "platform/sdl/pulse_music.h"

#include <mpg123.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/sound_clock.h"

namespace {

// The server's timing reports come this often while the music plays: the clock between
// them is interpolated from the last, and after a stall the next one says where the
// sound really is.
constexpr pa_usec_t TIMING_EVERY_US = 20000;

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
pa_time_event* timing_timer = nullptr;
mpg123_handle* decoder = nullptr;
long track_rate = 44100;
double length_ms = -1;

// Under the loop's lock.
bool decoded_all = false;
bool ended = false;
bool lost = false;
std::string lost_reason;
int underflows = 0;

// The frame loop's.
bool playing = false;
int start_ms = 0;
ClockFilter filter;

std::string context_error() { return context ? pa_strerror(pa_context_errno(context)) : "no context"; }

void on_context_state(pa_context* c, void*)
{
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        if (!lost) lost_reason = pa_strerror(pa_context_errno(c));
        lost = true;
    }
    pa_threaded_mainloop_signal(loop, 0);
}

void on_stream_state(pa_stream* s, void*)
{
    if (pa_stream_get_state(s) == PA_STREAM_FAILED) {
        if (!lost) lost_reason = context_error();
        lost = true;
    }
    pa_threaded_mainloop_signal(loop, 0);
}

void on_drained(pa_stream*, int, void*)
{
    ended = true;
    pa_threaded_mainloop_signal(loop, 0);
}

void ask_timing(pa_stream* s)
{
    if (pa_operation* o = pa_stream_update_timing_info(s, nullptr, nullptr)) pa_operation_unref(o);
}

// The server wants `bytes` more: decoded straight into its buffer.
void on_write(pa_stream* s, size_t bytes, void*)
{
    while (bytes > 0 && !decoded_all) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(s, &data, &size) < 0 || !data) return;
        size_t got = 0;
        const int r = mpg123_read(decoder, static_cast<unsigned char*>(data), size - size % 4, &got);
        if (got > 0) {
            pa_stream_write(s, data, got, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= std::min(bytes, got);
        } else {
            pa_stream_cancel_write(s);
        }
        if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT)) {
            // The end of the track, or a frame the decoder cannot read: what is written plays out.
            decoded_all = true;
            if (pa_operation* o = pa_stream_drain(s, on_drained, nullptr)) pa_operation_unref(o);
        }
    }
}

void on_underflow(pa_stream*, void*) { ++underflows; }

void on_timing_timer(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void*)
{
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) ask_timing(stream);
    pa_context_rttime_restart(context, e, pa_rtclock_now() + TIMING_EVERY_US);
}

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void free_decoder()
{
    if (decoder) mpg123_delete(decoder);
    decoder = nullptr;
}

}  // namespace

bool pulse_open(std::string& error)
{
    loop = pa_threaded_mainloop_new();
    if (!loop) {
        error = "cannot start the sound server's client";
        return false;
    }
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "zorvane");
    pa_context_set_state_callback(context, on_context_state, nullptr);
    lost = false;
    lost_reason.clear();
    pa_threaded_mainloop_lock(loop);
    bool ok = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
              pa_threaded_mainloop_start(loop) >= 0;
    while (ok) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) ok = false;
        else pa_threaded_mainloop_wait(loop);
    }
    if (!ok) error = context_error();
    pa_threaded_mainloop_unlock(loop);
    if (!ok) pulse_close();
    lost = false;
    return ok;
}

void pulse_close()
{
    if (!loop) return;
    pa_threaded_mainloop_stop(loop);
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    stream = nullptr;
    if (timing_timer) pa_threaded_mainloop_get_api(loop)->time_free(timing_timer);
    timing_timer = nullptr;
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    context = nullptr;
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    free_decoder();
    playing = false;
}

bool pulse_load(const std::string& path, std::string& error)
{
    free_decoder();
    length_ms = -1;
    int err = MPG123_OK;
    decoder = mpg123_new(nullptr, &err);
    if (!decoder) {
        error = mpg123_plain_strerror(err);
        return false;
    }
    // Its complaints are ours to say, in one line.
    mpg123_param(decoder, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_GAPLESS, 0);
    // What SDL_mixer takes for MP3: a tag, or a frame's sync word. Anything else is refused,
    // rather than read as noise until the decoder happens on a sync word.
    unsigned char magic[3] = {};
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        const size_t got = std::fread(magic, 1, sizeof magic, f);
        std::fclose(f);
        const bool tag = got == 3 && magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3';
        const bool sync = got >= 2 && magic[0] == 0xFF && (magic[1] & 0xE6) == 0xE2;
        if (!tag && !sync) {
            error = "not an MP3 file";
            free_decoder();
            return false;
        }
    }
    int channels = 0, encoding = 0;
    if (mpg123_open(decoder, path.c_str()) != MPG123_OK || mpg123_getformat(decoder, &track_rate, &channels, &encoding) != MPG123_OK) {
        error = mpg123_strerror(decoder);
        free_decoder();
        return false;
    }
    mpg123_format_none(decoder);
    mpg123_format(decoder, track_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // Every frame read once, so the length and the seek to a start are exact.
    if (mpg123_scan(decoder) == MPG123_OK) {
        const off_t frames = mpg123_length(decoder);
        if (frames > 0) length_ms = double(frames) * 1000.0 / double(track_rate);
    }
    return true;
}

double pulse_length_ms() { return length_ms; }

bool pulse_play_from(int from_ms, int buffer_frames, std::string& error)
{
    if (!decoder || !context) {
        error = "no track loaded";
        return false;
    }
    if (mpg123_seek(decoder, off_t(double(from_ms) * double(track_rate) / 1000.0), SEEK_SET) < 0) {
        error = mpg123_strerror(decoder);
        return false;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(track_rate), 2};
    const uint32_t none = uint32_t(-1);
    const pa_buffer_attr attr{none, uint32_t(buffer_frames * 4), none, none, none};
    pa_threaded_mainloop_lock(loop);
    decoded_all = ended = false;
    underflows = 0;
    stream = pa_stream_new(context, "zorvane", &spec, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        pa_stream_set_state_callback(stream, on_stream_state, nullptr);
        pa_stream_set_write_callback(stream, on_write, nullptr);
        pa_stream_set_underflow_callback(stream, on_underflow, nullptr);
        ok = pa_stream_connect_playback(stream, nullptr, &attr,
                                        pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY),
                                        nullptr, nullptr) >= 0;
    }
    while (ok) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) ok = false;
        else pa_threaded_mainloop_wait(loop);
    }
    if (ok) timing_timer = pa_context_rttime_new(context, pa_rtclock_now() + TIMING_EVERY_US, on_timing_timer, nullptr);
    if (!ok) error = context_error();
    pa_threaded_mainloop_unlock(loop);
    if (!ok) return false;
    start_ms = from_ms;
    filter = {};
    playing = true;
    return true;
}

int pulse_clock_ms(double ahead_ms)
{
    if (!playing) return -1;
    pa_usec_t heard = 0;
    pa_threaded_mainloop_lock(loop);
    const bool over = ended || lost;
    const int got = over ? -1 : pa_stream_get_time(stream, &heard);
    pa_threaded_mainloop_unlock(loop);
    if (over) return -1;
    // Until the server plays the first frame, the sound has not reached the start.
    if (got < 0 || heard == 0) return start_ms;
    const double ms = filter_clock(filter, start_ms + double(heard) / 1000.0 + ahead_ms, now_ns());
    return std::max(start_ms, static_cast<int>(std::floor(ms)));
}

std::string pulse_summary()
{
    if (!playing) return "";
    pa_threaded_mainloop_lock(loop);
    pa_usec_t latency = 0;
    int negative = 0;
    const bool known = !lost && pa_stream_get_latency(stream, &latency, &negative) >= 0;
    const pa_buffer_attr* attr = lost ? nullptr : pa_stream_get_buffer_attr(stream);
    char line[160];
    std::snprintf(line, sizeof line, "driver=libpulse rate=%ld tlength=%u latency_ms=%.1f underflows=%d",
                  track_rate, attr ? attr->tlength / 4 : 0,
                  known ? (negative ? -1.0 : 1.0) * double(latency) / 1000.0 : -1.0, underflows);
    pa_threaded_mainloop_unlock(loop);
    return line;
}

bool pulse_lost(std::string& reason)
{
    if (!playing) return false;
    pa_threaded_mainloop_lock(loop);
    const bool gone = lost;
    if (gone) reason = lost_reason;
    pa_threaded_mainloop_unlock(loop);
    return gone;
}
