// Build-time generator of the action reference: from the catalogue table and the family pages
// written by hand (docs/actions/<folder>.md) it writes
//   index.md             the list of every action by family, each linked to its entry, or
//                        marked "not available yet" where no page describes it;
//   zelko.xsd            an XML Schema for script files: the elements of a step, the action
//                        names as an enumeration, the attributes of <output> and <onfail>;
//   reference_pages.cpp  the pages as text, for "zelkoc list" and "zelkoc describe".
// The list of actions comes from the catalogue only, so the reference cannot drift from the
// program; the explanations are the pages' own.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script/catalogue.h"

namespace fs = std::filesystem;

namespace {

// One hand-written family page: its file name within the docs folder, which becomes the link
// target in index.md and the page name in reference_pages.cpp, and its whole text as read. main
// sorts the pages by file, so every output lists them in file-name order whatever order the
// directory gives.
struct Page {
  std::string file;  // "files.md"
  std::string text;
};

// Reads in binary, so CR bytes reach the callers unchanged; headings() strips them itself. A file
// that cannot be opened inserts no characters and gives an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns true when the existing file already holds the same bytes or when the stream is still
// good after the text is written. The comparison reads the old file whole before deciding.
bool write(const fs::path& p, const std::string& text) {
  // An unchanged file keeps its time, so what depends on it is not rebuilt.
  if (fs::exists(p) && read(p) == text) return true;
  std::ofstream out(p, std::ios::binary);
  out << text;
  return bool(out);
}

// The anchor a Markdown renderer gives a heading: lower case, blanks to "-", other
// punctuation dropped.
std::string anchor(const std::string& heading) {
  // Example: "Set Variable (global)" becomes "set-variable-global"; "IF Then" becomes "if-then".
  // Bytes from 0x80 up fall in no branch and are dropped.
  std::string a;
  for (unsigned char c : heading) {
    if (c >= 'A' && c <= 'Z') a += char(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') a += char(c);
    else if (c == ' ') a += '-';
  }
  return a;
}

// "## Name" headings of a page.
std::vector<std::string> headings(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  bool fenced = false;
  // Only level-two headings count: "### Options" fails the "## " prefix because its third byte is
  // '#', so sub-sections of an entry never become action names.
  while (std::getline(in, line)) {
    // A trailing CR from a CRLF file is dropped, or it would end up in the heading and in its
    // anchor and lookup key.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Each line starting with ``` flips the state, so a "## " line shown inside a fenced example
    // is not taken for a heading.
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (!fenced && line.rfind("## ", 0) == 0) out.push_back(line.substr(3));
  }
  return out;
}

// Equal lengths first, then a byte-wise ASCII case-insensitive compare; main uses it to decide
// whether a heading names a catalogue action.
bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// All five predefined XML entities are replaced, so a name can sit inside the double-quoted value
// attribute of the schema's enumeration.
std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&apos;";
    else out += c;
  }
  return out;
}

// Builds the heading lookup first, then walks the catalogue in its own order. A new family section
// opens whenever the family number changes, so each family gets one table only while its actions
// are contiguous in kActions.
std::string index_md(const std::vector<Page>& pages) {
  std::map<std::string, std::string> where;  // lower-case action name -> "file#anchor"
  for (const Page& p : pages)
    for (const std::string& h : headings(p.text)) {
      std::string key = h;
      for (char& c : key) c = char(std::tolower((unsigned char)c));
      where.emplace(key, p.file + "#" + anchor(h));
    }
  std::string out =
      "# Action reference: every action by family\n\n"
      "This list is made from the program's own catalogue when the program is built; a test keeps\n"
      "this copy in step with it. Each name links to its entry in the page of its family. An\n"
      "action marked *not available yet* is known to the program, but its work is not part of it\n"
      "yet: a step of it fails with \"'Name' is not available yet\".\n\n"
      "\"Output\" says whether the action has a result to store (its `<output>` field); \"Failure\n"
      "mode\" whether the step's `<onfail>` applies to it. Fields and option words are in each\n"
      "action's entry; the script file, expansion, formulas and failure modes are in\n"
      "[../scripts.md](../scripts.md).\n";
  // -1 matches no family, so the first action always opens a section with its table header.
  int family = -1;
  int documented = 0;
  for (size_t i = 0; i < catalogue::kActionCount; ++i) {
    const catalogue::Action& a = catalogue::kActions[i];
    if (a.family != family) {
      family = a.family;
      out += "\n## " + std::string(catalogue::kFamilyNames[family]) + " (family " + std::to_string(family) +
             ")\n\n| Action | Output | Failure mode |\n|---|---|---|\n";
    }
    std::string key = a.name;
    for (char& c : key) c = char(std::tolower((unsigned char)c));
    auto it = where.find(key);
    // Example: "Click" with a "## Click" heading in mouse.md gives "[Click](mouse.md#click)"; with
    // no heading anywhere it gives "Click *(not available yet)*".
    std::string name = it == where.end() ? std::string(a.name) + " *(not available yet)*"
                                         : "[" + std::string(a.name) + "](" + it->second + ")";
    if (it != where.end()) ++documented;
    out += "| " + name + " | " + (a.has_output ? "yes" : "no") + " | " + (a.has_failure_mode ? "yes" : "no") + " |\n";
  }
  // documented counts only catalogue actions found among the headings, so headings that name no
  // action never raise it.
  out += "\n" + std::to_string(documented) + " of " + std::to_string(catalogue::kActionCount) +
         " actions are described.\n";
  return out;
}

// The enumeration lists every catalogue name in catalogue order. The step field names here match
// kStepFields in lint.cpp, with action, output and onfail given their own types. The unbounded
// xs:choice lets fields come in any order and repeat.
std::string schema() {
  std::string names;
  for (size_t i = 0; i < catalogue::kActionCount; ++i)
    names += "        <xs:enumeration value=\"" + xml_escape(catalogue::kActions[i].name) + "\"/>\n";
  std::string fields;
  for (const char* f : {"status", "indents", "text", "recording", "comment", "options", "timeout", "data",
                        "custom"})
    fields += "        <xs:element name=\"" + std::string(f) + "\" type=\"xs:string\"/>\n";
  // value1 to value8, then embedded_ID_1 to embedded_ID_8, each as plain text.
  for (int n = 1; n <= 8; ++n) fields += "        <xs:element name=\"value" + std::to_string(n) + "\" type=\"xs:string\"/>\n";
  for (int n = 1; n <= 8; ++n)
    fields += "        <xs:element name=\"embedded_ID_" + std::to_string(n) + "\" type=\"xs:string\"/>\n";
  return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
         "<!-- Zelko script files. Made from the program's catalogue when the program is built. -->\n"
         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" elementFormDefault=\"qualified\">\n"
         "  <xs:simpleType name=\"ActionName\">\n"
         "    <xs:annotation><xs:documentation>The actions the program knows.</xs:documentation></xs:annotation>\n"
         "    <xs:restriction base=\"xs:string\">\n" +
         names +
         "    </xs:restriction>\n"
         "  </xs:simpleType>\n"
         "  <xs:complexType name=\"Output\">\n"
         "    <xs:simpleContent>\n"
         "      <xs:extension base=\"xs:string\">\n"
         "        <xs:attribute name=\"value\" type=\"xs:string\"/>\n"
         "      </xs:extension>\n"
         "    </xs:simpleContent>\n"
         "  </xs:complexType>\n"
         "  <xs:complexType name=\"FailureMode\">\n"
         "    <xs:simpleContent>\n"
         "      <xs:extension base=\"xs:string\">\n"
         "        <xs:attribute name=\"value\" type=\"xs:string\"/>\n"
         "        <xs:attribute name=\"image\" type=\"xs:integer\"/>\n"
         "        <xs:attribute name=\"log\" type=\"xs:integer\"/>\n"
         "      </xs:extension>\n"
         "    </xs:simpleContent>\n"
         "  </xs:complexType>\n"
         "  <xs:complexType name=\"Step\">\n"
         "    <xs:choice maxOccurs=\"unbounded\">\n"
         "        <xs:element name=\"action\" type=\"ActionName\"/>\n" +
         fields +
         "        <xs:element name=\"output\" type=\"Output\"/>\n"
         "        <xs:element name=\"onfail\" type=\"FailureMode\"/>\n"
         "    </xs:choice>\n"
         "  </xs:complexType>\n"
         "  <xs:element name=\"Zelko\">\n"
         "    <xs:complexType>\n"
         "      <xs:sequence>\n"
         "        <xs:element name=\"step\" type=\"Step\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\n"
         "      </xs:sequence>\n"
         "    </xs:complexType>\n"
         "  </xs:element>\n"
         "</xs:schema>\n";
}

// Writes a C++ source defining reference::kPages and kPageCount. Each page becomes adjacent raw
// string literals that the compiler joins into one string, so page text needs no escaping as long
// as it never holds the closing delimiter )zelko_ref".
std::string pages_cpp(const std::vector<Page>& pages) {
  std::string out =
      "// Made by tools/refgen.cpp from docs/actions/*.md when the program is built.\n"
      "#include \"tools/zelkoc/reference.h\"\n\nnamespace reference {\n\nconst Page kPages[] = {\n";
  for (const Page& p : pages) {
    // Long literals are split in pieces the compilers take.
    out += "    {\"" + p.file + "\",\n";
    // Example: a 20000-byte page becomes three literals of 8000, 8000 and 4000 bytes.
    for (size_t at = 0; at < p.text.size(); at += 8000)
      out += "     R\"zelko_ref(" + p.text.substr(at, 8000) + ")zelko_ref\"\n";
    // An empty page still needs a text initializer, which the loop above would not emit.
    if (p.text.empty()) out += "     \"\"\n";
    out += "    },\n";
  }
  // A placeholder element keeps the array from having zero size, while kPageCount stays 0 so
  // callers see no pages.
  if (pages.empty()) out += "    {\"\", \"\"},\n";
  out += "};\nconst size_t kPageCount = " + std::to_string(pages.size()) + ";\n\n}  // namespace reference\n";
  return out;
}

}  // namespace

// Collects the family pages, checks that no action is described twice, then writes the three
// outputs. A missing docs folder gives no pages, so every action is listed as not available yet.
// Exit status is 2 for wrong usage and 1 for a duplicate or a failed write.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: refgen DOCS_ACTIONS_DIR OUTPUT_DIR\n");
    return 2;
  }
  fs::path docs = argv[1], outdir = argv[2];
  std::vector<Page> pages;
  if (fs::exists(docs))
    for (const auto& e : fs::directory_iterator(docs)) {
      std::string name = e.path().filename().string();
      // index.md and README.md are skipped because they are not family pages.
      if (e.path().extension() != ".md" || name == "index.md" || name == "README.md") continue;
      pages.push_back({name, read(e.path())});
    }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.file < b.file; });
  // An action described twice is a mistake of the pages.
  std::map<std::string, std::string> seen;
  for (const Page& p : pages)
    for (const std::string& h : headings(p.text)) {
      std::string key = h;
      for (char& c : key) c = char(std::tolower((unsigned char)c));
      bool known = false;
      // Only headings that name a catalogue action are checked, so general sections such as an
      // introduction may repeat across pages.
      for (size_t i = 0; i < catalogue::kActionCount; ++i) known |= iequal(h, catalogue::kActions[i].name);
      if (!known) continue;
      if (!seen.emplace(key, p.file).second) {
        // The message names the file seen first in sorted order, then the later one.
        std::fprintf(stderr, "refgen: '%s' is described in %s and in %s\n", h.c_str(), seen[key].c_str(),
                     p.file.c_str());
        return 1;
      }
    }
  fs::create_directories(outdir);
  // The && chain stops at the first failed write, so the remaining outputs are not written in that
  // run.
  bool ok = write(outdir / "index.md", index_md(pages)) && write(outdir / "zelko.xsd", schema()) &&
            write(outdir / "reference_pages.cpp", pages_cpp(pages));
  if (!ok) std::fprintf(stderr, "refgen: cannot write into %s\n", outdir.string().c_str());
  return ok ? 0 : 1;
}
