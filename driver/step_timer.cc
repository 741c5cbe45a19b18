/*
 * Times a step on the steady clock from construction to destruction, and logs one Info line when
 * the timer goes out of scope.
 */
#include "driver/step_timer.h"

#include <cstdio>
#include <utility>

#include "util/log.h"

TStepTimer::TStepTimer(std::string step) : FStep(std::move(step)), FStart(std::chrono::steady_clock::now()) {}

TStepTimer::~TStepTimer() {
  LogInfo(StepTimeLine(FStep, std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count()));
}

std::string StepTimeLine(const std::string& step, double seconds) {
  char figure[32];
  // Example: 1.23456 seconds of step walk gives "Step walk took 1.235 s".
  std::snprintf(figure, sizeof figure, "%.3f", seconds);
  return "Step " + step + " took " + figure + " s";
}
