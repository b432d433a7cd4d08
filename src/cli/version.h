#pragma once
// The version of both commands, which is the project's.
#include <string>
#include <string_view>

namespace vexlin::cli {

// VersionLine is what -version and --version print: "vexl 0.9.0" and a
// line feed.
std::string VersionLine();

// AsksVersion tells whether an argument list asks for the version: its
// first argument is -version or --version.
bool AsksVersion(int argc, char** argv);

}  // namespace vexlin::cli
