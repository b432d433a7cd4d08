// vexl compiles Vexlin schemas into source code for one target language.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/version.h"
#include "driver.h"
#include "gen/target.h"
#include "cli/flags.h"
#include "schema/format.h"
#include "schema/reader.h"
#include "schema/sysfile.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace {

using vexlin::cli::OneLine;

// The length is passed explicitly and no format string is involved, so a percent sign in a path or
// message is printed as it stands.
void writeErr(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); }

// logLine is the always-on logger: a line and a line feed, nothing more.
void logLine(const std::string& line) { writeErr(OneLine(line) + "\n"); }

// std::exit does not unwind the stack: locals of the callers are not destroyed, and no catch block
// around the call is entered.
[[noreturn]] void fatal(const std::string& line) {
  logLine(line);
  std::exit(1);
}

// Returns 2 for a command line that yields only the usage text, help included. Failures after that
// point leave through fatal with status 1.
int run(int argc, char** argv) {
  if (vexlin::cli::AsksVersion(argc, argv)) {
    const std::string v = vexlin::cli::VersionLine();
    // The flush forces buffered output out now, so that a write error, such as a full disk, shows
    // in the exit status.
    return std::fwrite(v.data(), 1, v.size(), stdout) == v.size() && std::fflush(stdout) == 0 ? 0 : 1;
  }
  // A process can be started with an empty argument vector, hence the fallback name.
  const std::string cmd =
      argc > 0 && argv[0] ? vexlin::ShowPath(argv[0]) : std::string("vexl");
  vexlin::cli::Options opt;
  vexlin::cli::FlagSet flags;
  vexlin::cli::DefineOptions(&flags, &opt);
  // Descriptor 2 is the one tested because the usage text goes to standard error; redirecting
  // standard output does not affect the styling.
  const std::string usage = vexlin::cli::Usage(cmd, flags, ::isatty(2) == 1);

  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
  const vexlin::cli::ParseResult parsed = flags.Parse(args);
  if (parsed.outcome == vexlin::cli::ParseResult::kError) {
    logLine(parsed.complaint);
    writeErr(usage);
    return 2;
  }
  if (parsed.outcome == vexlin::cli::ParseResult::kHelp) {
    writeErr(usage);
    return 2;
  }
  // report is the verbose logger; without -v its lines go nowhere.
  const bool verbose = opt.verbose;
  auto report = [verbose](const std::string& line) {
    if (verbose) logLine(line);
  };

  const std::vector<std::string>& operands = parsed.args;
  if (operands.empty()) {
    writeErr(usage);
    return 2;
  }
  const vexlin::cli::Language* lang = vexlin::cli::FindLanguage(operands[0]);
  if (!lang) fatal("vexl: unsupported language " + vexlin::Quote(operands[0]));
  report("Set up for " + std::string(lang->name));
  // A target without super classes is an error only when -x was given.
  if (const std::string refusal = vexlin::cli::SuperClassRefusal(*lang);
      !opt.superClass.empty() && !refusal.empty()) {
    fatal(refusal);
  }

  std::vector<std::string> files(operands.begin() + 1, operands.end());
  if (files.empty()) files.emplace_back(".");
  try {
    files = vexlin::cli::CollectFiles(std::move(files), report);
    std::string found = "Found schema files ";
    for (size_t i = 0; i < files.size(); i++) {
      if (i) found += ", ";
      found += vexlin::ShowPath(files[i]);
    }
    report(found);

    // All files are parsed before the first is formatted, so an Error raised by parsing leaves
    // before -f has rewritten anything.
    vexlin::Packages pkgs = vexlin::ParseFiles(files);
    if (opt.format) {
      for (const std::string& f : files) {
        if (vexlin::Format(f)) logLine("vexl: formatted " + vexlin::ShowPath(f));
      }
    }
    // This comes after formatting, so with -f the files are normalized even when they define no
    // struct.
    if (pkgs.empty()) fatal("vexl: no struct definitons found");
    vexlin::cli::Stamp(pkgs, opt);
    // Every check has passed once the generator returns: only then is
    // anything written.
    vexlin::gen::WriteFiles(lang->generate(opt.basedir, pkgs));
  } catch (const vexlin::Error& e) {
    // The message is printed unchanged here, whereas exceptions that reach main get the "vexl: "
    // prefix.
    fatal(e.what());
  }
  return 0;
}

}  // namespace

// bad_alloc derives from std::exception, so its handler has to stand first to be reached.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    fatal("vexl: out of memory");
  } catch (const std::exception& e) {
    fatal(std::string("vexl: ") + e.what());
  }
}
