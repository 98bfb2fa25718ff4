#pragma once

// The desktop's list of recently used files (an XBEL bookmark file, "recently-used.xbel") as text:
// read to find its bookmarks, and changed by splicing new text into the old, so that everything a
// change does not touch (other programs' entries, their metadata, comments, namespaces, layout) stays
// byte for byte as it was. The file is shared with every program of the desktop: one that is not
// well-formed XML, or not a bookmark file, is not read at all, and so never written over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellwick {

// The namespaces of the list's metadata.
inline constexpr std::string_view kBookmarkNamespace =
    "http://www.freedesktop.org/standards/desktop-bookmarks";
inline constexpr std::string_view kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";

// A program's registration on a bookmark (bookmark:application).
struct BookmarkApplication {
  std::string name;
  std::string exec;
  std::int64_t count = 0;
};

struct Bookmark {
  std::string href;      // as written, entities decoded
  std::string mimeType;  // of the freedesktop metadata; empty when it names none
  // When the file was last registered or visited: the later of the bookmark's `modified` and `visited`
  // stamps, in microseconds since 1970 (UTC); 0 where neither reads as an ISO 8601 time.
  std::int64_t lastUsed = 0;
  std::vector<BookmarkApplication> applications;
};

class BookmarkFile {
 public:
  // The list read from `text`; nothing when the text is not well-formed XML in UTF-8 whose root is
  // <xbel>.
  static std::optional<BookmarkFile> parse(std::string text);
  // A list with no bookmark, as a new file starts.
  static BookmarkFile empty();

  const std::string& text() const { return text_; }
  const std::vector<Bookmark>& bookmarks() const { return bookmarks_; }

  // Registers `application` (its name and exec; its count is that of the registration before plus
  // one) on the bookmark of `href`, stamped `stamp` (ISO 8601) as its and the registration's
  // `modified`; the bookmark is added at the end, with `mimeType`, when there is none for `href`.
  void registerFile(const std::string& href, const std::string& mimeType,
                    const BookmarkApplication& application, const std::string& stamp);
  // Removes the bookmarks at `indexes` (of bookmarks()), each with the blank space before it.
  void removeBookmarks(const std::vector<std::size_t>& indexes);

 private:
  // An element of the text, by where it stands in it.
  struct Attribute {
    std::string name;
    std::string value;               // entities decoded
    std::size_t valueFrom, valueTo;  // the value as written, between its quotes
  };
  struct Element {
    std::string name;  // qualified, as written
    std::vector<Attribute> attributes;
    std::size_t from = 0, to = 0;  // from its '<' to past its last '>'
    std::size_t startTagEnd = 0;   // past the '>' of its start tag
    std::size_t endTagFrom = 0;    // where its end tag starts; for an empty element (<a/>), its "/>"
    bool empty = false;            // written <a/>
    std::size_t parent = 0;        // the root is its own parent
    std::vector<std::size_t> children;
    std::string text;  // the character data right in it, decoded
    const std::string* attribute(std::string_view attributeName) const;
  };

  BookmarkFile() = default;
  // The namespace that `prefix` ("" for the default one) stands for at `element`; empty when unbound.
  std::string namespaceOf(std::size_t element, std::string_view prefix) const;
  // Whether `element` is `local` of namespace `ns` (empty: no namespace).
  bool is(std::size_t element, std::string_view ns, std::string_view local) const;
  // The prefix bound to `ns` at `element` ("bookmark"), or nothing.
  std::optional<std::string> prefixOf(std::size_t element, std::string_view ns) const;
  // The children of `element` that are `local` of `ns`.
  std::vector<std::size_t> childrenNamed(std::size_t element, std::string_view ns,
                                         std::string_view local) const;
  // The blank space that begins the line `element` starts on ("  "), or empty when something else
  // stands before it there.
  std::string indentOf(std::size_t element) const;
  // An edit that puts `xml` (lines joined by "\n", without the indentation of the first) as the last
  // child of `element`, indented one step further than it.
  struct Edit;
  Edit insertChild(std::size_t element, const std::string& xml) const;
  bool read();  // elements_ and bookmarks_ from text_
  struct Edit {
    std::size_t from, to;
    std::string replacement;
  };
  // Replaces the value of `attribute` of `element`, or adds it to its start tag.
  Edit setAttribute(std::size_t element, std::string_view attribute, const std::string& value) const;
  void apply(std::vector<Edit> edits);

  std::string text_;
  std::vector<Element> elements_;
  std::vector<std::size_t> bookmarkElements_;  // of each bookmark, its element in elements_
  std::vector<Bookmark> bookmarks_;
};

// The stamp of `microseconds` since 1970 as the list writes it: "2026-12-31T23:59:59.123456Z".
std::string bookmarkStamp(std::int64_t microseconds);
// An ISO 8601 time of the list ("2026-12-31T23:59:59Z", with or without a fraction, or with an offset
// "+01:00") in microseconds since 1970; nothing when it is not one.
std::optional<std::int64_t> parseBookmarkStamp(std::string_view stamp);

// The file URI of an absolute path ("file:///a%20b.vmx"), and the path of a local file URI, or nothing
// for one that is not a local file's.
std::string fileURIOfPath(std::string_view path);
std::optional<std::string> pathOfFileURI(std::string_view uri);

}  // namespace trellwick
