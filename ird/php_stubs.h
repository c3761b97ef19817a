// PHP declarations of the IDL's interfaces, structs and exceptions, for IDEs
// and static analysers: one file per definition, its namespace from the IDL
// scope (::Demo::Calculator is Demo\Calculator in Demo/Calculator.php).
#pragma once

#include "ird/model.h"

#include <map>
#include <string>

namespace tessarin::ird {

// Relative path => file text, for every interface, struct and exception.
std::map<std::string, std::string> phpStubs(const Contents &contents);

// Writes phpStubs(contents) under `folder`, making the folders it needs.
// Throws std::runtime_error naming the file that could not be written.
void writePhpStubs(const Contents &contents, const std::string &folder);

} // namespace tessarin::ird
