// Test support: regular expressions behind plain functions over strings, so that <regex>, whose
// templates cost each file that includes it seconds of compiling, is compiled once, in
// patterns.cpp. A pattern means what std::regex makes of it by default (ECMAScript); the match
// flags are the defaults too. A pattern that is not a regular expression throws std::regex_error,
// which fails the test that gave it. Not a general facility: each call compiles its pattern anew.
#pragma once

#include <string>
#include <vector>

// Whether the whole of `text` matches `pattern` (std::regex_match).
bool matchesWhole(const std::string& text, const std::string& pattern);

// The whole text and then each group of `pattern`, when the whole of `text` matches it; a group
// that took no part in the match is empty. Empty when the text does not match.
std::vector<std::string> wholeMatchGroups(const std::string& text, const std::string& pattern);

// Whether some part of `text` matches `pattern` (std::regex_search).
bool containsMatch(const std::string& text, const std::string& pattern);

// The first part of `text` that matches `pattern`, then each of its groups; empty when no part
// matches.
std::vector<std::string> firstMatchGroups(const std::string& text, const std::string& pattern);

// Every part of `text` that matches `pattern`, from the first on, each followed by its groups as
// firstMatchGroups gives them (std::sregex_iterator).
std::vector<std::vector<std::string>> allMatchGroups(const std::string& text,
                                                     const std::string& pattern);

// The parts of `text` between the matches of `pattern`, as std::sregex_token_iterator gives them
// with -1: the text before the first match and each text between two matches, even when empty,
// and the text after the last one unless that is empty; a text without a match is one part,
// itself, unless it is empty.
std::vector<std::string> partsBetweenMatches(const std::string& text, const std::string& pattern);

// `text` as a regular expression that matches it alone.
std::string escapedForRegex(const std::string& text);
