// Console reporter shared by the benchmarks that time our code next to a
// reference library: it keeps each run's time per iteration and, after the
// runs, prints ours / reference for every BM_<op>_ours that has a matching
// BM_<op>_<reference>.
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

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    // oursSuffix names the measured benchmarks: BM_<op><oursSuffix> is set
    // against BM_<op>_<reference>.
    void printRatios(const std::string &oursSuffix = "_ours") const
    {
        std::printf("\n%-28s %12s %12s %8s\n", m_heading.c_str(), oursSuffix.c_str() + 1, m_reference.c_str(), "ratio");
        for (const auto &[name, ours] : m_times) {
            const auto suffix = name.find(oursSuffix);
            if (suffix == std::string::npos)
                continue;
            std::string reference = name;
            reference.replace(suffix, oursSuffix.size(), "_" + m_reference);
            const auto it = m_times.find(reference);
            if (it == m_times.end())
                continue;
            std::string label = name;
            label.erase(suffix, oursSuffix.size());
            if (label.rfind("BM_", 0) == 0)
                label.erase(0, 3);
            std::printf("%-28s %12.1f %12.1f %7.2fx\n", label.c_str(), ours, it->second, ours / it->second);
        }
    }

private:
    std::string m_heading;
    std::string m_reference;
    std::map<std::string, double> m_times;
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
