#pragma once
// Extra commands (/listroot, /cat, /test, /fleet, /flush, /catalogue), each
// ending the run.
#include <string>

#include "history/odbc_connection.h"

#include "driver/help.h"  // ProcessHelp, called by the run sequence after Process

class TExtraFeatures {
 public:
  // Runs the first of /listroot, /cat, /test, /fleet, /flush and /catalogue
  // that is present; each ends the run.
  static void Process();
  // Lists the top level of `folder`: sub-folders first (with a trailing
  // delimiter), then the other entries. A folder that cannot be listed
  // gives the frame lines only (and what was read before the failure);
  // false then.
  static bool ListRoot(const std::string& folder);
  static void Cat();
  // Writes the fleet report named by the /fleet argument.
  static void Fleet(const std::string& argument);
  // Sends the scans of the spool to `server`: console lines say how many
  // went, an error line what stopped the flush. True when the spool is empty
  // afterwards.
  static bool FlushSpool(TOdbcConnection& server);
  // /flush: connects to the ODBC data source of the settings and flushes.
  static bool Flush();
  // /catalogue: catalogues the scans stored before the catalogue existed, in
  // the history database or, with /odbc, the ODBC data source.
  static bool Catalogue();
};
