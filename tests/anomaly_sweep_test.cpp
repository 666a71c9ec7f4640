// The anomaly sweep: a level-2 run of a disc with every kind of entry, with
// each DOS call of the run made to fail in turn, once with a plain DOS error
// and once with each critical error it can meet; out of memory at every heap
// request; Ctrl-Break at every break check; Esc at every look at the
// keyboard. Every run must end with one of the program's exit codes and
// leave the PC and the disc as the invariants of run_invariants.h say.
#include <map>

#include "tests/run_invariants.h"
#include "tests/scenario_support.h"

namespace {

const char kTail[] = " /2";

void SweepPc(EmuPc& pc) {
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "sweep");
    pc.InMemory('C')->Dir("TOOLS");
    pc.currentDir['D' - 'A'] = "SUB";
    pc.SetCurrent('C', "TOOLS");
    pc.callBudget = 2000000;   // far beyond a run's needs: a run past it hangs
}

struct Clean {
    EmuCallCounts counts;
    RunStartState start;
};

const Clean& CleanRun() {
    static const Clean clean = [] {
        Clean c;
        EmuPc pc;
        SweepPc(pc);
        c.start = StartStateOf(pc, 'D');
        EXPECT_EQ(0, EmuRun(pc, kTail));
        c.counts = pc.counts;
        c.start.cleanLog = LogLines(pc);
        EXPECT_TRUE(c.start.cleanLog.empty());
        EXPECT_EQ(std::string(18, ' '), RowPart(pc, 12, 62, 79)) << "a blank Status";
        EXPECT_TRUE(CheckRunInvariants(pc, 0, c.start, FailuresOf(pc, 'D')).empty());
        return c;
    }();
    return clean;
}

// The DOS error each call gives when it fails without a critical error, and
// whether it can meet a critical error at all (a seek or a query of the
// current directory does not touch the disc).
struct CallFailures {
    uint16_t plain;
    bool critical;
};

const std::map<uint8_t, CallFailures> kCallFailures = {
    {0x36, {0, true}},     // disk free space: FFFFh is its only failure
    {0x3B, {3, true}},     // path not found
    {0x3C, {5, true}},     // access denied
    {0x3D, {2, true}},     // file not found
    {0x3E, {6, true}},     // invalid handle
    {0x3F, {21, false}},   // not ready: a bad sector on a real CD-ROM drive
    {0x40, {5, true}},
    {0x42, {6, false}},
    {0x47, {15, false}},   // invalid drive
    {0x4E, {3, true}},
    {0x4F, {21, true}},
};

// One run with the failure armed by arm; returns the invariants' complaints.
template <class Arm>
std::vector<std::string> SweepRun(Arm arm, std::string* struck) {
    EmuPc pc;
    SweepPc(pc);
    arm(pc.oneShot);
    const int code = EmuRun(pc, kTail);
    const EmuOneShot& o = pc.oneShot;
    *struck = o.struck ? std::to_string(o.function) + " " + o.path : "nothing struck";
    if (!o.struck) return {"the failure was never met"};
    return CheckRunInvariants(pc, code, CleanRun().start, FailuresOf(pc, 'D'));
}

void Expect(const std::vector<std::string>& problems, const std::string& what,
            const std::string& struck, int* failures) {
    if (problems.empty()) return;
    if (++*failures > 20) return;   // enough to see what is wrong
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    ADD_FAILURE() << what << " (" << struck << "):" << all;
}

TEST(AnomalySweep, EveryDosCallFailingInTurn) {
    const Clean& clean = CleanRun();
    ASSERT_GT(clean.counts.dosCalls, 50u);
    int failures = 0;
    uint32_t runs = 0;
    for (uint32_t call = 1; call <= clean.counts.dosCalls; ++call) {
        // Which function the call is: learnt from a run with a plain failure.
        std::string struck;
        EmuPc probe;
        SweepPc(probe);
        probe.oneShot.dosCall = call;
        probe.oneShot.code = 5;
        EmuRun(probe, kTail);
        ASSERT_TRUE(probe.oneShot.struck) << "call " << call;
        const auto known = kCallFailures.find(probe.oneShot.function);
        ASSERT_NE(kCallFailures.end(), known) << "function " << (int)probe.oneShot.function;
        const CallFailures& f = known->second;
        std::vector<std::pair<bool, uint16_t>> kinds = {{false, f.plain}};
        if (f.critical)
            for (uint16_t n = 0; n <= 12; ++n) kinds.push_back({true, n});
        for (const auto& k : kinds) {
            ++runs;
            const auto problems = SweepRun(
                [&](EmuOneShot& o) {
                    o.dosCall = call;
                    o.critical = k.first;
                    o.code = k.second;
                },
                &struck);
            Expect(problems,
                   "call " + std::to_string(call) + (k.first ? " critical " : " error ") +
                       std::to_string(k.second),
                   struck, &failures);
        }
    }
    RecordProperty("runs", (int)runs);
    EXPECT_EQ(0, failures);
}

// The other moments, each struck at its n-th occurrence in turn: a heap
// request that gets nothing, Ctrl-Break at a break check, Esc typed just
// before a look at the keyboard.
struct Moment {
    const char* name;
    uint32_t EmuCallCounts::*count;
    uint32_t EmuOneShot::*when;
    uint32_t fewest;   // what the clean run must have at least
};
PRINT_CASE_AS(Moment, name)

class AnomalySweepAt : public ::testing::TestWithParam<Moment> {};

TEST_P(AnomalySweepAt, EveryOccurrence) {
    const Moment& m = GetParam();
    const uint32_t count = CleanRun().counts.*m.count;
    ASSERT_GE(count, m.fewest);
    int failures = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        std::string struck;
        Expect(SweepRun([&](EmuOneShot& o) { o.*m.when = n; }, &struck),
               std::string(m.name) + " " + std::to_string(n), struck, &failures);
    }
    RecordProperty("runs", (int)count);
    EXPECT_EQ(0, failures);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AnomalySweepAt,
    ::testing::Values(
        Moment{"OutOfMemory", &EmuCallCounts::heapRequests, &EmuOneShot::heapRequest, 4},
        Moment{"CtrlBreak", &EmuCallCounts::breakChecks, &EmuOneShot::breakCheck, 100},
        Moment{"Esc", &EmuCallCounts::keyPolls, &EmuOneShot::keyPoll, 10}),
    [](const ::testing::TestParamInfo<Moment>& i) { return std::string(i.param.name); });

}  // namespace
