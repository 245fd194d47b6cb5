#pragma once
// The program's icon (assets/icons/zorvane.png, 256x256), compiled in by the build so the
// window has it wherever the program was started from.
#include <cstddef>

extern const unsigned char WINDOW_ICON_PNG[];
extern const std::size_t WINDOW_ICON_PNG_SIZE;
