/*
 * Keeps an XBEL list of recently used files as its own text and changes it by small edits to that
 * text, so that what an edit does not touch stays byte for byte as other programs wrote it. A
 * strict scanner turns the text into a flat vector of elements that know their byte offsets, and
 * the bookmarks are then picked out of those elements. A change is worked out as replacements of
 * byte ranges, which are applied together, after which the whole text is read again. Element
 * indexes and offsets therefore hold only until the next apply. The functions at the end convert
 * time stamps and file URIs to and from the forms the list uses.
 */
#include "platform/foundation/bookmark_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/foundation/text.h"

namespace trellwick {
namespace {

// The owner that marks the metadata read and written here; metadata of another owner is passed
// over and left as it stands.
constexpr std::string_view kFreedesktopOwner = "http://freedesktop.org";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A colon counts as part of a name, so that "bookmark:application" is scanned as one name and
// split later. Bytes above 0x7F count too, which lets names outside ASCII through.
bool isNameChar(char c) {
  return !isBlank(c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '&' && c != '"' && c != '\'' &&
         c != '?' && c != '!';
}

// Appends `c` in UTF-8, in one to four bytes. U+20AC takes the third branch and gives E2 82 AC.
// The caller must have ruled out surrogates and values above 0x10FFFF, as decodeReferences does.
void appendCodePoint(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Character data or an attribute's value with its references decoded; nothing for a reference XML
// does not define (the list declares no entities of its own).
std::optional<std::string> decodeReferences(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t end = raw.find(';', i);
    // An ampersand that no semicolon follows is not well-formed, and the nothing returned here
    // makes read refuse the whole list.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(i + 1, end - i - 1);
    if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "amp")
      out += '&';
    else if (name == "quot")
      out += '"';
    else if (name == "apos")
      out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      // At most eight digits keep `value` from wrapping around: eight hexadecimal digits reach
      // 0xFFFFFFFF at the most, which 32 bits just hold.
      if (digits.empty() || digits.size() > 8) return std::nullopt;
      std::uint32_t value = 0;
      for (char c : digits) {
        int digit = c >= '0' && c <= '9'          ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      // Zero, the surrogates and numbers past the end of Unicode name no character that XML
      // allows, and would put bytes into the result that are not valid text.
      if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
      appendCodePoint(value, out);
    } else {
      return std::nullopt;
    }
    // Leaves `i` on the semicolon, which the loop's own increment then steps over.
    i = end;
  }
  return out;
}

// Makes `value` fit to stand in an attribute. Line ends and tabs become character references
// because an XML reader turns the bare characters into spaces inside an attribute's value;
// decodeReferences gives them back unchanged.
std::string escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string_view localName(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The empty result for a name without a colon is what namespaceOf takes as a request for the
// default namespace.
std::string_view prefixOfName(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

// A name with `prefix` ("bookmark:application"), or the bare name for no prefix.
std::string qualified(const std::string& prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

// `xml`'s lines after the first indented by `indent` more.
std::string indented(const std::string& xml, const std::string& indent) {
  std::string out;
  for (char c : xml) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// The scanner: a strict reading of the XML the list is made of. Everything it does not take as
// well-formed makes the whole list unreadable.
class Scanner {
 public:
  // The scanner holds a view, so the text must outlive it and stay unchanged while it runs; its
  // position then serves as an offset into that same text.
  explicit Scanner(std::string_view text) : text_(text) {}

  // At the end of the text substr gives an empty view, so the answer there is false for any
  // non-empty `s`, and callers need not ask done() first.
  bool at(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
  bool done() const { return pos_ >= text_.size(); }
  void skipBlanks() {
    while (!done() && isBlank(text_[pos_])) ++pos_;
  }
  // Past the next `end`; false when there is none.
  bool skipPast(std::string_view end) {
    const std::size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) return false;
    pos_ = found + end.size();
    return true;
  }
  // Empty where no name character stands; the callers that need a name check for that.
  std::string_view name() {
    const std::size_t from = pos_;
    while (!done() && isNameChar(text_[pos_])) ++pos_;
    return text_.substr(from, pos_ - from);
  }
  // A comment, processing instruction or document type declaration, where one stands; false with
  // `bad` set when one is not closed.
  bool skipMarkup(bool& bad) {
    if (at("<!--")) {
      bad = !skipPast("-->");
      return true;
    }
    if (at("<?")) {
      bad = !skipPast("?>");
      return true;
    }
    if (at("<!DOCTYPE")) {
      // No internal subset: the list declares no entities, and one that did would be read otherwise
      // by the programs that share it.
      const std::size_t close = text_.find('>', pos_);
      // The bracket counts only when it comes before the closing one of the declaration: a "["
      // further on, in a title for instance, has nothing to do with it.
      const std::size_t subset = text_.find('[', pos_);
      bad = close == std::string_view::npos || (subset != std::string_view::npos && subset < close);
      if (!bad) pos_ = close + 1;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day is the last day of its year: January and
  // February belong to the year before. For 1970-01-01 this gives year 1969, era 4, year of era
  // 369, day of year 306 and 719468 days in all, from which the last line takes 719468 to reach 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The month number runs from 0 for March to 11 for February. The -3 wraps around when it is made
  // unsigned and the addition wraps it back, so March gives 3 - 3 = 0. For April (153 * 1 + 2) / 5
  // is 31, the length of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// Compares the name as written, prefix included. The pointer leads into the element and must not
// be kept past the next read.
const std::string* BookmarkFile::Element::attribute(std::string_view attributeName) const {
  for (const Attribute& a : attributes)
    if (a.name == attributeName) return &a.value;
  return nullptr;
}

std::optional<BookmarkFile> BookmarkFile::parse(std::string text) {
  BookmarkFile file;
  file.text_ = std::move(text);
  if (!file.read()) return std::nullopt;
  return file;
}

// The root binds both namespaces, so that entries added to a fresh list find their prefixes there
// and carry no declarations of their own. Its end tag stands on its own line, which insertChild
// uses to lay out the entries.
BookmarkFile BookmarkFile::empty() {
  BookmarkFile file;
  file.text_ =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xbel version=\"1.0\"\n"
      "      xmlns:bookmark=\"" +
      std::string(kBookmarkNamespace) +
      "\"\n"
      "      xmlns:mime=\"" +
      std::string(kMimeNamespace) +
      "\"\n"
      ">\n"
      "</xbel>\n";
  file.read();
  return file;
}

// Rebuilds the elements and bookmarks from the text. Elements are stored in the order of their
// start tags, so the root is element 0 and a parent comes before its children. On false the
// vectors may be partly filled, and parse then discards the object.
bool BookmarkFile::read() {
  elements_.clear();
  bookmarkElements_.clear();
  bookmarks_.clear();
  if (!utf8DecodedLength(text_)) return false;
  Scanner s(text_);
  // A byte order mark is stepped over and not cut off, so offsets still count from the start of
  // the stored text.
  if (s.at("\xEF\xBB\xBF")) s.pos_ += 3;
  bool bad = false;
  // Before the root: blank space, the declaration, comments, a document type.
  for (;;) {
    s.skipBlanks();
    if (!s.skipMarkup(bad)) break;
    if (bad) return false;
  }
  if (!s.at("<")) return false;
  // The elements whose end tag is still to come, the innermost last. They are held as indexes
  // because the vector of elements moves its contents as it grows.
  std::vector<std::size_t> open;
  bool rootClosed = false;
  while (!s.done()) {
    // After the root's end only blanks, comments and processing instructions may follow; a second
    // root or stray text makes the list unreadable.
    if (rootClosed) {
      s.skipBlanks();
      if (s.done()) break;
      if (s.at("<!DOCTYPE") || !s.skipMarkup(bad) || bad) return false;
      continue;
    }
    if (s.at("<!DOCTYPE")) return false;
    if (s.skipMarkup(bad)) {
      if (bad || open.empty()) return false;
      continue;
    }
    if (s.at("<![CDATA[")) {
      if (open.empty()) return false;
      // Nine is the length of the opening mark, and the three taken off below are the closing one.
      // Nothing inside is decoded: "&amp;" in such a section stays five characters.
      const std::size_t from = s.pos_ + 9;
      if (!s.skipPast("]]>")) return false;
      elements_[open.back()].text.append(text_, from, s.pos_ - 3 - from);
      continue;
    }
    if (s.at("</")) {
      if (open.empty()) return false;
      Element& element = elements_[open.back()];
      // The place before which insertChild puts a new child.
      element.endTagFrom = s.pos_;
      s.pos_ += 2;
      // The names must match as written, prefix included, even where two prefixes are bound to one
      // namespace.
      if (s.name() != element.name) return false;
      s.skipBlanks();
      if (!s.at(">")) return false;
      element.to = ++s.pos_;
      open.pop_back();
      rootClosed = open.empty();
      continue;
    }
    if (s.at("<")) {
      Element element;
      element.from = s.pos_++;
      element.name = std::string(s.name());
      if (element.name.empty() || element.name.front() == ':' || element.name.back() == ':') return false;
      for (;;) {
        const std::size_t before = s.pos_;
        s.skipBlanks();
        if (s.at("/>") || s.at(">")) break;
        // With no blank skipped since the last attribute, as in a="1"b="2", the tag is not
        // well-formed.
        if (s.pos_ == before) return false;  // attributes stand apart
        Attribute attribute;
        attribute.name = std::string(s.name());
        if (attribute.name.empty()) return false;
        s.skipBlanks();
        if (!s.at("=")) return false;
        ++s.pos_;
        s.skipBlanks();
        if (!s.at("\"") && !s.at("'")) return false;
        const char quote = text_[s.pos_++];
        const std::size_t end = text_.find(quote, s.pos_);
        if (end == std::string::npos) return false;
        const std::string_view raw = std::string_view(text_).substr(s.pos_, end - s.pos_);
        // XML forbids a bare "<" in a value; taking it would also hide a missing closing quote.
        if (raw.find('<') != std::string_view::npos) return false;
        std::optional<std::string> value = decodeReferences(raw);
        if (!value) return false;
        for (const Attribute& other : element.attributes)
          if (other.name == attribute.name) return false;
        attribute.value = std::move(*value);
        // The range covers the raw text between the quotes, references still encoded, since it is
        // this text that setAttribute replaces. The decoded value can be shorter.
        attribute.valueFrom = s.pos_;
        attribute.valueTo = end;
        s.pos_ = end + 1;
        element.attributes.push_back(std::move(attribute));
      }
      const std::size_t index = elements_.size();
      // The root is its own parent, which is the sign at which namespaceOf and prefixOf stop
      // climbing.
      element.parent = open.empty() ? index : open.back();
      if (s.at("/>")) {
        // For an element such as <info/> the end tag offset points at the "/>", so that the range
        // from there to `to` is just what insertChild replaces when the element gets its first
        // child.
        element.empty = true;
        element.endTagFrom = s.pos_;
        s.pos_ += 2;
        element.startTagEnd = element.to = s.pos_;
      } else {
        element.startTagEnd = ++s.pos_;
      }
      if (!open.empty()) elements_[open.back()].children.push_back(index);
      // Taken before the element is moved into the vector on the next line.
      const bool empty = element.empty;
      elements_.push_back(std::move(element));
      if (!empty)
        open.push_back(index);
      else
        rootClosed = open.empty();
      continue;
    }
    // Character data, up to the next markup.
    const std::size_t end = std::min(text_.find('<', s.pos_), text_.size());
    const std::string_view raw = std::string_view(text_).substr(s.pos_, end - s.pos_);
    // Text outside the root is refused, and so is "]]>", which XML does not allow in plain
    // character data.
    if (open.empty() || raw.find("]]>") != std::string_view::npos) return false;
    std::optional<std::string> data = decodeReferences(raw);
    if (!data) return false;
    elements_[open.back()].text += *data;
    s.pos_ = end;
  }
  // The root must be in no namespace: a list whose root sets a default namespace is refused even
  // when the root is called xbel.
  if (!rootClosed || elements_.empty() || !is(0, "", "xbel")) return false;
  // Every prefix used is bound.
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    // An unbound prefix shows as an empty answer from namespaceOf; "xml" passes without a
    // declaration.
    const std::string_view prefix = prefixOfName(elements_[i].name);
    if (!prefix.empty() && namespaceOf(i, prefix).empty()) return false;
  }

  // Takes the root's own children, so a bookmark inside a folder is not listed, though its text is
  // kept.
  for (std::size_t index : childrenNamed(0, "", "bookmark")) {
    const Element& element = elements_[index];
    const std::string* href = element.attribute("href");
    // A bookmark without an address is left out, so a bookmark's index can differ from its place
    // among the root's children; bookmarkElements_ records which element each one came from.
    if (!href) continue;
    Bookmark bookmark;
    bookmark.href = *href;
    // The later of the two stamps counts, and one that does not parse counts as 0. The "added"
    // stamp plays no part.
    for (const char* stamp : {"modified", "visited"})
      if (const std::string* value = element.attribute(stamp))
        bookmark.lastUsed = std::max(bookmark.lastUsed, parseBookmarkStamp(*value).value_or(0));
    for (std::size_t info : childrenNamed(index, "", "info"))
      for (std::size_t metadata : childrenNamed(info, "", "metadata")) {
        const std::string* owner = elements_[metadata].attribute("owner");
        if (!owner || *owner != kFreedesktopOwner) continue;
        for (std::size_t mime : childrenNamed(metadata, kMimeNamespace, "mime-type"))
          if (const std::string* type = elements_[mime].attribute("type")) bookmark.mimeType = *type;
        for (std::size_t list : childrenNamed(metadata, kBookmarkNamespace, "applications"))
          for (std::size_t app : childrenNamed(list, kBookmarkNamespace, "application")) {
            BookmarkApplication application;
            const Element& a = elements_[app];
            if (const std::string* name = a.attribute("name")) application.name = *name;
            if (const std::string* exec = a.attribute("exec")) application.exec = *exec;
            // strtoll takes the leading digits and gives 0 where there are none: "12x" counts as
            // 12 and "x" as 0.
            if (const std::string* count = a.attribute("count"))
              application.count = std::strtoll(count->c_str(), nullptr, 10);
            bookmark.applications.push_back(std::move(application));
          }
      }
    // These two vectors grow together, so one index fits both; registerFile and removeBookmarks
    // rely on that to get from a bookmark to its element.
    bookmarkElements_.push_back(index);
    bookmarks_.push_back(std::move(bookmark));
  }
  return true;
}

// Climbs from the element to the root and takes the first declaration it meets, so an inner one
// overrides an outer one. Empty means not bound, or for the default namespace that none is set or
// that xmlns="" has unset it.
std::string BookmarkFile::namespaceOf(std::size_t element, std::string_view prefix) const {
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (std::size_t i = element;; i = elements_[i].parent) {
    if (const std::string* uri = elements_[i].attribute(declaration)) return *uri;
    if (elements_[i].parent == i) break;
  }
  // XML itself binds this prefix, so a list may use it without declaring it.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  return {};
}

// Compares the namespace and not the prefix, so a list that binds another prefix to the same
// namespace is read alike.
bool BookmarkFile::is(std::size_t element, std::string_view ns, std::string_view local) const {
  const std::string& name = elements_[element].name;
  return localName(name) == local && namespaceOf(element, prefixOfName(name)) == ns;
}

// Looks only at declarations with a prefix; a default namespace does not help here, because the
// caller needs a prefix to write.
std::optional<std::string> BookmarkFile::prefixOf(std::size_t element, std::string_view ns) const {
  // The nearest declaration of `ns` whose prefix is not bound to something else further in.
  for (std::size_t i = element;; i = elements_[i].parent) {
    for (const Attribute& a : elements_[i].attributes)
      if (a.value == ns && a.name.starts_with("xmlns:")) {
        std::string prefix = a.name.substr(6);
        // Asks again from the starting element: when the root binds "b" to `ns` but an element in
        // between binds "b" to something else, "b" cannot be used here and the climb goes on.
        if (namespaceOf(element, prefix) == ns) return prefix;
      }
    if (elements_[i].parent == i) break;
  }
  return std::nullopt;
}

std::vector<std::size_t> BookmarkFile::childrenNamed(std::size_t element, std::string_view ns,
                                                     std::string_view local) const {
  std::vector<std::size_t> found;
  for (std::size_t child : elements_[element].children)
    if (is(child, ns, local)) found.push_back(child);
  return found;
}

std::string BookmarkFile::indentOf(std::size_t element) const {
  std::size_t from = elements_[element].from;
  while (from > 0 && (text_[from - 1] == ' ' || text_[from - 1] == '\t')) --from;
  // When something other than blanks stands before the tag on its line, there is no indentation to
  // copy, and the empty string is used.
  if (from > 0 && text_[from - 1] != '\n') return {};
  return text_.substr(from, elements_[element].from - from);
}

// Works out the edit that adds `xml` as the element's last child, two spaces deeper than the
// element; nothing changes until apply. `xml` comes with its first line unindented and without a
// line end after it.
BookmarkFile::Edit BookmarkFile::insertChild(std::size_t element, const std::string& xml) const {
  const Element& parent = elements_[element];
  const std::string indent = indentOf(element);
  const std::string child = indent + "  ";
  // An empty element has to be opened: its "/>" is replaced by ">", the child and an end tag, so
  // <info/> becomes three lines with the child in the middle.
  if (parent.empty)
    return {parent.endTagFrom, parent.to,
            ">\n" + child + indented(xml, child) + "\n" + indent + "</" + parent.name + ">"};
  // Before the end tag, on a line of its own where the end tag has one.
  std::size_t lineStart = parent.endTagFrom;
  // Walks back over the end tag's own indentation but not into the start tag. When a line end
  // comes before it, the child goes in at the start of that line and the end tag keeps its
  // indentation.
  while (lineStart > parent.startTagEnd && (text_[lineStart - 1] == ' ' || text_[lineStart - 1] == '\t'))
    --lineStart;
  if (lineStart > parent.startTagEnd && text_[lineStart - 1] == '\n')
    return {lineStart, lineStart, child + indented(xml, child) + "\n"};
  return {parent.endTagFrom, parent.endTagFrom, "\n" + child + indented(xml, child) + "\n" + indent};
}

// Works out the edit that gives the attribute a value, replacing the old one between its quotes or
// adding the attribute at the end of the start tag. `value` is given unescaped.
BookmarkFile::Edit BookmarkFile::setAttribute(std::size_t element, std::string_view attribute,
                                              const std::string& value) const {
  const Element& e = elements_[element];
  for (const Attribute& a : e.attributes)
    if (a.name == attribute) return {a.valueFrom, a.valueTo, escaped(value)};
  // Steps back over the closing mark, two characters for "/>" and one for ">", so the attribute
  // lands inside the tag.
  const std::size_t at = e.startTagEnd - (e.empty ? 2 : 1);
  // The leading space sets the attribute apart from what stands before it, so that several
  // attributes added at one place can go in in any order.
  return {at, at, " " + std::string(attribute) + "=\"" + escaped(value) + "\""};
}

void BookmarkFile::apply(std::vector<Edit> edits) {
  // From the end, so that each edit's place still holds; of two at one place, the one that replaces
  // text there goes first, and what is put in before that text then stays before it.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.from != b.from ? a.from > b.from : a.to > b.to; });
  // The ranges refer to the text as last read and must not overlap: working backwards keeps the
  // earlier ones right, but not one that reaches into text already replaced.
  for (const Edit& edit : edits) text_.replace(edit.from, edit.to - edit.from, edit.replacement);
  // Renews the elements and bookmarks; every index and offset taken before this call is out of
  // date.
  read();
}

// Records that `application` used the file at `href`. It looks for the deepest part that already
// exists (bookmark, metadata, application list, registration) and adds only what is missing below
// it. All edits are gathered against one reading and applied at the end. `stamp` is written as
// given, so it must hold nothing that XML needs escaped. `mimeType` is written only where new
// metadata is made.
void BookmarkFile::registerFile(const std::string& href, const std::string& mimeType,
                                const BookmarkApplication& application, const std::string& stamp) {
  // One past the last element stands for "no such bookmark". If several have the same address, the
  // last is taken.
  std::size_t bookmark = elements_.size();
  std::int64_t count = 0;
  for (std::size_t i = 0; i < bookmarks_.size(); ++i)
    if (bookmarks_[i].href == href) bookmark = bookmarkElements_[i];
  // Prefixes as the list binds them; the new elements declare what is not bound where they go.
  const auto prefixAt = [&](std::size_t element, std::string_view ns, std::string_view wanted,
                            std::string& declarations) {
    // A prefix the list already binds is used again. Otherwise the wanted one is declared, and the
    // caller must put `declarations` into the start tag of the element it adds.
    if (std::optional<std::string> prefix = prefixOf(element, ns)) return *prefix;
    declarations += " xmlns:" + std::string(wanted) + "=\"" + std::string(ns) + "\"";
    return std::string(wanted);
  };
  const auto applicationXml = [&](const std::string& prefix, std::int64_t n) {
    return "<" + qualified(prefix, "application") + " name=\"" + escaped(application.name) + "\" exec=\"" +
           escaped(application.exec) + "\" modified=\"" + stamp + "\" count=\"" + std::to_string(n) + "\"/>";
  };
  const auto applicationsXml = [&](const std::string& prefix, const std::string& declarations) {
    return "<" + qualified(prefix, "applications") + declarations + ">\n  " + applicationXml(prefix, 1) +
           "\n</" + qualified(prefix, "applications") + ">";
  };
  // `at` is the existing element that the new metadata goes under, because which prefixes are
  // bound depends on the place. Both namespaces are declared on the metadata tag, which is why the
  // application list inside it gets no declarations.
  const auto metadataXml = [&](std::size_t at) {
    std::string declarations;
    const std::string bookmarkPrefix = prefixAt(at, kBookmarkNamespace, "bookmark", declarations);
    const std::string mimePrefix =
        mimeType.empty() ? std::string() : prefixAt(at, kMimeNamespace, "mime", declarations);
    std::string xml = "<metadata owner=\"" + std::string(kFreedesktopOwner) + "\"" + declarations + ">\n";
    if (!mimeType.empty())
      xml += "  <" + qualified(mimePrefix, "mime-type") + " type=\"" + escaped(mimeType) + "\"/>\n";
    return xml + "  " + indented(applicationsXml(bookmarkPrefix, ""), "  ") + "\n</metadata>";
  };

  std::vector<Edit> edits;
  if (bookmark == elements_.size()) {
    const std::string xml = "<bookmark href=\"" + escaped(href) + "\" added=\"" + stamp + "\" modified=\"" +
                            stamp + "\" visited=\"" + stamp + "\">\n  <info>\n" +
                            indented("    " + metadataXml(0), "    ") + "\n  </info>\n</bookmark>";
    edits.push_back(insertChild(0, xml));
    apply(std::move(edits));
    return;
  }
  // An existing bookmark keeps its "visited" stamp. As read takes the later of the two, a later
  // "modified" is enough to move the file up.
  edits.push_back(setAttribute(bookmark, "modified", stamp));
  const std::vector<std::size_t> infos = childrenNamed(bookmark, "", "info");
  // Each is set only when found, and the branches below test the deepest first: a registration is
  // updated, a list gets a new registration, metadata gets a new list.
  std::optional<std::size_t> metadata, list, registration;
  for (std::size_t info : infos)
    for (std::size_t m : childrenNamed(info, "", "metadata"))
      if (const std::string* owner = elements_[m].attribute("owner"); owner && *owner == kFreedesktopOwner)
        metadata = m;
  if (metadata)
    for (std::size_t l : childrenNamed(*metadata, kBookmarkNamespace, "applications")) {
      list = l;
      for (std::size_t app : childrenNamed(l, kBookmarkNamespace, "application"))
        if (const std::string* name = elements_[app].attribute("name"); name && *name == application.name) {
          registration = app;
          if (const std::string* c = elements_[app].attribute("count"))
            count = std::strtoll(c->c_str(), nullptr, 10);
        }
    }
  if (registration) {
    edits.push_back(setAttribute(*registration, "exec", application.exec));
    edits.push_back(setAttribute(*registration, "modified", stamp));
    // A missing, unreadable or negative count starts again at 1, and "7" becomes "8".
    edits.push_back(
        setAttribute(*registration, "count", std::to_string(std::max<std::int64_t>(count, 0) + 1)));
    // Older lists stamp a registration in seconds; that stamp moves too, where it is written.
    if (elements_[*registration].attribute("timestamp")) {
      const std::int64_t seconds = parseBookmarkStamp(stamp).value_or(0) / 1000000;
      edits.push_back(setAttribute(*registration, "timestamp", std::to_string(seconds)));
    }
  } else if (list) {
    std::string declarations;
    const std::string prefix = prefixAt(*list, kBookmarkNamespace, "bookmark", declarations);
    std::string xml = applicationXml(prefix, 1);
    // The registration ends in "/>", so inserting two characters before its end puts the
    // declarations inside the tag.
    if (!declarations.empty()) xml.insert(xml.size() - 2, declarations);
    edits.push_back(insertChild(*list, xml));
  } else if (metadata) {
    std::string declarations;
    const std::string prefix = prefixAt(*metadata, kBookmarkNamespace, "bookmark", declarations);
    edits.push_back(insertChild(*metadata, applicationsXml(prefix, declarations)));
  } else if (!infos.empty()) {
    edits.push_back(insertChild(infos.front(), metadataXml(infos.front())));
  } else {
    edits.push_back(
        insertChild(bookmark, "<info>\n" + indented("  " + metadataXml(bookmark), "  ") + "\n</info>"));
  }
  apply(std::move(edits));
}

// `indexes` count bookmarks, not elements, and those past the end are skipped. All ranges are
// taken from one reading, so the indexes do not shift as entries go.
void BookmarkFile::removeBookmarks(const std::vector<std::size_t>& indexes) {
  std::vector<Edit> edits;
  for (std::size_t index : indexes) {
    if (index >= bookmarkElements_.size()) continue;
    const Element& element = elements_[bookmarkElements_[index]];
    // Takes the blanks before the entry with it, so no empty line stays behind. It stops at the
    // previous markup or at the end of the root's start tag, which keeps the ranges of
    // neighbouring entries apart.
    std::size_t from = element.from;
    while (from > elements_[0].startTagEnd && isBlank(text_[from - 1])) --from;
    edits.push_back({from, element.to, {}});
  }
  apply(std::move(edits));
}

std::string bookmarkStamp(std::int64_t microseconds) {
  std::int64_t seconds = microseconds / 1000000;
  std::int64_t fraction = microseconds % 1000000;
  // Division rounds towards zero, so a time before 1970 needs a second borrowed: -1 gives a
  // fraction of 999999 and second -1, written 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>(fraction));
  return out;
}

// Reads a date and time at fixed positions, then an optional fraction and a required zone, and
// gives microseconds since 1970 in UTC. "1970-01-01T02:00:00.25+02:00" gives 7200 seconds less an
// offset of 7200, plus 250000 microseconds, so 250000.
std::optional<std::int64_t> parseBookmarkStamp(std::string_view s) {
  const auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      value = value * 10 + (s[i] - '0');
    }
    return value;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
             minute = digits(14, 2), second = digits(17, 2);
  // The six fields are tested first: when the seconds at 17 and 18 are there, the text has at
  // least 19 characters, and the separators can be read by index. Second 60 is let through for
  // leap seconds and counts as the first second of the next minute.
  if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':' || *month < 1 ||
      *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  std::size_t at = 19;
  std::int64_t micro = 0;
  if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
    ++at;
    // The first digit is worth 100000 microseconds and each next one a tenth of that. After six
    // digits the scale is 0, so further digits are read over and dropped.
    std::int64_t scale = 100000;
    const std::size_t from = at;
    for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10)
      if (scale > 0) micro += (s[at] - '0') * scale;
    if (at == from) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const auto h = digits(at + 1, 2);
    // The zone may be written "+02:00" or "+0200"; the colon moves the minutes one place on and
    // makes the zone six characters long instead of five.
    const bool colon = at + 3 < s.size() && s[at + 3] == ':';
    const auto m = digits(at + (colon ? 4 : 3), 2);
    if (!h || !m) return std::nullopt;
    offset = (s[at] == '+' ? 1 : -1) * (*h * 3600 + *m * 60);
    at += colon ? 6 : 5;
  } else {
    // A time without a zone is refused, as it would not say which moment is meant.
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const std::int64_t seconds =
      daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
      *hour * 3600 + *minute * 60 + *second - offset;
  return seconds * 1000000 + micro;
}

std::string fileURIOfPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    // Unsigned, so that a byte above 0x7F gives an index from 0 to 15 into the digits and not a
    // negative one.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos;
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

std::optional<std::string> pathOfFileURI(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if ((uri[i] >= 'A' && uri[i] <= 'Z' ? uri[i] - 'A' + 'a' : uri[i]) != kScheme[i]) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  // Removes the nine letters of the host and leaves the slash that begins the path.
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  if (!uri.starts_with('/')) return std::nullopt;  // another host's file
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%') {
      const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
      };
      // Both digits must be there: a "%" with fewer than two characters after it refuses the whole
      // address.
      if (i + 2 >= uri.size() || hex(uri[i + 1]) < 0 || hex(uri[i + 2]) < 0) return std::nullopt;
      const char byte = static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      // A path given to the system ends at its first zero byte, so one with such a byte inside
      // would name another file.
      if (byte == '\0') return std::nullopt;
      path += byte;
      i += 2;
    } else if (uri[i] == '?' || uri[i] == '#') {
      // A bare "?" or "#" begins a query or fragment, which a file's path has not; in a file name
      // they come as %3F and %23.
      return std::nullopt;
    } else {
      path += uri[i];
    }
  }
  return path;
}

}  // namespace trellwick
