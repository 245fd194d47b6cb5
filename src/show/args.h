#pragma once
// The one command-line walker, shared by the show, the capture and the Node frame tool:
// options as "--opt value" or "--opt=value", flags without a value, and the same words
// for the same mistakes in every program.
#include <functional>
#include <initializer_list>
#include <string>

struct KnownOption {
    const char* name;  // "--seed", or a short alias such as "-h"
    bool takes_value;
};

// Called for each option in order, with its name and value ("" for a flag); returns
// false with `error` set to stop the walk.
using TakeOption = std::function<bool(const std::string& name, const std::string& value, std::string& error)>;

// Walks the arguments after the program name. Anything not in `known` stops it with one
// line: "unknown option '-x'" for what starts with '-', "unexpected argument 'x'" for
// the rest; "--x needs a value" when the value is missing, "--x takes no value, got
// '--x=1'" for a flag given one. "--opt=value" is read only for names that start "--".
bool walk_options(int argc, const char* const* argv, std::initializer_list<KnownOption> known, const TakeOption& take,
                  std::string& error);

// A whole number from lo to hi, the whole of `text`; otherwise false with an error that
// names the option and what it got.
bool parse_number(const std::string& option, const std::string& text, unsigned long long lo, unsigned long long hi,
                  unsigned long long& out, std::string& error);

// The same for a signed number from -limit to limit: an optional sign, then the number.
bool parse_signed(const std::string& option, const std::string& text, int limit, int& out, std::string& error);

// A directory given with `option` (--assets): "--assets DIR: no such directory" or
// "... not a directory" when it is not one; "--assets needs a non-empty path" for "".
bool check_directory(const std::string& option, const std::string& dir, std::string& error);
