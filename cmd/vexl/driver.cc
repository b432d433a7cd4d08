/*
 * Binds the command-line options to an Options value, composes the help text, looks up the target
 * language and copies the settings onto the parsed packages. DefineOptions has to run before
 * Usage, which takes the option descriptions from the same FlagSet. The limits travel as text from
 * the flags through Options to Stamp, and no step here evaluates them. Stamp in turn has to run
 * before a generator reads the packages.
 */
#include "driver.h"

#include <algorithm>
#include <cerrno>

#include "vexlin/path.h"
#include "schema/sysfile.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin::cli {

namespace {

// These are terminal escape sequences. The reset ends bold and underline together, so text that
// should stay bold after it needs kBold again.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kUnderline = "\x1b[4m";
constexpr std::string_view kReset = "\x1b[0m";

// The second usage example and the bug tracker, both free to choose.
constexpr std::string_view kExamplePackage = "com.example.api";
constexpr std::string_view kBugTracker = "https://github.com/vexl/vexl/issues";

}  // namespace

// The flag set is given the addresses of the fields, and the caller reads the parsed values from
// *o after Parse, so *o has to live at least that long.
void DefineOptions(FlagSet* fs, Options* o) {
  fs->String(&o->basedir, "b", ".", "Use a specific destination base `directory`.");
  fs->String(&o->prefix, "p", "",
             "Adds a package `prefix`. Use slash as a separator when nesting.");
  fs->Bool(&o->format, "f", false, "Normalizes schemas on the fly.");
  fs->Bool(&o->verbose, "v", false, "Enables verbose reporting to the standard error.");
  // The default is an expression kept as a string, so the user may pass "2048" or a product such
  // as this one, and it reaches the packages in the same form.
  fs->String(&o->sizeMax, "s", "16 * 1024 * 1024",
             "Sets the default upper limit for serial byte sizes. The\n"
             "`expression` is applied to the target language under the name\n"
             "VexlinSizeMax.");
  fs->String(&o->listMax, "l", "64 * 1024",
             "Sets the default upper limit for the number of elements in a\n"
             "list. The `expression` is applied to the target language under\n"
             "the name VexlinListMax.");
  // Empty means that no super class was asked for; run tests for that before it considers a
  // refusal.
  fs->String(&o->superClass, "x", "",
             "Makes all generated classes extend a super `class`. Use slash as\n"
             "a package separator. Java only.");
}

// Without styling, B, U and R are empty strings, so one sequence of concatenations yields both the
// plain and the styled text.
std::string Usage(const std::string& cmd, const FlagSet& fs, bool styled) {
  const std::string B(styled ? kBold : ""), U(styled ? kUnderline : ""),
      R(styled ? kReset : "");
  // The options take slashes where the package name has dots, so com.example.api becomes
  // com/example/api for the -p and -x example.
  std::string slashed(kExamplePackage);
  std::replace(slashed.begin(), slashed.end(), '.', '/');

  std::string help;
  help += B + "NAME\n";
  // Bold is still on from the heading above and ends only at R, so the command name is bold as
  // well. Several sections rely on this carry-over.
  help += "\t" + cmd + R + " \u2014 compile Vexlin schemas\n";
  help += "\n";
  help += B + "SYNOPSIS\n";
  help += "\t" + cmd + R + " [ " + U + "options" + R + " ] " + U + "language" + R + " [ " + U +
          "file" + R + " " + U + "..." + R + " ]\n";
  help += "\t" + B + cmd + R + " -version\n";
  help += "\n";
  help += B + "DESCRIPTION\n";
  help += "\t" + R + "Generates source code for a " + U + "language" + R + ". The options are: " +
          B + "C" + R + ", " + B + "Go" + R + ",\n";
  help += "\t" + B + "Java" + R + " and " + B + "JavaScript" + R + ".\n";
  help += "\t" + B + "C++" + R + " is chosen with cpp or c++.\n";
  help += "\tThe " + U + "file" + R + " operands specify the input. Directories are scanned for\n";
  help += "\tfiles with the vexl extension. If " + U + "file" + R + " is absent, " + cmd +
          " includes\n";
  help += "\tthe working directory.\n";
  help += "\tA package can have multiple schema files.\n";
  help += "\n";
  // The reset closes the heading at once, because the text that follows comes from fs.Defaults()
  // and would otherwise start in bold.
  help += B + "OPTIONS\n" + R;

  // The sections after the options are gathered apart, so that the option list can be placed
  // between the two halves at the end.
  std::string tail;
  tail += "\n";
  tail += B + "EXIT STATUS" + R + "\n";
  tail += "\tThe command exits 0 on succes, 1 on compilation failure and 2\n";
  tail += "\twhen invoked without arguments.\n";
  tail += "\n";
  tail += B + "EXAMPLES" + R + "\n";
  tail += "\tCompile ./io.vexl with compact limits as C:\n";
  tail += "\n";
  tail += "\t\t" + cmd + " -b src -s 2048 -l 96 C io.vexl\n";
  tail += "\n";
  tail += "\tCompile ./api/*.vexl in package " + std::string(kExamplePackage) + " as Java:\n";
  tail += "\n";
  tail += "\t\t" + cmd + " -p " + slashed + " -x " + slashed + "/Parent Java api\n";
  tail += "\n";
  tail += B + "BUGS" + R + "\n";
  tail += "\tReport bugs at " + std::string(kBugTracker) + "\n";
  tail += "\n";
  tail += "\tText validation is not part of the marshalling and unmarshalling\n";
  tail += "\tprocess. C and Go just pass any malformed UTF-8 characters. Java\n";
  tail += "\tand JavaScript replace unmappable content with the '?' character\n";
  tail += "\t(ASCII 63).\n";
  tail += "\n";
  tail += B + "SEE ALSO\n";
  tail += "\t" + R + "protoc(1)\n";

  return help + fs.Defaults() + tail;
}

const Language* FindLanguage(std::string_view operand) { return gen::FindTarget(operand); }

// The answer depends on the target alone and not on whether -x was given, so the caller has to
// combine it with its own test of the option.
std::string SuperClassRefusal(const Language& lang) {
  if (lang.superClass) return "";
  return "vexl: super class not supported with " + std::string(lang.name);
}

// The packages are changed in place. The limits and the super class are simply overwritten, but
// Name is built from its former value, so call this once per parse: a second call with a prefix
// would join it on again.
void Stamp(Packages& pkgs, const Options& o) {
  for (Package* p : pkgs) {
    p->Name = JoinPath(o.prefix, p->Name);
    p->SizeMax = o.sizeMax;
    p->ListMax = o.listMax;
    p->SuperClass = o.superClass;
  }
}

}  // namespace vexlin::cli
