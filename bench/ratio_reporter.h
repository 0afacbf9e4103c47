// Console reporter shared by the benchmarks that time our code next to a
// reference library: it keeps each run's wall and CPU time per iteration and,
// after the runs, prints ours / reference for every BM_<op>_ours that has a
// matching BM_<op>_<reference>. On a loaded machine the CPU-time ratio is the
// one to read: wall time also counts the time other processes held the core.
// A benchmark that sets the counter "maxdiff" (the largest channel difference
// between its pixels and the reference's) has it printed beside its ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace OruBench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // heading labels the operation column; reference is the suffix the
    // reference benchmarks carry and the title of their column.
    RatioReporter(std::string heading, std::string reference)
        : m_heading(std::move(heading)), m_reference(std::move(reference))
    {
    }

    // With --benchmark_repetitions the median of the repetitions is used.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = r.run_name.str();
            const auto diff = r.counters.find(maxDiffCounter);
            Times times{r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(),
                        diff == r.counters.end() ? -1.0 : diff->second.value, median};
            auto it = m_times.find(name);
            if (it == m_times.end())
                m_times.emplace(name, times);
            else if (!it->second.median)
                it->second = times;
        }
    }

    // The counter a pixel benchmark sets to its largest channel difference.
    static constexpr const char *maxDiffCounter = "maxdiff";

    // oursSuffix names the measured benchmarks: BM_<op><oursSuffix> is set
    // against BM_<op>_<reference>.
    void printRatios(const std::string &oursSuffix = "_ours") const
    {
        std::printf("\n%-36s %10s %10s %8s %8s %8s\n", m_heading.c_str(), oursSuffix.c_str() + 1, m_reference.c_str(),
                    "wall", "cpu", "maxdiff");
        for (const auto &[name, ours] : m_times) {
            const auto suffix = name.find(oursSuffix);
            if (suffix == std::string::npos)
                continue;
            std::string referenceName = name;
            referenceName.replace(suffix, oursSuffix.size(), "_" + m_reference);
            const auto it = m_times.find(referenceName);
            if (it == m_times.end())
                continue;
            std::string label = name;
            label.erase(suffix, oursSuffix.size());
            if (label.rfind("BM_", 0) == 0)
                label.erase(0, 3);
            const Times &reference = it->second;
            std::printf("%-36s %10.1f %10.1f %7.2fx %7.2fx", label.c_str(), ours.wall, reference.wall,
                        ours.wall / reference.wall, ours.cpu / reference.cpu);
            if (ours.maxDiff >= 0)
                std::printf(" %8.0f", ours.maxDiff);
            std::printf("\n");
        }
    }

private:
    struct Times {
        double wall;
        double cpu;
        double maxDiff; // negative when the benchmark does not report it
        bool median;    // the median of repetitions, kept over single runs
    };

    std::string m_heading;
    std::string m_reference;
    std::map<std::string, Times> m_times;
};

// The body of a benchmark program's main(): runs the benchmarks the command
// line selects and prints the ratio table after them.
inline int runWithRatios(int argc, char **argv, const char *heading, const char *reference)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(heading, reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace OruBench
