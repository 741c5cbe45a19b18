#include "scan/creation_date.h"

#include "platform/platform.h"

namespace {
// The epoch in local time as the scan keeps times (to the minute).
TDateAndTime LocalEpoch() {
  TDateTime t;
  if (!platform::LocalTimeOf(0, t)) return {};
  return {t.Year * 10000 + t.Month * 100 + t.Day, static_cast<uint16_t>(t.Hour * 100 + t.Minute)};
}
}  // namespace

TDateAndTime ShownCreationDate(const TScanDetails& scan, const TFileObject& entry, bool& modified) {
  static const TDateAndTime epoch = LocalEpoch();
  const TDateAndTime created = scan.DateAndTime(entry, TFileTime::Created);
  modified = created.Date == 0 || (created.Date == epoch.Date && created.Time == epoch.Time);
  return modified ? scan.DateAndTime(entry, TFileTime::Modified) : created;
}
