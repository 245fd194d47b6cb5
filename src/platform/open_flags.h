// open(2) flags the same on every platform: the Windows C library lacks the first two, and
// needs the third, or it reads and writes files as text.
#pragma once

#include <fcntl.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif
