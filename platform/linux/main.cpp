// kormilan: the program on the emulated PC, with host directories, disc
// images and optical drives as its CD-ROM drives. main takes the command
// line and runs one disc's test.
#include "platform/linux/disc_run.h"
#include "platform/linux/memory_end.h"
#include "platform/linux/options.h"

int main(int argc, char** argv) {
    KeepMemoryReserve();
    const Options o = ParseOptions(argc, argv);
    TestOneDisc(o);
}
