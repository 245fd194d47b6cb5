#!/usr/bin/env bash
# The sound test through PipeWire's PulseAudio server on a 48 kHz graph, Debian's default.
SOUND_SERVER=pipewire SOUND_RATE=48000 exec bash "$(dirname "$0")/sound_sync.sh" "$@"
