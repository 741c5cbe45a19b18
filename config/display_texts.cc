/*
 * Fills the global month, category and attribute label arrays from the loaded language texts. Call
 * it after the language texts are read, or every slot holds whatever LanguageText returns then.
 */
#include "config/display_texts.h"

#include "config/language_handler.h"

std::array<std::string, lt::kMonthCount> MonthNames;
std::array<std::string, lt::kCategoryNames.size()> CategoryNames;
std::array<std::string, lt::kAttributeLabels.size()> AttributeLabels;

void SetupDisplayTables() {
  // Month i takes text kMonthJanuary + i, so the month texts must have consecutive numbers: March
  // (i = 2) is kMonthJanuary + 2.
  for (size_t i = 0; i < MonthNames.size(); ++i) MonthNames[i] = LanguageText(lt::kMonthJanuary + static_cast<int>(i));
  for (size_t i = 0; i < CategoryNames.size(); ++i) CategoryNames[i] = LanguageText(lt::kCategoryNames[i]);
  for (size_t i = 0; i < AttributeLabels.size(); ++i) AttributeLabels[i] = LanguageText(lt::kAttributeLabels[i]);
}
