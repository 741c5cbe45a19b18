#pragma once
// Classifying arguments by their prefix, for the report step and /test.
// The switch test itself lives with the command line in config/.
#include <string>

#include "config/command_line.h"

// Type code of an upper-cased argument by its prefix; 0 when not recognised.
int ClassifyParameter(const std::string& upper_argument);

enum ParamCode {
  kParamUnknown = 0,
  kParamCSV = 16,
  kParamText = 17,
  kParamHTML = 18,
  kParamXML = 19,
  kParamXFL = 20,
  kParamSummary = 21,
  kParamOpen = 255,
};
