/*
 * Names any exception's type for the error guard, and builds error lines that name the failing
 * file once.
 */
#include "util/errors.h"

#include <new>

const char* ErrorTypeName(const std::exception& e) {
  if (auto* t = dynamic_cast<const TarveloError*>(&e)) return t->TypeName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "ERangeError";
  return "Exception";
}

std::string FileErrorText(const std::string& doing, const std::string& file, const std::exception& e) {
  const std::string message = e.what();
  // A message that already quotes the file is returned whole, so the name never appears twice.
  if (message.find("\"" + file + "\"") != std::string::npos) return message;
  return doing + " \"" + file + "\": " + message;
}
