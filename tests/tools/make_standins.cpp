// Writes the tests' stand-in pictures into the folder given: make_standins DIR
#include <cstdio>
#include <string>

#include "../standin_pictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_standins DIR\n");
        return 2;
    }
    std::string error;
    if (!standin::write_pictures(argv[1], error)) {
        std::fprintf(stderr, "make_standins: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
