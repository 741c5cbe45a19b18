#pragma once
// The fleet page's style and script, made at build time from fleet.css and
// fleet.js beside this file, and the digests its Content-Security-Policy
// names ("sha256-...").
extern const char kFleetStyle[];
extern const char kFleetScript[];
extern const char kFleetStyleHash[];
extern const char kFleetScriptHash[];
