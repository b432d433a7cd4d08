/*
 * Holds the wording of the command's usage page, its flag descriptions and its complaints as
 * compile-time string views over literals, so they can be used at any time without allocation or
 * lifetime concerns. The usage page is assembled from a head, the flag listings of the three
 * commands and a tail. The head passes through a substitution of the program name, and the flag
 * texts reach the page through the flag definitions.
 */
#pragma once
// The fixed texts of the vexlin command, in the order it prints them.
#include <string_view>

namespace vexlin::tool::texts {

// The usage text; {cmd} stands for the program name.
inline constexpr std::string_view kUsage = R"(NAME
	{cmd} — Vexlin records as JSON and back, and schema compatibility

SYNOPSIS
	{cmd} decode [ -s size ] [ -l count ] [ -d levels ] [ -x ] [ -pretty ] pkg.struct [ file ... ]
	{cmd} encode [ -s size ] [ -l count ] [ -d levels ] [ -x ] pkg.struct [ file ... ]
	{cmd} compat [ -strict ] [ -json ] -old file ... -new file ...
	{cmd} -version

DESCRIPTION
	decode reads Vexlin records of pkg.struct from the standard input, one
	after another, and writes each as one line of JSON. encode reads JSON
	Lines and writes one record per line. The file operands are the schema
	files; directories are scanned for files with the vexl extension, and
	the working directory is read when there is none.
	compat compares two sets of schemas and prints what each change does
	to the records already written; -old also takes REV:PATH, the
	schema file or directory PATH of a git revision.

OPTIONS
)";

// The literal opens with a line break, which leaves a blank line after the last flag listing. This
// part is appended as it stands, so a {cmd} slot placed here would be printed literally.
inline constexpr std::string_view kUsageTail = R"(
EXIT STATUS
	0 on success; 1 on malformed input, on a failure to read or write and
	when compat finds a change that breaks reading old records (with
	-strict also one that old readers cannot take); 2 on a usage error.

SEE ALSO
	vexl(1), protoc(1)
)";

// The backquoted word is the one the synopsis shows after -s; the other flag texts follow the same
// pattern. When encoding, a size equal to the limit still passes, and a record's size includes its
// closing byte.
inline constexpr std::string_view kUsageSize =
    "Sets the upper limit for record, text and binary `size`s in bytes.";
inline constexpr std::string_view kUsageList =
    "Sets the upper limit for the element `count` of lists.";
// When encoding, the outermost record is level 0 and a level equal to the limit passes, so a limit
// of 2 admits three records inside one another.
inline constexpr std::string_view kUsageDepth =
    "Sets the upper limit for the nesting `levels` of records.";
inline constexpr std::string_view kUsageHexDecode =
    "Reads the records as hexadecimal text; white space is skipped.";
inline constexpr std::string_view kUsageHexEncode =
    "Writes each record as a line of hexadecimal text.";
inline constexpr std::string_view kUsagePretty = "Writes indented JSON, one value after another.";
inline constexpr std::string_view kUsageOld =
    "Adds a schema `file` or directory of the old version, or REV:PATH of a git revision.";
inline constexpr std::string_view kUsageNew =
    "Adds a schema `file` or directory of the new version.";
inline constexpr std::string_view kUsageJson =
    "Writes each change as a JSON object on a line of its own.";
inline constexpr std::string_view kUsageStrict =
    "Also fails on changes that old readers cannot take.";

// Ends in a space because the quoted command is appended directly.
inline constexpr std::string_view kUnknownCommand = "vexlin: unknown command ";
inline constexpr std::string_view kNoStruct = "vexlin: missing the pkg.struct operand";
// Printed when either of the two lists is empty, not only when both are.
inline constexpr std::string_view kNoOld = "vexlin: compat needs -old and -new";
inline constexpr std::string_view kCompatOperands =
    "vexlin: compat takes no operands, only -old and -new";

}  // namespace vexlin::tool::texts
