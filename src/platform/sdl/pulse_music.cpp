#include "platform/sdl/pulse_music.h"

#include <mpg123.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sound_clock.h"

namespace {

// The server's timing reports come this often: the clock runs on from the last one, and
// after a stall the next says where the sound really is. (libpulse's own interpolation
// smooths its reports over a second or more: after the program stopped for 100 ms it
// stood 35 ms ahead of the sound for over a second.)
constexpr pa_usec_t TIMING_EVERY_US = 20000;
// With no report for this long (the server busy, the program stalled) the clock waits.
constexpr double RUN_ON_MS = 60;

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
pa_time_event* timing_timer = nullptr;
mpg123_handle* decoder = nullptr;
long track_rate = 44100;
double length_ms = -1;

int buffer_frames = 4096;

// Under the loop's lock. The stream runs from the track's loading on, silent until the
// music starts: a stream that joined PipeWire's graph as the music started had its sound
// held about 70 ms longer than the server said, for the whole play (a 1024-frame quantum
// at 44.1 kHz, the quantum left free), while one that joined during the pre-roll plays
// within a few milliseconds of what it says.
bool music_on = false;
uint64_t music_at = 0;  // bytes of silence written before the music
uint64_t written = 0;   // bytes written, all told
bool decoded_all = false;
bool ended = false;
bool on_pipewire = false;  // the server is PipeWire's: what it says is corrected by the quantum
int graph_rate = 0;        // the sink's rate
int quantum = 0;           // the graph's, as its timing reports show it
QuantumGuess quantum_guess;
// The reports while the server plays the stream: when each came (monotonic ms) and the
// stream's ms then heard. After an underflow the sound plays later than before, and the
// reports before it no longer count.
MixOrigins reports;
bool underflowed = false;
bool reported = false;
double heard_ms = 0;  // the last report's
double heard_at_ms = 0;
bool heard_playing = false;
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

long long now_ns();

void on_timing(pa_stream* s, int success, void*)
{
    const pa_timing_info* t = success ? pa_stream_get_timing_info(s) : nullptr;
    if (!t) return;
    quantum = note_read_index(quantum_guess, t->read_index / 4, int(track_rate), graph_rate);
    // What the server has read of the stream, less what its sink still holds, is heard.
    heard_ms = double(t->read_index) / 4 * 1000.0 / double(track_rate) - double(t->sink_usec) / 1000.0;
    heard_at_ms = double(now_ns()) / 1e6;
    heard_playing = t->playing != 0;
    reported = true;
    if (underflowed) {
        reports.count = 0;
        ++reports.gaps;
        underflowed = false;
    }
    if (heard_playing) note_mix(reports, heard_at_ms, heard_ms);
}

void ask_timing(pa_stream* s)
{
    if (pa_operation* o = pa_stream_update_timing_info(s, on_timing, nullptr)) pa_operation_unref(o);
}

void on_server_info(pa_context*, const pa_server_info* i, void*)
{
    if (i && i->server_name) on_pipewire = std::strstr(i->server_name, "PipeWire") != nullptr;
}

void on_sink_info(pa_context*, const pa_sink_info* i, int eol, void*)
{
    if (!eol && i) graph_rate = int(i->sample_spec.rate);
}

// The server wants `bytes` more: silence before the music, then the track decoded
// straight into its buffer.
void on_write(pa_stream* s, size_t bytes, void*)
{
    while (bytes > 0 && !decoded_all) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(s, &data, &size) < 0 || !data) return;
        size_t got = 0;
        int r = MPG123_OK;
        if (music_on) {
            r = mpg123_read(decoder, static_cast<unsigned char*>(data), size - size % 4, &got);
        } else {
            got = size - size % 4;
            std::fill_n(static_cast<unsigned char*>(data), got, 0);
        }
        if (got > 0) {
            pa_stream_write(s, data, got, nullptr, 0, PA_SEEK_RELATIVE);
            written += got;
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

void on_underflow(pa_stream*, void*)
{
    ++underflows;
    underflowed = true;
}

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

bool pulse_open(int buffer, std::string& error)
{
    buffer_frames = buffer;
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

namespace {

// Under the loop's lock, or with the loop stopped.
void drop_stream()
{
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    stream = nullptr;
    if (timing_timer) pa_threaded_mainloop_get_api(loop)->time_free(timing_timer);
    timing_timer = nullptr;
}

// Under the loop's lock: a silent stream at the track's rate, asking the server to keep
// buffer_frames.
bool start_stream(std::string& error)
{
    drop_stream();
    const pa_sample_spec sample_format{PA_SAMPLE_S16NE, uint32_t(track_rate), 2};
    const uint32_t none = uint32_t(-1);
    const pa_buffer_attr attr{none, uint32_t(buffer_frames * 4), none, none, none};
    music_on = decoded_all = ended = false;
    music_at = written = 0;
    underflows = 0;
    stream = pa_stream_new(context, "zorvane", &sample_format, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        pa_stream_set_state_callback(stream, on_stream_state, nullptr);
        pa_stream_set_write_callback(stream, on_write, nullptr);
        pa_stream_set_underflow_callback(stream, on_underflow, nullptr);
        ok = pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) >= 0;
    }
    while (ok) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) ok = false;
        else pa_threaded_mainloop_wait(loop);
    }
    if (ok) {
        timing_timer = pa_context_rttime_new(context, pa_rtclock_now() + TIMING_EVERY_US, on_timing_timer, nullptr);
        on_pipewire = false;
        graph_rate = int(track_rate);
        quantum = 0;
        quantum_guess = {};
        reports = {};
        underflowed = reported = false;
        if (pa_operation* o = pa_context_get_server_info(context, on_server_info, nullptr)) pa_operation_unref(o);
        if (pa_operation* o = pa_context_get_sink_info_by_index(context, pa_stream_get_device_index(stream), on_sink_info,
                                                                nullptr))
            pa_operation_unref(o);
    }
    if (!ok) error = context_error();
    return ok;
}

}  // namespace

void pulse_close()
{
    if (!loop) return;
    pa_threaded_mainloop_stop(loop);
    drop_stream();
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
    // A track loaded before goes with its stream, whose callbacks read its decoder.
    pa_threaded_mainloop_lock(loop);
    drop_stream();
    pa_threaded_mainloop_unlock(loop);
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
    playing = false;
    pa_threaded_mainloop_lock(loop);
    const bool ok = start_stream(error);
    pa_threaded_mainloop_unlock(loop);
    if (!ok) free_decoder();
    return ok;
}

double pulse_length_ms() { return length_ms; }

bool pulse_play_from(int from_ms, std::string& error)
{
    if (!decoder || !stream) {
        error = "no track loaded";
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    const bool ok = !lost && mpg123_seek(decoder, off_t(double(from_ms) * double(track_rate) / 1000.0), SEEK_SET) >= 0;
    if (ok) {
        // What is written from here on is music; the silence before it plays out first.
        music_on = true;
        music_at = written;
    }
    error = lost ? lost_reason : ok ? "" : mpg123_strerror(decoder);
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
    pa_threaded_mainloop_lock(loop);
    const bool over = ended || lost;
    const bool known = reported;
    const double music_ms = double(music_at) / 4 * 1000.0 / double(track_rate);
    const double unreported_ms = on_pipewire ? pipewire_unreported_ms(graph_rate, quantum) : 0;
    const long long now = now_ns();
    const double now_ms = double(now) / 1e6;
    // From the reports' middle origin while the server plays; with no report for a while,
    // no further than RUN_ON_MS past the last.
    double heard = heard_ms;
    if (heard_playing && reports.count) {
        heard = now_ms - mean_origin_ms(reports, now_ms);
        if (now_ms - heard_at_ms > RUN_ON_MS) heard = std::min(heard, heard_ms + RUN_ON_MS);
    }
    heard -= unreported_ms;
    pa_threaded_mainloop_unlock(loop);
    if (over) return -1;
    // Until the server plays the music's first frame, the sound has not reached the start.
    if (!known || heard <= music_ms) return start_ms;
    const double ms = filter_clock(filter, start_ms + heard - music_ms + ahead_ms, now);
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
    const pa_timing_info* t = lost ? nullptr : pa_stream_get_timing_info(stream);
    char line[320];
    std::snprintf(line, sizeof line,
                  "driver=libpulse server=%s rate=%ld graph_rate=%d quantum=%d unreported_ms=%.1f tlength=%u "
                  "latency_ms=%.1f sink_ms=%.1f underflows=%d",
                  on_pipewire ? "pipewire" : "pulseaudio", track_rate, graph_rate, quantum,
                  on_pipewire ? pipewire_unreported_ms(graph_rate, quantum) : 0.0, attr ? attr->tlength / 4 : 0,
                  known ? (negative ? -1.0 : 1.0) * double(latency) / 1000.0 : -1.0, t ? t->sink_usec / 1000.0 : -1,
                  underflows);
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
