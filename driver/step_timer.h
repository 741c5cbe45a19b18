#pragma once
// How long each step of a run took (walk, analysis, database, each report),
// written to the log at Info level when the step ends: a nightly run's time
// can then be split from its log alone.
#include <chrono>
#include <string>

class TStepTimer {
 public:
  explicit TStepTimer(std::string step);
  ~TStepTimer();
  TStepTimer(const TStepTimer&) = delete;
  TStepTimer& operator=(const TStepTimer&) = delete;

 private:
  std::string FStep;
  std::chrono::steady_clock::time_point FStart;
};

// The log line of a step that took `seconds`.
std::string StepTimeLine(const std::string& step, double seconds);
