// The two ways of the standard output on Windows: characters to a console, bytes in the console's
// output code page to a file or a pipe. The tests need a console of their own (ctest runs the
// unit tests under with_console); they write to a screen buffer of it and read the characters
// back, and they set its output code page as `chcp` would.
#include "text/console_writer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The bytes for a redirected standard output, appended to `bytes`.
ConsoleWriter::ByteOutput bytesInto(std::string& bytes) {
  return [&bytes](const std::string& piece) {
    bytes += piece;
    return true;
  };
}

// Standard output handed to another handle for the length of a test. The C library's own
// streams keep theirs, so the test's report is not affected.
class ScopedStandardOutput {
 public:
  explicit ScopedStandardOutput(HANDLE handle) : previous_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~ScopedStandardOutput() { SetStdHandle(STD_OUTPUT_HANDLE, previous_); }
  ScopedStandardOutput(const ScopedStandardOutput&) = delete;
  ScopedStandardOutput& operator=(const ScopedStandardOutput&) = delete;

 private:
  HANDLE previous_;
};

class ScopedConsoleOutputCodePage {
 public:
  explicit ScopedConsoleOutputCodePage(UINT codePage) : previous_(GetConsoleOutputCP()) {
    isSet_ = SetConsoleOutputCP(codePage) != 0;
  }
  ~ScopedConsoleOutputCodePage() { SetConsoleOutputCP(previous_); }
  ScopedConsoleOutputCodePage(const ScopedConsoleOutputCodePage&) = delete;
  ScopedConsoleOutputCodePage& operator=(const ScopedConsoleOutputCodePage&) = delete;

  bool isSet() const { return isSet_; }

 private:
  UINT previous_;
  bool isSet_ = false;
};

class ConsoleWriterWin32 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GetConsoleOutputCP(), 0u)
        << "these tests need a console: run the program under with_console, as ctest does";
  }
};

// A fresh screen buffer of the test's console, closed at the end.
class ScreenBuffer {
 public:
  ScreenBuffer()
      : handle_(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr)) {}
  ~ScreenBuffer() {
    if (isOpen()) CloseHandle(handle_);
  }
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

  // The characters of row `row` from its first column, the blanks at its end left out.
  std::wstring row(SHORT row) const {
    wchar_t characters[80] = {};
    DWORD read = 0;
    ReadConsoleOutputCharacterW(handle_, characters, 80, COORD{0, row}, &read);
    std::wstring text(characters, read);
    return text.substr(0, text.find_last_not_of(L' ') + 1);
  }

 private:
  HANDLE handle_;
};

}  // namespace

TEST_F(ConsoleWriterWin32, ShowsCyrillicOnAConsoleWhateverItsCodePage) {
  // 866 Russian, 437 and 1252 English, 65001 UTF-8: the console shows the characters themselves.
  for (UINT codePage : {866u, 437u, 1252u, 65001u}) {
    SCOPED_TRACE(codePage);
    ScopedConsoleOutputCodePage consoleCodePage(codePage);
    ASSERT_TRUE(consoleCodePage.isSet());
    ScreenBuffer screen;
    ASSERT_TRUE(screen.isOpen());
    ScopedStandardOutput standardOutput(screen.handle());
    std::string bytes;
    {
      ConsoleWriter console = ConsoleWriter::forStandardOutput(bytesInto(bytes));
      console << " Утилита обновления ключа HASP Sentinel." << Console::endl
              << "№ «Ёё» — ok" << Console::endl;
    }
    EXPECT_EQ(screen.row(0), L" Утилита обновления ключа HASP Sentinel.");
    EXPECT_EQ(screen.row(1), L"№ «Ёё» — ok");
    EXPECT_EQ(bytes, "");
  }
}

TEST_F(ConsoleWriterWin32, RedirectedOutputGetsTheConsolesCodePage) {
  struct Case {
    UINT codePage;
    const char* windows1251Text;
    std::string expected;
  };
  const Case cases[] = {
      // A Russian console: byte for byte what the OEM conversion always wrote for the letters.
      {866, "Утилита №1\n", "\x93\xe2\xa8\xab\xa8\xe2\xa0 \xfc" "1\n"},
      // Where the code page lacks a character, '?' and never a look-alike: no "<" for "«", no
      // "-" for "—", no "c" for "©".
      {866, "«ключ» — ©", "?\xaa\xab\xee\xe7? ? ?"},
      // An English console has no Cyrillic: no Latin letter stands in for one ("A" for "А").
      {437, "АВЕКМНОРСТХ аеорсух ok\n", "??????????? ??????? ok\n"},
      {1252, "Ключ «ok»", "???? \xabok\xbb"},
      // UTF-8 has every character; its form is longer than the text.
      {65001, "Ключ №", u8"Ключ №"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.windows1251Text);
    ScopedConsoleOutputCodePage consoleCodePage(c.codePage);
    ASSERT_TRUE(consoleCodePage.isSet());
    // The NUL device stands for a file or a pipe: a handle that is no console.
    const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    std::string bytes;
    {
      ScopedStandardOutput standardOutput(nul);
      ConsoleWriter console = ConsoleWriter::forStandardOutput(bytesInto(bytes));
      console << c.windows1251Text << Console::flush;
    }
    CloseHandle(nul);
    EXPECT_EQ(bytes, c.expected);
  }
}
