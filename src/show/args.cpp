/*
 * Walks a command line, handing each known option to the caller's callback, and turns option text
 * into checked numbers and directories. The walk ends at the first failure, its own or the
 * callback's, so options before it have already been taken. The number parsers write `out` only on
 * success, so a default held there survives a bad value.
 */
#include "show/args.h"

#include <charconv>
#include <filesystem>

bool walk_options(int argc, const char* const* argv, std::initializer_list<KnownOption> known, const TakeOption& take,
                  std::string& error)
{
    for (int i = 0; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const auto eq = name.find('=');
        // Only "--" names are split, at their first '=': "--assets=a=b" gives the value "a=b",
        // while "-h=1" stays whole and is looked up under that name.
        const bool joined = name.rfind("--", 0) == 0 && eq != std::string::npos;
        if (joined) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const KnownOption* match = nullptr;
        for (const KnownOption& s : known)
            if (name == s.name) match = &s;
        if (!match) {
            error = name.rfind("-", 0) == 0 ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'";
            return false;
        }
        if (!match->takes_value && joined) {
            error = name + " takes no value, got '" + name + "=" + value + "'";
            return false;
        }
        if (match->takes_value && !joined) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is the value whatever it looks like, even "--seed"; moving `i`
            // past it keeps it from being read as an option too.
            value = argv[++i];
        }
        if (!take(name, value, error)) return false;
    }
    return true;
}

bool parse_number(const std::string& option, const std::string& text, unsigned long long lo, unsigned long long hi,
                  unsigned long long& out, std::string& error)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    unsigned long long v = 0;
    const auto [p, ec] = std::from_chars(begin, end, v);
    // For an unsigned type from_chars accepts no sign or leading space. It stops at the first
    // character that is no digit, so "12ms" fails on `p != end`, and a number too big for the type
    // fails through `ec`.
    if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi) {
        error = option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", got '" + text + "'";
        return false;
    }
    out = v;
    return true;
}

bool parse_signed(const std::string& option, const std::string& text, int limit, int& out, std::string& error)
{
    // A sign, then the whole number: the magnitude goes through the unsigned parser.
    const bool negative = !text.empty() && text[0] == '-';
    // Just one sign is cut, so "--5" leaves "-5", which parse_number() refuses.
    const std::string magnitude = negative || (!text.empty() && text[0] == '+') ? text.substr(1) : text;
    unsigned long long n = 0;
    if (!parse_number(option, magnitude, 0, static_cast<unsigned long long>(limit), n, error)) {
        // Replaces parse_number()'s message, which would give 0 as the lower bound and quote the
        // text without its sign.
        error = option + " needs a whole number from -" + std::to_string(limit) + " to " + std::to_string(limit) +
                ", got '" + text + "'";
        return false;
    }
    out = negative ? -static_cast<int>(n) : static_cast<int>(n);
    return true;
}

bool check_directory(const std::string& option, const std::string& dir, std::string& error)
{
    if (dir.empty()) {
        error = option + " needs a non-empty path";
        return false;
    }
    std::error_code ec;
    // With `ec` passed, a failed lookup gives false instead of throwing.
    if (std::filesystem::is_directory(dir, ec)) return true;
    error = option + " " + dir + ": " + (std::filesystem::exists(dir, ec) ? "not a directory" : "no such directory");
    return false;
}
