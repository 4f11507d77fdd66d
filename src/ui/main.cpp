/*
 * Entry point that returns whatever run_program makes of the command line.
 */
#include "program.h"

int main(int argc, char** argv) {
    return quavern::ui::run_program(argc, argv);
}
