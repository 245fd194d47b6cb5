/*
 * Points descriptor 2 at a temporary file between capture_stderr() and release_stderr(), then
 * hands back the start of what was written there.
 */
#include "platform/sdl/stderr_capture.h"

#include <unistd.h>

#include <cstdio>

StderrCapture capture_stderr()
{
    StderrCapture c;
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    if (!sink) return c;
    c.sink = sink;
    c.saved = dup(2);
    if (c.saved >= 0) dup2(fileno(sink), 2);
    return c;
}

std::string release_stderr(StderrCapture& c)
{
    std::string said;
    auto* sink = static_cast<std::FILE*>(c.sink);
    if (!sink) return said;
    // Flushed while descriptor 2 still leads to the temporary file, or buffered text would come
    // out on the real stderr.
    std::fflush(stderr);
    if (c.saved >= 0) {
        dup2(c.saved, 2);
        close(c.saved);
    }
    char text[256] = {};
    std::rewind(sink);
    said.assign(text, std::fread(text, 1, sizeof text - 1, sink));
    std::fclose(sink);
    // Emptied, so a second release finds no sink and returns an empty string.
    c = {};
    if (const auto nl = said.find('\n'); nl != std::string::npos) said.erase(nl);
    for (const char* prefix : {"libpng error: ", "Note: "})
        if (said.rfind(prefix, 0) == 0) said.erase(0, std::string(prefix).size());
    return said;
}
