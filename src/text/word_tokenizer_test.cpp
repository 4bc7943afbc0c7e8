#include "text/word_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every word from the first on, and the first empty word after them.
std::vector<std::string> wordsOf(WordTokenizer& words) {
  std::vector<std::string> result;
  for (int i = 0; i < 20; ++i) {
    result.push_back(words.token());
    if (result.back().empty()) break;
    words.next();
  }
  return result;
}

}  // namespace

TEST(WordTokenizer, SplitsAtBlanksTabsAndLineFeeds) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      // The compiler's date form: a single-digit day follows two blanks.
      {"Mar  4 2020", {"Mar", "4", "2020", ""}},
      {"Dec 25 2019", {"Dec", "25", "2019", ""}},
      // Leading, trailing and mixed separators are passed over.
      {"  one\t\ttwo\nthree \n", {"one", "two", "three", ""}},
      // Other characters, a carriage return among them, belong to the word.
      {"a\rb,c;d", {"a\rb,c;d", ""}},
      // Nothing but separators, or nothing at all: the first word is already empty.
      {" \t\n ", {""}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WordTokenizer words(c.text);
    EXPECT_EQ(wordsOf(words), c.words);
  }
}

TEST(WordTokenizer, StaysEmptyAfterTheLastWord) {
  WordTokenizer words("Mar  4 2020");
  for (int i = 0; i < 3; ++i) words.next();
  EXPECT_EQ(words.token(), "");
  words.next();
  words.next();
  EXPECT_EQ(words.token(), "");
}

TEST(WordTokenizer, WorksOnItsOwnCopyOfTheText) {
  std::string text = "first second";
  WordTokenizer words(text.c_str());
  text.assign("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");  // overwrites and likely reallocates
  words.next();
  EXPECT_EQ(words.token(), "second");
}

TEST(WordTokenizer, ResetStartsOverOnANewText) {
  WordTokenizer words("one two three");
  words.next();
  words.next();
  words.reset(" alpha beta");
  EXPECT_EQ(words.token(), "alpha");
  words.next();
  EXPECT_EQ(words.token(), "beta");
  words.next();
  EXPECT_EQ(words.token(), "");
}

TEST(WordTokenizer, NullTextHasNoWords) {
  WordTokenizer words(nullptr);
  EXPECT_EQ(words.token(), "");
  words.next();
  EXPECT_EQ(words.token(), "");
  words.reset("word");
  EXPECT_EQ(words.token(), "word");
}

TEST(WordTokenizer, TokenEqualsComparesAPrefixOnlyWhenTheWordIsLongerThanN) {
  struct Case {
    int n;
    const char* other;
    bool equal;
  };
  const Case cases[] = {
      // n 3 on the five-letter word: its first three letters are compared.
      {3, "Marc", false},
      {3, "Mar", true},
      {3, "mar", false},
      // n 0 (or below): the whole word, length included.
      {0, "Mar", false},
      {0, "March", true},
      {-1, "March", true},
      {-1, "Mar", false},
      // n of the word's length or more: the whole word again.
      {5, "Mar", false},
      {5, "March", true},
      {9, "March", true},
      {9, "Marchx", false},
  };
  WordTokenizer words("March");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + c.other);
    EXPECT_EQ(words.tokenEquals(c.n, c.other), c.equal);
  }
}
