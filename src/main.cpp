/*
 * Passes the arguments after the program name to run_show and returns its result.
 */
#include "_ZORVANE.h"

int main(int argc, char** argv) { return run_show(argc - 1, argv + 1); }
