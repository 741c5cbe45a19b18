#pragma once
// An error that ended the run before its end: its line on standard output as
// always ("<type>: <message>"), and on standard error. Memory running out is
// said in plain words, with how many entries the walk had read, since the
// library's own text ("std::bad_alloc", or "Resource temporarily
// unavailable" for a thread that could not be started) tells a user nothing.
#include <cstdint>
#include <exception>
#include <string>

// True for the errors that mean that memory (or room for a thread) ran out.
bool IsOutOfMemory(const std::exception& error);
// The standard-error text of such an error.
std::string OutOfMemoryMessage(const std::exception& error, int64_t entries_read);

// Reports the error as above; the run's status becomes 1. `entries_read`
// is how far the walk had come.
void ReportRunEnded(const std::exception& error, int64_t entries_read);
