#pragma once
// The fixed parts of the treemap page, made at build time from page.htm,
// treemap.css and treemap.js beside this file: the page up to its data
// block, and from the end of the data block on.
extern const char kTreemapPageHead[];
extern const char kTreemapPageTail[];
