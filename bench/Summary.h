// The summary line a benchmark ends with; bench/run gathers these into its closing table and
// describes their format.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace benchsummary {

// ratio: the figure over the one it is set against; target: the highest ratio that meets the goal.
inline void PrintResult(const std::string& job, const std::string& measure,
                        const std::string& figure, const std::string& against,
                        std::optional<double> ratio, std::optional<double> target) {
  const auto number = [](std::optional<double> value, const char* prefix) {
    if (!value) return std::string("-");
    char text[32];
    std::snprintf(text, sizeof text, "%s%.2f", prefix, *value);
    return std::string(text);
  };
  std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\t%s\n", job.c_str(), measure.c_str(), figure.c_str(),
              against.c_str(), number(ratio, "").c_str(), number(target, "<= ").c_str());
  std::fflush(stdout);
}

// Times in one unit throughout, so that a row's two figures read side by side.
inline std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

}  // namespace benchsummary
