#include "_ZORVANE.h"

int main() { return run_show(); }
