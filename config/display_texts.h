#pragma once
// Display texts copied from the language texts at start-up: month names,
// category names (the user categories 10 to 19 then come from the stored
// preferences) and attribute labels.
#include <array>
#include <string>

#include "config/language_texts.h"

extern std::array<std::string, lt::kMonthCount> MonthNames;
extern std::array<std::string, lt::kCategoryNames.size()> CategoryNames;  // categories 0..19
extern std::array<std::string, lt::kAttributeLabels.size()> AttributeLabels;  // 0..7 label slots 1..8

void SetupDisplayTables();  // after the language texts are loaded
