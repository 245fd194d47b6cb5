#include "capture/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

std::string partial_name(const std::string& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return path;
    return path + ".incomplete-" + std::to_string(getpid());
}

bool place_output(const std::string& partial, const std::string& path, bool overwrite, std::string& error)
{
    if (partial == path) return true;
    // A link fails where the name is taken; a rename would replace what is there.
    int err = 0;
    if (overwrite) {
        if (rename(partial.c_str(), path.c_str()) == 0) return true;
        err = errno;
    } else if (link(partial.c_str(), path.c_str()) == 0) {
        unlink(partial.c_str());
        return true;
    } else {
        err = errno;
        std::error_code ec;
        // A file system without links: the name checked free, then a rename.
        if (err != EEXIST && !fs::exists(path, ec)) {
            if (rename(partial.c_str(), path.c_str()) == 0) return true;
            err = errno;
        }
    }
    error = "cannot name " + path + ": " + std::strerror(err) + "; what was made is left as " + partial;
    return false;
}
