#pragma once
// Asset files as bytes, read with the system's reason when they cannot be, and told
// apart by their first bytes: what the show is given, before any decoder sees it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the first `limit` bytes of the regular file `path` (all of it when shorter).
// False with the system's reason: "No such file or directory", "Permission denied",
// "Is a directory", "Too many levels of symbolic links", "not a regular file".
bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error);

// What a file is, by its first bytes, to say what it is when it is not what was wanted:
// "a PNG picture", "a JPEG picture", "a WAV file", "an MP3 file", "an empty file" and
// so on; "" when the bytes match nothing known.
std::string file_kind(const std::vector<std::uint8_t>& bytes);

// A PNG's size from its header (the signature, then the IHDR chunk): false when the
// bytes do not begin as a PNG does.
bool png_header_size(const std::vector<std::uint8_t>& bytes, int& width, int& height);

// The bytes an ID3v2 tag at the start takes, its header included; 0 without one.
std::size_t id3_tag_bytes(const std::vector<std::uint8_t>& bytes);

// The longest MPEG audio Layer III frame: 320 kbit/s at 32 kHz, padded.
constexpr std::size_t MP3_FRAME_LIMIT = 1441;

// Whether two MPEG audio Layer III frames follow one another at `at`, as they do at
// the start of an MP3 after its tag.
bool mp3_frames_at(const std::vector<std::uint8_t>& bytes, std::size_t at);
