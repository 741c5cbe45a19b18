#pragma once
// Extra commands (/listroot, /cat, /prune, /test, /fleet, /flush,
// /catalogue), each ending the run.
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
  // went, or that another run is sending them, an error line what stopped
  // the flush. False when the flush failed.
  static bool FlushSpool(TServerConnection& server);
  // /flush: connects to the ODBC data source of the settings and flushes;
  // with nothing spooled there is nothing to send and no connection.
  static bool Flush();
  // A spool that cannot be read as a database is set aside under a name
  // of its own, with an error naming both (exit status 1), so that this run
  // and later ones keep spooling and sending. False when it was set aside
  // or could not be.
  static bool SetAsideDamagedSpool();
  // /catalogue: catalogues the scans stored before the catalogue existed, in
  // the history database or, with /odbc, the ODBC data source.
  static bool Catalogue();
};
