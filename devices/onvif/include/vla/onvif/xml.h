// XML as the ONVIF messages need it: escaping what we write, and reading what a stranger wrote by
// namespace and local name (pugixml knows no namespaces; prefixes are resolved here).
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace vla::onvif::xml {

// True when text is valid UTF-8 holding only characters XML 1.0 can carry.
bool IsXmlText(std::string_view text);
// text with & < > " ' replaced by entities. The caller checks IsXmlText first.
std::string Escape(std::string_view text);

// The part of a qualified name after its ':' (the whole name without one).
std::string_view LocalName(std::string_view qualified);
std::string_view LocalName(const pugi::xml_node& node);
// The namespace URI of an element, from the xmlns declarations on it and its ancestors ("" when
// undeclared).
std::string_view NamespaceOf(const pugi::xml_node& node);
// The namespace URI a prefix stands for at node ("" prefix: the default namespace).
std::string_view ResolvePrefix(const pugi::xml_node& node, std::string_view prefix);

// The first child element with this namespace and local name (an empty ns matches any namespace).
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view ns, std::string_view local);
// The first element child, whatever its name.
pugi::xml_node FirstElement(const pugi::xml_node& parent);
// The text of the child element (trimmed of XML white space); "" when there is none.
std::string ChildText(const pugi::xml_node& parent, std::string_view ns, std::string_view local);
// An element's own text, trimmed of XML white space.
std::string Text(const pugi::xml_node& node);
std::string_view Trim(std::string_view text);

// xs:boolean: "true"/"1" and "false"/"0"; anything else gives fallback.
bool ParseBool(std::string_view text, bool fallback);
// A decimal integer in [min, max]; false for anything else.
bool ParseInt(std::string_view text, long long min, long long max, long long& out);

// Parses a document of at most max_bytes without DTDs or entity expansion beyond the five
// predefined ones. False (with a reason in error) for anything that is not well-formed XML.
bool Parse(std::string_view text, pugi::xml_document& doc, std::string* error,
           std::size_t max_bytes = 1 << 20);

}  // namespace vla::onvif::xml
