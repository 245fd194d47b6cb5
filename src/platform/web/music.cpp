// The music through Web Audio. The page fetches and decodes the track before it offers
// to start (decodeAudioData), so loading here only finds the decoded buffer; playing
// starts a buffer source at the asked position, and the clock is what the output is
// sounding now.
#include <emscripten.h>

#include <string>

#include "platform/platform.h"

namespace {

EM_JS(double, js_music_length_ms, (const char* path), { return Module.page.musicLengthMs(UTF8ToString(path)); });
EM_JS(void, js_play_music, (int from_ms), { Module.page.playMusic(from_ms); });
EM_JS(int, js_music_clock_ms, (), { return Module.page.musicClockMs(); });
EM_JS(void, js_stop_music, (), { Module.page.stopMusic(); });

double length_ms = -1;
int last_ms = -1;  // the clock last read, which it never goes below while the sound plays

}  // namespace

bool open_audio(std::string&) { return true; }

bool load_music(const std::string& path, std::string& error)
{
    length_ms = js_music_length_ms(path.c_str());
    if (length_ms < 0) {
        error = "not loaded by the page";
        return false;
    }
    return true;
}

bool music_kind_by_name() { return false; }

double music_length_ms() { return length_ms; }

bool play_music_from(int from_ms, std::string& error)
{
    if (length_ms < 0) {
        error = "no track loaded";
        return false;
    }
    last_ms = -1;
    js_play_music(from_ms);
    return true;
}

// The page's clock is the output's own timestamp of what is sounding now, the frame is
// put to the canvas at once, and the page offers no offset: ahead_ms is the desktop's.
int music_clock_ms(double)
{
    const int heard = js_music_clock_ms();
    if (heard < 0) return heard;
    if (heard > last_ms) last_ms = heard;
    return last_ms;
}

void close_audio() { js_stop_music(); }

std::string sound_path_summary() { return "driver=webaudio"; }

// The page's Web Audio says nothing of a lost output.
bool sound_lost(std::string&) { return false; }
