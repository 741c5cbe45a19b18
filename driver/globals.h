#pragma once
// The process-wide objects of a run, for the driver that creates and frees
// them. Each is declared in the header of its own type, so a subsystem
// includes only that header; the definitions are in globals.cc.
#include "config/command_line.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "history/classic_writer.h"
#include "history/structured_writer.h"
#include "scan/analysis.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "scan/scan_engine.h"
