#include "driver/switches.h"

#include "driver/switch_table.h"

int ClassifyParameter(const std::string& upper_argument) {
  const TSwitchEntry* entry = FindSwitch(upper_argument);
  return entry ? entry->Code : kParamUnknown;
}
