// Runs the Cortex-M7 pixel cost harness on the simulated core and counts the
// instructions each kernel retires per pixel. Every kernel's pixels are
// checked against the same kernel built for the host, so the counts are of
// correct code. Instructions are not cycles: the table says what the code
// executes, not how long the board's pipeline and memories take for it.
//
//   m7_pixel_cost HARNESS.bin          prints the table
//   m7_pixel_cost HARNESS.bin --check  only checks; exit status 1 on a mismatch
#include "bench/m7/pixel_kernels.h"
#include "tests/targetsim/cortex_m_core.h"
#include "tests/targetsim/memory_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kFlash = 0x00000000;
constexpr std::uint32_t kFlashSize = 256 * 1024;
constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kRamSize = 128 * 1024;
// The system control space as plain storage: the harness only enables the FPU there.
constexpr std::uint32_t kScs = 0xE000E000;
// Only retired instructions count towards this, so a harness that loops without reaching its last
// mark still ends the run.
constexpr std::uint64_t kInstructionLimit = 200'000'000;

// These four repeat the values in harness_main.cpp and must change together with them. Kernel k
// uses phases 2k and 2k + 1, so the kernel phases have to stay below 0xFFF0.
constexpr unsigned kOverheadStart = 0xFFF0;
constexpr unsigned kOverheadEnd = 0xFFF1;
constexpr unsigned kSelfCheck = 0xFFF2;
constexpr unsigned kDone = 0xFFFF;

struct Result {
    // Gross count between the two marks; the marks' own cost comes off when the table is printed.
    std::uint64_t instructions = 0;
    bool seen = false;
    bool pixelsMatch = false;
    int worstDifference = 0;
};

// Largest per-channel difference between the board's pixels and the host's.
int worstDifference(const std::uint8_t *board, const std::uint8_t *host, std::size_t bytes, bool sixteenBit)
{
    int worst = 0;
    if (!sixteenBit) {
        for (std::size_t i = 0; i < bytes; ++i)
            worst = std::max(worst, std::abs(int(board[i]) - int(host[i])));
        return worst;
    }
    // An RGB565 channel can cross the byte boundary, so each pixel is rebuilt low byte first and
    // split into its fields. 0x0800 against 0x0000 differs by 1 in the top field, where comparing
    // bytes would give 8.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const int a = board[i] | board[i + 1] << 8, b = host[i] | host[i + 1] << 8;
        for (const auto &[shift, mask] : {std::pair{11, 0x1F}, std::pair{5, 0x3F}, std::pair{0, 0x1F}})
            worst = std::max(worst, std::abs((a >> shift & mask) - (b >> shift & mask)));
    }
    return worst;
}

} // namespace

// Returns 2 for a wrong call or an unusable image, 1 when the harness faults, does not finish or
// differs from the host, and 0 when all agrees. The loop steps the core until a mark stops it, and
// draws each kernel again on the host when its end mark arrives.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: m7_pixel_cost HARNESS.bin [--check]\n");
        return 2;
    }
    const bool checkOnly = argc > 2 && std::strcmp(argv[2], "--check") == 0;
    std::ifstream file(argv[1], std::ios::binary);
    const TargetSim::Bytes image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "m7_pixel_cost: cannot read %s\n", argv[1]);
        return 2;
    }
    if (image.empty() || image.size() > kFlashSize) {
        std::fprintf(stderr, "m7_pixel_cost: %s is empty or larger than the simulated flash\n", argv[1]);
        return 2;
    }

    TargetSim::MemoryMap map;
    map.addFlash(kFlash, kFlashSize);
    map.addRam(kRam, kRamSize);
    // The start-up code sets the FPU enable bits at 0xE000ED88, and that access needs a mapped
    // region to land in.
    map.addRam(kScs, 0x1000);
    if (!map.load(kFlash, image)) {
        std::fprintf(stderr, "m7_pixel_cost: the image does not load into flash\n");
        return 2;
    }
    TargetSim::CortexMCore core(map);
    core.attachMemory();
    core.reset(kFlash);

    // The host fills its sources with the same function as the board, and must do so before the
    // first kernel runs below.
    M7Bench::prepareInputs();
    const int count = M7Bench::kernelCount();
    std::vector<Result> results(static_cast<std::size_t>(count));
    std::uint64_t retired = 0, phaseStart = 0, overhead = 0;
    bool done = false, selfChecked = false;
    std::uint32_t selfCheckMismatches = 0;
    while (!done && retired < kInstructionLimit) {
        const TargetSim::CortexMCore::StepResult step = core.step();
        if (step == TargetSim::CortexMCore::StepResult::Retired) {
            ++retired;
            continue;
        }
        if (step != TargetSim::CortexMCore::StepResult::Breakpoint) {
            std::fprintf(
                stderr,
                "m7_pixel_cost: the harness faulted (kind %d, address 0x%08X) at 0x%08X after %llu instructions\n",
                int(core.lastFault()), core.lastFaultAddress(), core.pc(), static_cast<unsigned long long>(retired));
            return 1;
        }
        std::uint32_t phase = 0, buffer = 0, bytes = 0;
        (void)core.readRegister(0, phase);
        (void)core.readRegister(1, buffer);
        (void)core.readRegister(2, bytes);
        // Steps over the two-byte bkpt; left where it is, the core would stop on the same mark
        // again. The bx lr after it is counted, and so is part of the measured overhead.
        core.setPc(core.pc() + 2);
        if (phase == kDone) {
            done = true;
        } else if (phase == kSelfCheck) {
            selfChecked = true;
            selfCheckMismatches = bytes;
        } else if (phase == kOverheadStart || (phase < kOverheadStart && phase % 2 == 0)) {
            // Phase 6 opens kernel 3 and phase 7 closes it. The overhead's start shares this
            // branch because it too only notes the count.
            phaseStart = retired;
        } else if (phase == kOverheadEnd) {
            overhead = retired - phaseStart;
        } else if (phase / 2 < unsigned(count)) {
            const M7Bench::Kernel &kernel = M7Bench::kernels()[phase / 2];
            Result &r = results[phase / 2];
            r.seen = true;
            r.instructions = retired - phaseStart;
            // Blending reads what is already in the buffer, so the host has to start from the same
            // pattern the board did. Drawing here leaves the board's instruction count alone.
            M7Bench::resetDestinations();
            kernel.run();
            const auto *host = kernel.sixteenBit ? reinterpret_cast<const std::uint8_t *>(M7Bench::destination16())
                                                 : reinterpret_cast<const std::uint8_t *>(M7Bench::destination32());
            const std::uint32_t expectedBytes = M7Bench::kPixels * (kernel.sixteenBit ? 2 : 4);
            // With 2,048 pixels the size must be 4,096 bytes for a 16-bit buffer or 8,192 for a
            // 32-bit one. Otherwise there is no pointer, and the kernel stays a mismatch with a
            // worst difference of 0.
            const std::uint8_t *board = bytes == expectedBytes ? map.storageAt(buffer, bytes) : nullptr;
            if (board) {
                r.worstDifference = worstDifference(board, host, bytes, kernel.sixteenBit);
                // Approximate kernels may be off by 2 per channel, which in RGB565 means 2 steps
                // of the 5- or 6-bit field; the rest must match exactly.
                r.pixelsMatch = r.worstDifference <= (kernel.approximate ? 2 : 0);
            }
        }
    }
    if (!done) {
        std::fprintf(stderr, "m7_pixel_cost: the harness did not finish within %llu instructions\n",
                     static_cast<unsigned long long>(kInstructionLimit));
        return 1;
    }

    // The board compares its DSP kernels with the portable formulas itself.
    bool allMatch = selfChecked && selfCheckMismatches == 0;
    if (!allMatch || !checkOnly)
        std::printf("board self-check of the DSP kernels: %s (%u cases differ)\n",
                    !selfChecked          ? "not run"
                    : selfCheckMismatches ? "FAILED"
                                          : "passed",
                    selfCheckMismatches);
    if (!checkOnly)
        std::printf("%-36s %12s %10s  %s\n", "kernel (64 x 32 pixels)", "instructions", "per pixel", "pixels");
    for (int k = 0; k < count; ++k) {
        const Result &r = results[std::size_t(k)];
        const M7Bench::Kernel &kernel = M7Bench::kernels()[k];
        // A failure does not end the loop, so one run reports all the kernels that differ.
        allMatch = allMatch && r.seen && r.pixelsMatch;
        if (checkOnly) {
            if (!r.seen || !r.pixelsMatch)
                std::printf("%s: %s (worst channel difference %d)\n", kernel.name, r.seen ? "pixels differ" : "not run",
                            r.worstDifference);
            continue;
        }
        // With 4,106 instructions between the marks and an overhead of 10, 4,096 remain, or 2.00
        // for each of 2,048 pixels. A count at or below the overhead gives 0 instead of wrapping
        // the unsigned subtraction.
        const std::uint64_t net = r.instructions > overhead ? r.instructions - overhead : 0;
        std::printf("%-36s %12llu %10.2f  %s\n", kernel.name, static_cast<unsigned long long>(net),
                    double(net) / M7Bench::kPixels, r.pixelsMatch ? "match the host" : "DIFFER from the host");
    }
    if (!checkOnly)
        std::printf("\n(instructions retired on the simulated core, %llu for the marks subtracted; not cycles)\n",
                    static_cast<unsigned long long>(overhead));
    else if (allMatch)
        std::printf("every kernel ran and drew the host's pixels; the board's kernel self-check passed\n");
    return allMatch ? 0 : 1;
}
