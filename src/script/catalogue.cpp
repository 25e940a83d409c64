// Catalogue loading and lookup by action name.
//
// The catalogue is a text searched for a line break, the name and "~". A script load looks up
// every step, so each loaded text gets an index from its first fields to their lines; names
// that hold "~" or a line break could match across fields, and take the text search instead.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/str.h"
#include "base/widths.h"
#include "script/catalogue.h"
#include "script/compress.h"
#include "script/documents.h"
#include "script/resources.h"

namespace catalogue {

namespace {

// A decompressed catalogue larger than this is not a catalogue.
constexpr uint64_t kMaxText = 16u << 20;

struct FoldHash {
  size_t operator()(std::string_view s) const {
    uint64_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ uint8_t(str::lower(c))) * 1099511628211ull;
    return size_t(h ^ (h >> 32));
  }
};
struct FoldEqual {
  bool operator()(std::string_view a, std::string_view b) const { return str::iequals(a, b); }
};

// Splits off the text before the next "~" (all of it when there is none).
std::string_view next_field(std::string_view* rest) {
  size_t tilde = rest->find('~');
  std::string_view field = rest->substr(0, tilde);
  rest->remove_prefix(tilde == std::string_view::npos ? rest->size() : tilde + 1);
  return field;
}

// What a catalogue line says of its action, and its default parameters (field 7).
struct Line {
  Entry entry;
  std::string_view defaults;
};

// Reads the line that starts at `start`: at most 510 characters, up to its line break.
Line read_line(std::string_view text, size_t start) {
  std::string_view rest = text.substr(start, width::kCatalogueLine);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  Line line;
  next_field(&rest);  // the name
  line.entry.family = str::leading_number(next_field(&rest));
  line.entry.icon = str::leading_number(next_field(&rest));
  line.entry.kind = str::leading_number(next_field(&rest));
  line.entry.has_output = str::istarts_with(next_field(&rest), "@");
  line.entry.has_failure_mode = str::istarts_with(next_field(&rest), "#");
  line.defaults = rest;
  return line;
}

class Catalogue {
 public:
  explicit Catalogue(std::string text) : text_(std::move(text)) {
    for (size_t lf = text_.find('\n'); lf != std::string::npos; lf = text_.find('\n', lf + 1)) {
      size_t start = lf + 1;
      size_t end = text_.find_first_of("~\n", start);
      if (end == std::string::npos || text_[end] != '~') continue;
      std::string_view name = std::string_view(text_).substr(start, end - start);
      if (!index_.count(name)) index_.emplace(name, read_line(text_, start));
    }
  }

  // The line whose first field is the name, as the text search for a line break, the name
  // and "~" finds it.
  bool find(std::string_view name, Line* line) const {
    if (name.find_first_of("~\n") == std::string_view::npos) {
      auto it = index_.find(name);
      if (it == index_.end()) return false;
      *line = it->second;
      return true;
    }
    std::string needle(1, '\n');
    needle.append(name).push_back('~');
    size_t hit = str::ifind(text_, needle);
    if (hit == std::string::npos) return false;
    *line = read_line(text_, hit + 1);
    return true;
  }

 private:
  std::string text_;
  std::unordered_map<std::string_view, Line, FoldHash, FoldEqual> index_;
};

std::mutex g_mutex;
std::unique_ptr<Catalogue> g_catalogue;

bool is_plain(std::string_view bytes) {
  char c = bytes.empty() ? '\0' : bytes[0];
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 'A' && c <= 'Z');
}

// The catalogue text held by resource bytes: as it stands when it starts like text,
// otherwise decompressed. The text ends at its first zero byte.
std::string text_of(std::string_view bytes) {
  bytes = bytes.substr(0, width::kCatalogueBuffer - 1);
  std::string text;
  if (is_plain(bytes)) {
    text.assign(bytes);
  } else {
    compress::decompress(bytes, &text, kMaxText);
  }
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// Resource 9001 of the current document when it is a library, else of the program itself;
// without one (as in the native build and the test programs) the built-in text.
std::string resource_text() {
  const std::string& path = script::document(script::current_document()).path;
  std::string bytes;
  bool found = str::icontains(path, ".dll") && resources::read_resource(path, resources::kCatalogue, &bytes);
  if (!found) found = resources::read_resource("", resources::kCatalogue, &bytes);
  if (!found || bytes.empty()) return catalogue_text();
  return text_of(bytes);
}

const Catalogue& loaded() {
  if (!g_catalogue) g_catalogue = std::make_unique<Catalogue>(resource_text());
  return *g_catalogue;
}

// The action's default parameters, completed to a whole step element.
std::string default_step(std::string_view name, std::string_view defaults) {
  while (!defaults.empty() && defaults.front() == ' ') defaults.remove_prefix(1);
  std::string step(defaults);
  str::replace_all(step, "\\r", "\r");
  str::replace_all(step, "\\n", "\n");
  if (!str::icontains(step, "<step>")) step.insert(0, "<step>");
  if (!str::icontains(step, "<action>"))
    str::ireplace_first(step, "<step>", "<step><action>" + std::string(name) + "</action>");
  if (!str::icontains(step, "</step>")) step += "</step>";
  return step;
}

}  // namespace

bool lookup_action(std::string_view name, Entry* entry, std::string* default_text) {
  *entry = Entry{};
  if (default_text) default_text->clear();
  name = str::cut(name, width::kLookupName);
  std::lock_guard<std::mutex> lock(g_mutex);
  Line line;
  if (!loaded().find(name, &line)) return false;
  *entry = line.entry;
  if (default_text) *default_text = default_step(name, line.defaults);
  return true;
}

void load_catalogue(std::string_view resource_bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_catalogue = std::make_unique<Catalogue>(text_of(resource_bytes));
}

void unload_catalogue() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_catalogue.reset();
}

}  // namespace catalogue
