#pragma once
// The part of the usage document that explains one switch, for
// "tarvelo --help SWITCH".
#include <string>
#include <vector>

// The lines of `document` about the switch `name` ("/top"): its entry in a
// list of switches (the line that names it, indented by four blanks, with
// the lines indented further below it), then the section whose text begins
// with the switch ("/top lists the folders ..."), heading and all. Empty
// when the document names the switch in neither way.
std::vector<std::string> UsageSection(const std::string& document, const std::string& name);
