/*
 * Hands the command line to RunKirlet and returns its exit status.
 */
#include "startup.h"

int main(int argc, char** argv) {
    return RunKirlet(argc, argv);
}
