#pragma once
// Decoders print their own complaints on stderr before they report failure. While a file
// decodes, stderr goes to an anonymous temporary file instead, so a bad asset costs one
// line of ours, with the decoder's first words as part of its reason.
#include <string>

struct StderrCapture {
    void* sink = nullptr;  // the temporary file
    int saved = -1;        // the real stderr
};

StderrCapture capture_stderr();

// Restores stderr and gives the first line written meanwhile, without a "libpng error: "
// style prefix.
std::string release_stderr(StderrCapture& c);
