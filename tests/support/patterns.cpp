/*
 * Runs std::regex matches and searches over strings and hands the results back as plain strings,
 * so that no match object or iterator leaves these functions. The functions that return groups
 * share groupsOf to copy them out.
 */
#include "support/patterns.h"

#include <regex>

namespace {

std::vector<std::string> groupsOf(const std::smatch& match) {
  std::vector<std::string> groups;
  // A match holds only iterators into the searched text; str() copies the characters, so the
  // groups stay valid after that text is gone.
  for (const auto& group : match) groups.push_back(group.str());
  return groups;
}

}  // namespace

bool matchesWhole(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

std::vector<std::string> wholeMatchGroups(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_match(text, match, std::regex(pattern))) return {};
  return groupsOf(match);
}

bool containsMatch(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern));
}

std::vector<std::string> firstMatchGroups(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return {};
  return groupsOf(match);
}

std::vector<std::vector<std::string>> allMatchGroups(const std::string& text,
                                                     const std::string& pattern) {
  // The iterator keeps a pointer to the regex, so the compiled pattern has to be a named object
  // that outlives the loop.
  const std::regex compiled(pattern);
  std::vector<std::vector<std::string>> matches;
  for (std::sregex_iterator it(text.begin(), text.end(), compiled), end; it != end; ++it) {
    matches.push_back(groupsOf(*it));
  }
  return matches;
}

std::vector<std::string> partsBetweenMatches(const std::string& text, const std::string& pattern) {
  const std::regex compiled(pattern);
  std::vector<std::string> parts;
  for (std::sregex_token_iterator it(text.begin(), text.end(), compiled, -1), end; it != end;
       ++it) {
    parts.push_back(it->str());
  }
  return parts;
}

std::string escapedForRegex(const std::string& text) {
  static const std::string special = "\\^$.|?*+()[]{}";
  std::string result;
  for (const char c : text) {
    // The backslash is itself in the list: a.b\c becomes a\.b\\c.
    if (special.find(c) != std::string::npos) result += '\\';
    result += c;
  }
  return result;
}
