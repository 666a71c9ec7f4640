// The runner's end when its memory runs out.
#include "platform/linux/disc_run/memory_end.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/linux/outputs/json_writer.h"
#include "platform/linux/outputs/output_files.h"
#include "platform/linux/reports/script_report.h"
#include "platform/linux/disc_run/signals.h"

namespace {

// Enough for the reports, which list a bounded number of findings and write
// the JSON as it is made. Never touched, so never resident.
const size_t kReserveBytes = 32u << 20;

void* Reserve = nullptr;
RunReport* Facts = nullptr;
int JsonFd = -1;
bool StdoutTaken = false;   // an output's: no text report goes there
std::atomic<bool> Ending{false};
pthread_t EndingThread;

void Say(int fd, const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    WriteAll(fd, text, n);
}

[[noreturn]] void EndOutOfMemory() {
    if (Ending.exchange(true)) {
        // Another thread ends the run: this one waits for it.
        if (!pthread_equal(EndingThread, pthread_self()))
            for (;;) pause();
        // The reserve did not do for the reports: the status alone.
        if (!StdoutTaken) Say(STDOUT_FILENO, "Result:       out of memory: the runner ran out (exit status 203)\n");
        Say(STDERR_FILENO, "kormilan: the runner ran out of memory\n");
        _exit(kExitOutOfMemory);
    }
    EndingThread = pthread_self();
    free(Reserve);
    Reserve = nullptr;
    PutTerminalBack();
    if (Facts) {
        Facts->runnerOutOfMemory = true;
        Facts->exitStatus = ExitStatusOf(*Facts);
        // A JSON report begun is written again from its start.
        if (JsonFd >= 0 && lseek(JsonFd, 0, SEEK_SET) == 0 && ftruncate(JsonFd, 0) == 0) {
            JsonWriter json(JsonFd);
            WriteReportJson(*Facts, json);
            json.Finish();
        }
        if (!StdoutTaken) {
            const std::string text = ReportText(*Facts, std::string());
            WriteAll(STDOUT_FILENO, text.data(), text.size());
        }
        std::string reason = "kormilan: ";
        for (char c : EndReason(*Facts)) reason += c == '\n' ? std::string("\nkormilan: ") : std::string(1, c);
        reason += '\n';
        WriteAll(STDERR_FILENO, reason.data(), reason.size());
    }
    _exit(kExitOutOfMemory);
}

}  // namespace

void KeepMemoryReserve() {
    Reserve = malloc(kReserveBytes);
    std::set_new_handler(EndOutOfMemory);
}

void EndOnOutOfMemoryWith(RunReport* report, int jsonFd) {
    Facts = report;
    JsonFd = jsonFd;
}

void EndOnOutOfMemoryLeavesStdout() { StdoutTaken = true; }
