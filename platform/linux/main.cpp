// kormilan: the program on the emulated PC, with host directories, disc
// images and optical drives as its CD-ROM drives. main takes the command
// line and runs one disc's test, a shelf of discs, a station, or a summary
// of reports.
#include "platform/linux/disc_run/disc_run.h"
#include "platform/linux/disc_run/memory_end.h"
#include "platform/linux/cli/options.h"
#include "platform/linux/shelf/shelf.h"
#include "platform/linux/shelf/station_call.h"

int main(int argc, char** argv) {
    KeepMemoryReserve();
    const Options o = ParseOptions(argc, argv);
    if (!o.eachDisc.empty()) TestEachDisc(o);
    if (o.summary) MergeSummaries(o);
    if (IsShelf(o)) TestShelf(o);
    TestOneDisc(o);
}
