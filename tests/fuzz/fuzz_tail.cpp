// Fuzz target: the DOS command tail. The input, up to 127 bytes of anything,
// is the tail of a run on the typical disc
// (tests/fixtures/manifests/typical.disc), once with the disc in CD-ROM drive
// D: and once with it on hard disk D: and no CD-ROM extension at all.
// Nothing fails on the disc, so every run must hold the run invariants with
// nothing failed: whatever the tail, the run ends with one of the program's
// codes, gives back what it took, puts the start drive and directories back
// and writes only the log.
#include <stdio.h>
#include <stdlib.h>

#include "tests/disc_manifest.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const MemoryDisc& TypicalDisc() {
    static MemoryDisc* disc = [] {
        MemoryDisc* d = new MemoryDisc;
        std::string error;
        const char* path = KORMILAN_SOURCE_DIR "/tests/fixtures/manifests/typical.disc";
        if (!LoadDiscManifestFile(*d, path, &error)) {
            fprintf(stderr, "typical disc: %s\n", error.c_str());
            abort();
        }
        return d;
    }();
    return *disc;
}

void Run(const std::string& tail, bool cdrom) {
    EmuPc pc;
    FuzzStartPc(pc, 2000000);
    pc.Drive('D', cdrom ? EmuDriveKind::Cdrom : EmuDriveKind::Fixed) = TypicalDisc();
    pc.cdromExtension = cdrom;
    pc.SetCurrent('D', "DATA");
    pc.SetCurrent('C', "TOOLS");
    const RunStartState start = StartStateOf(pc, 'D');
    const int code = EmuRun(pc, tail);
    // The tail may name any drive: a run on one that is not there fails
    // at each of its calls there, and may say so in the log.
    RunFailures failures = FailuresOf(pc, 'D');
    failures.failedEntry = [&pc](const std::string& path) {
        return path.size() >= 2 && path[1] == ':' && !pc.Disc(path[0]);
    };
    CheckRunOrAbort(pc, code, start, failures,
                    std::string("tail \"") + Printable(tail) + "\"" +
                        (cdrom ? " with CD-ROM drive D:" : " without a CD-ROM drive"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 127) return -1;   // DOS gives no more: not worth keeping
    const std::string tail((const char*)data, size);
    Run(tail, true);
    Run(tail, false);
    return 0;
}
