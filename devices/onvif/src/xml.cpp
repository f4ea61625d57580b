/*
 * XML helpers over pugixml for the ONVIF code. Parse loads a size-limited document and refuses any
 * DOCTYPE. The others find elements by namespace and local name, resolving prefixes through xmlns
 * attributes on the node and its ancestors. Text is trimmed of XML whitespace, and Escape,
 * IsXmlText, ParseBool and ParseInt handle values going into and out of documents.
 */
#include "vla/onvif/xml.h"

#include <cstdint>
#include <limits>

namespace vla::onvif::xml {
namespace {

constexpr std::string_view kXmlSpace = " \t\r\n";

// Decodes one UTF-8 sequence at text[i]; advances i. False for an invalid sequence.
bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  int extra = 0;
  char32_t min = 0;
  // The lead byte gives the sequence length and its payload bits; a continuation byte or a
  // 0xF8-and-up byte as lead is refused.
  if (b0 < 0x80) {
    c = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F, extra = 1, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F, extra = 2, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (e.g. C0 80 decodes to 0, under the two-byte minimum 0x80), values past
  // U+10FFFF and UTF-16 surrogates.
  if (extra > 0 && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) return false;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

// True only for valid UTF-8 made of characters XML 1.0 allows; other control characters, U+FFFE
// and U+FFFF fail.
bool IsXmlText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    if (!NextCodePoint(text, i, c)) return false;
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return false;
  }
  return true;
}

// All five predefined entities are replaced, so the result fits element text and attribute values
// in either quote; other bytes pass unchanged.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string_view LocalName(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view LocalName(const pugi::xml_node& node) {
  return LocalName(std::string_view(node.name()));
}

// Walks up the element ancestors for xmlns:prefix, or xmlns for the empty prefix, and returns
// empty when none declares it; the view points into the document. The xml prefix is bound by XML
// itself and never declared, hence its fixed answer.
std::string_view ResolvePrefix(const pugi::xml_node& node, std::string_view prefix) {
  std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

std::string_view NamespaceOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  return ResolvePrefix(node, colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
}

// An empty ns matches on local name alone; a null parent has no children, so the result is null.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view ns, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || LocalName(c) != local) continue;
    if (ns.empty() || NamespaceOf(c) == ns) return c;
  }
  return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

std::string_view Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(kXmlSpace);
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(kXmlSpace);
  return text.substr(begin, end - begin + 1);
}

// Only text and CDATA directly under node count; nested elements' text is skipped.
std::string Text(const pugi::xml_node& node) {
  std::string all;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) all += c.value();
  return std::string(Trim(all));
}

std::string ChildText(const pugi::xml_node& parent, std::string_view ns, std::string_view local) {
  pugi::xml_node c = Child(parent, ns, local);
  return c ? Text(c) : std::string();
}

// Only these four forms are read; anything else, e.g. "True", gives fallback.
bool ParseBool(std::string_view text, bool fallback) {
  text = Trim(text);
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return fallback;
}

// At most 18 digits keeps value * 10 from overflowing long long; out is untouched on failure.
bool ParseInt(std::string_view text, long long min, long long max, long long& out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 18) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

// Input over max_bytes is refused before parsing.
bool Parse(std::string_view text, pugi::xml_document& doc, std::string* error, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    if (error) *error = "the answer is larger than " + std::to_string(max_bytes) + " bytes";
    return false;
  }
  // The document type declaration is kept as a node so that a message with one can be refused
  // outright (SOAP forbids it, and it is where entity tricks live).
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) {
    if (error) *error = std::string("not well-formed XML (") + r.description() + ")";
    return false;
  }
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_doctype) {
      if (error) *error = "a document type declaration is not allowed";
      return false;
    }
  }
  // Callers use document_element() directly, so a document with no root element is refused here.
  if (!doc.document_element()) {
    if (error) *error = "no root element";
    return false;
  }
  return true;
}

}  // namespace vla::onvif::xml
