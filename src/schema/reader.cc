/*
 * Turns schema texts, written as Go type declarations, into a model of packages, structs and
 * fields. Each text is parsed, its struct declarations are copied into the package named by its
 * package clause, and files naming the same package add to one entry. Field types stay plain names
 * until all texts are in; a closing pass then links them to built-in kinds or structs, so a field
 * may use a struct from a later file. Problems surface as a thrown Error, and the partly built
 * model goes with its Reader.
 */
#include "schema/reader.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "schema/sysfile.h"
#include "syntax/ast.h"
#include "syntax/parser.h"
#include "vexlin/error.h"
#include "vexlin/quote.h"

namespace vexlin {

namespace {

namespace ast = syntax;

// kindOf is the %T form of a node; Go prints a nil interface as "<nil>".
std::string kindOf(const ast::Node* n) { return n ? n->Kind() : "<nil>"; }

// A path without a slash comes back whole; "a/b/c.vexl" gives "c.vexl".
std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// docs turns a comment group into doc lines.
std::vector<std::string> docs(const ast::CommentGroup* g) {
  std::vector<std::string> lines;
  if (!g) return lines;
  for (const ast::Comment* c : g->List) lines.push_back(c->Text);
  return lines;
}

// mapStruct fills the fields of dst from the struct type src.
void mapStruct(Struct& dst, const ast::StructType& src, const syntax::FileSet& fset) {
  if (!src.Fields) return;
  for (size_t count = 0; count < src.Fields->List.size(); count++) {
    const ast::Field& decl = *src.Fields->List[count];
    Field& f = dst.AddField();
    if (decl.Names.empty()) {
      // An embedded field has no name, so it is refused; the number in the message is the index of
      // the declaration, counted from 0.
      throw Error("vexlin: missing name for field " + std::to_string(count));
    }
    // Further names of the declaration are dropped: one declaration is one field.
    f.Name = decl.Names.front()->Name;
    f.Pos = fset.PositionFor(decl.Names.front()->NamePos, true).String();
    f.Docs = docs(decl.Doc);
    const ast::Expr* t = decl.Type;
    // Each pass peels one array layer and the other branches break or throw, so the loop ends.
    // "[4]p.T" first sets TypeList, then yields Type "p.T".
    for (;;) {
      if (const auto* list = ast::As<ast::ArrayType>(t)) {
        // The length is of no account: a list is a list.
        f.TypeList = true;
        t = list->Elt;
      } else if (const auto* name = ast::As<ast::Ident>(t)) {
        f.Type = name->Name;
        break;
      } else if (const auto* sel = ast::As<ast::SelectorExpr>(t)) {
        // Only a plain identifier may qualify a type: "a.b" passes, while "a.b.c" has a selector
        // on its left and is refused.
        const auto* qualifier = ast::As<ast::Ident>(sel->X);
        if (!qualifier || !sel->Sel) {
          throw Error("vexlin: unknown datatype selector expression " + kindOf(sel->X) +
                      " for field " + f.String());
        }
        f.Type = qualifier->Name + "." + sel->Sel->Name;
        break;
      } else {
        throw Error("vexlin: unknown datatype declaration " + kindOf(t) + " for field " +
                    f.String());
      }
    }
  }
}

// addSpec turns one specification of a declaration into a struct of pkg.
void addSpec(Package& pkg, const ast::GenDecl& decl, const ast::Spec& spec,
             const std::string& file, const syntax::FileSet& fset) {
  const auto* ts = ast::As<ast::TypeSpec>(&spec);
  // Import, const and var declarations are also GenDecls; their specs are refused here.
  if (!ts) throw Error("vexlin: unsupported specification type " + kindOf(&spec));
  const auto* st = ast::As<ast::StructType>(ts->Type);
  if (!st) throw Error("vexlin: unsupported data type " + kindOf(ts->Type));
  Struct& s = pkg.AddStruct();
  s.Name = ts->Name ? ts->Name->Name : "";
  s.SchemaFile = baseName(file);
  if (ts->Name) s.Pos = fset.PositionFor(ts->Name->NamePos, true).String();
  // The declaration's comment comes before the spec's own, so in a grouped "type ( ... )" each
  // struct starts with the group's comment.
  s.Docs = docs(decl.Doc);
  for (std::string& line : docs(ts->Doc)) s.Docs.push_back(std::move(line));
  mapStruct(s, *st, fset);
  CheckFieldCount(s);
}

// Collects the model over several calls of Add. Finish moves the model out, so it is the last call
// on a Reader.
class Reader {
 public:
  void Add(const std::string& path, std::string_view source) {
    // The name goes into every syntax error; keep such a line one line.
    syntax::ParseResult parsed = syntax::ParseFileWithErrors(source, ShowPath(path), &fset_);
    // The parser quotes what it found as written, line breaks included.
    if (!parsed.errors.empty()) throw Error(OneLine(parsed.errors.Text()));
    const ast::File& file = *parsed.file;
    const std::string name = file.Name ? file.Name->Name : "";
    // The reference is to the map slot itself: a new name gets a null pointer there, which the
    // next line fills in for later files of that package.
    Package*& pkg = byName_[name];
    if (!pkg) pkg = &pkgs_.Add(name);
    pkg->SchemaFiles.push_back(baseName(path));
    for (std::string& line : docs(file.Doc)) pkg->Docs.push_back(std::move(line));
    for (const ast::Decl* d : file.Decls) {
      const auto* gen = ast::As<ast::GenDecl>(d);
      if (!gen) throw Error("vexlin: unsupported declaration type " + kindOf(d));
      for (const ast::Spec* spec : gen->Specs) addSpec(*pkg, *gen, *spec, path, fset_);
    }
  }

  Packages Finish() {
    Resolve(pkgs_);
    return std::move(pkgs_);
  }

 private:
  syntax::FileSet fset_;
  Packages pkgs_;
  // Non-owning index into pkgs_; it relies on earlier packages staying in place while others are
  // added.
  std::unordered_map<std::string, Package*> byName_;
};

// Built-in names win, so a struct that shares one cannot be reached by its bare name. Otherwise
// the name is tried as written, then with the package in front: in package "shop", "item" misses
// and "shop.item" is found.
void resolve(Field& f, const Package& p, const std::unordered_map<std::string, Struct*>& forms) {
  if (const std::optional<Kind> k = BuiltinKind(f.Type)) {
    f.Kind = *k;
    if (f.TypeList && !Listable(*k)) {
      throw Error("vexlin: unsupported lists type " + Quote(f.Type) + " for field " +
                  f.String());
    }
    return;
  }
  auto it = forms.find(f.Type);
  if (it == forms.end()) it = forms.find(p.Name + "." + f.Type);
  if (it == forms.end()) {
    throw Error("vexlin: unknown datatype " + Quote(f.Type) + " for field " + f.String());
  }
  f.Kind = Kind::Struct;
  f.TypeRef = it->second;
}

}  // namespace

void Resolve(Packages& pkgs) {
  std::unordered_map<std::string, Struct*> forms;
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      // emplace keeps the earlier entry on a clash, so the message can name both files.
      const auto [at, fresh] = forms.emplace(s->String(), s.get());
      if (!fresh) {
        throw Error("vexlin: duplicate struct definition " + Quote(s->String()) + " in file " +
                    ShowPath(at->second->SchemaFile) + " and " + ShowPath(s->SchemaFile));
      }
    }
  }
  // Starts only once forms is complete, since a field may refer to a struct of any package, its
  // own struct included.
  for (Package* p : pkgs) {
    for (auto& s : p->Structs) {
      for (auto& f : s->Fields) resolve(*f, *p, forms);
    }
  }
}

Packages ParseFiles(const std::vector<std::string>& files) {
  Reader r;
  // Files are read and parsed one at a time, so an error in the first is thrown before the second
  // is opened. The text is a temporary that outlives the call of Add, which takes just a view of
  // it.
  for (const std::string& path : files) r.Add(path, ReadFileText(path));
  return r.Finish();
}

Packages ParseSources(const std::vector<std::string>& names,
                      const std::vector<std::string>& sources) {
  Reader r;
  // Stops at the shorter list: three names with two sources parse two texts.
  for (size_t i = 0; i < names.size() && i < sources.size(); i++) r.Add(names[i], sources[i]);
  return r.Finish();
}

}  // namespace vexlin
