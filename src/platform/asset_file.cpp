/*
 * Reads the start of a file into memory and recognises formats from the bytes at their fixed
 * places. read_file_start() fills a byte vector, and the other functions work on such a vector
 * alone, without touching the file again. They share no state and check the vector's size before
 * reading from it, so a file cut short gives "no match". MP3 is the one format checked by
 * computing: a frame's header gives its length, and a second matching header must stand where the
 * first frame ends.
 */
#include "platform/asset_file.h"
#include "platform/open_flags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error)
{
    bytes.clear();
    // Not blocking: a FIFO in a picture's place must not hang the show before the check.
    const int fd = open(path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st{};
    // Checked on the open descriptor, not the path, so the file tested is the file read even if
    // the path is replaced in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd);
        return false;
    }
    // The smaller of size and limit: with a limit of 1000, a 300-byte file gives 300 and a
    // 5000-byte one 1000.
    const std::size_t want = st.st_size >= 0 && std::size_t(st.st_size) < limit ? std::size_t(st.st_size) : limit;
    bytes.resize(want);
    std::size_t got = 0;
    while (got < want) {
        // One read may bring less than asked, so each goes on from `got`.
        const ssize_t n = read(fd, bytes.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The reason is taken before close(), which may change errno.
            error = std::strerror(errno);
            close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;  // shorter than it said: what was there
        got += std::size_t(n);
    }
    bytes.resize(got);
    close(fd);
    return true;
}

namespace {

bool starts_with(const std::vector<std::uint8_t>& b, std::size_t at, const char* text, std::size_t n)
{
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The caller makes sure that b holds at + 4 bytes. 00 00 04 38 gives 1080.
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The length of the MPEG audio Layer III frame whose header is at `at`, with its
// version and sample rate; 0 when no such header is there.
struct Mp3Frame {
    std::size_t length = 0;
    int version = 0, rate_index = 0;
};

Mp3Frame mp3_frame(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // A header starts with eleven set bits: all of the first byte and the top three of the second.
    if (b.size() < at + 4 || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return {};
    const int version = (b[at + 1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = (b[at + 1] >> 1) & 3;    // 1: Layer III
    const int bitrate_index = b[at + 2] >> 4, rate_index = (b[at + 2] >> 2) & 3, padding = (b[at + 2] >> 1) & 1;
    // Bitrate index 0 names no rate to compute a length from; 15 and rate index 3 would read past
    // the tables below.
    if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return {};
    static const int MPEG1_KBPS[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int MPEG2_KBPS[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int RATES[3] = {44100, 48000, 32000};
    // MPEG-2 halves the rate and 2.5 quarters it: 44100 becomes 22050 or 11025.
    const int rate = RATES[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int kbps = (version == 3 ? MPEG1_KBPS : MPEG2_KBPS)[bitrate_index];
    // Layer III: 1152 samples a frame in MPEG-1, 576 in the others.
    const int samples = version == 3 ? 1152 : 576;
    // MPEG-1 at 128 kbit/s and 44100 Hz: 144 * 128 * 1000 / 44100 = 417, or 418 padded.
    return {std::size_t(samples / 8 * kbps * 1000 / rate + padding), version, rate_index};
}

}  // namespace

std::string file_kind(const std::vector<std::uint8_t>& b)
{
    if (b.empty()) return "an empty file";
    if (starts_with(b, 0, "\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
    if (starts_with(b, 0, "\xFF\xD8\xFF", 3)) return "a JPEG picture";
    if (starts_with(b, 0, "GIF8", 4)) return "a GIF picture";
    if (starts_with(b, 0, "BM", 2) && b.size() >= 14) return "a BMP picture";
    if (starts_with(b, 0, "RIFF", 4) && starts_with(b, 8, "WEBP", 4)) return "a WebP picture";
    if (starts_with(b, 0, "RIFF", 4) && starts_with(b, 8, "WAVE", 4)) return "a WAV file";
    if (starts_with(b, 0, "OggS", 4)) return "an Ogg file";
    if (starts_with(b, 0, "fLaC", 4)) return "a FLAC file";
    if (starts_with(b, 4, "ftyp", 4)) return "an MP4 file";
    if (starts_with(b, 0, "\x1A\x45\xDF\xA3", 4)) return "a Matroska or WebM file";
    if (starts_with(b, 0, "FORM", 4)) return "an AIFF file";
    // Without a tag, the two frames must start at the very first byte.
    if (id3_tag_bytes(b) > 0 || mp3_frames_at(b, 0)) return "an MP3 file";
    return "";
}

bool png_header_size(const std::vector<std::uint8_t>& b, int& width, int& height)
{
    // The signature, the first chunk's length (13) and type, then width and height.
    if (!starts_with(b, 0, "\x89PNG\r\n\x1a\n", 8) || b.size() < 24 || big_endian(b, 8) != 13 ||
        !starts_with(b, 12, "IHDR", 4))
        return false;
    const std::uint32_t w = big_endian(b, 16), h = big_endian(b, 20);
    // The format allows up to 2^31 - 1 each way.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    // The range check above makes both casts fit an int; on false, width and height stay as they
    // were.
    width = int(w);
    height = int(h);
    return true;
}

std::size_t id3_tag_bytes(const std::vector<std::uint8_t>& b)
{
    // "ID3", version, flags, then the size in four bytes of seven bits each.
    if (!starts_with(b, 0, "ID3", 3) || b.size() < 10) return 0;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
    // 00 00 02 01 gives 2 * 128 + 1 = 257, so the tag takes 267 bytes, or 277 with a footer. The
    // result can exceed b.size().
    const std::size_t size = std::size_t(b[6]) << 21 | std::size_t(b[7]) << 14 | std::size_t(b[8]) << 7 | b[9];
    const bool footer = b[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

bool mp3_frames_at(const std::vector<std::uint8_t>& b, std::size_t at)
{
    const Mp3Frame first = mp3_frame(b, at);
    if (first.length == 0) return false;
    // Needs the whole first frame and four bytes more in b. Bitrates may differ between the two,
    // as in variable-bitrate files.
    const Mp3Frame second = mp3_frame(b, at + first.length);
    return second.length > 0 && second.version == first.version && second.rate_index == first.rate_index;
}
