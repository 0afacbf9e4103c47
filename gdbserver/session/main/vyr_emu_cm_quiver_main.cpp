/*
 * Hands the process arguments to stub_main and returns its result.
 */
#include "gdbserver/session/main/stub_main.h"

int main(int argc, char **argv)
{
    return gdbstub::stub_main(argc, argv);
}
