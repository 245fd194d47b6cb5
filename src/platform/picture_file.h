#pragma once
// Pictures from PNG files: the platform's decoder (decode_png, platform.h) feeding the
// shared pixel code.
#include <string>

#include "pixels/picture.h"

// Loads a PNG and converts it to the frame's format. Returns false and sets `error`
// to the decoder's reason when the file is missing or cannot be decoded.
bool load_picture(const std::string& path, bool alpha, Picture& out, std::string& error);
