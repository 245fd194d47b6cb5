/*
 * Passes the command line to capture_main and exits with the status it returns.
 */
#include "capture/capture.h"

int main(int argc, char** argv) { return capture_main(argc, argv); }
