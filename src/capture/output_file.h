#pragma once
// Output files made whole or not at all: written under a name of their own beside the
// one asked for, and given that name only once complete, so that a failed run leaves no
// half-written file behind, nor loses the one it was to replace.
#include <string>

// Where to write `path` until it is complete: `path` itself for what is not a file (a
// device such as /dev/null, a pipe), otherwise a name beside it that no other run uses.
std::string partial_name(const std::string& path);

// Gives the complete file at `partial` its name `path`. Without `overwrite` a file that
// has appeared there meanwhile is kept, and `partial` left for the user, as `error`
// says. Nothing to do when `partial` is `path`.
bool place_output(const std::string& partial, const std::string& path, bool overwrite, std::string& error);
