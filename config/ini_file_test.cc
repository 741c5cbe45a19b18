#include "config/ini_file.h"

#include <gtest/gtest.h>

TEST(IniFileTest, ReadsLikeAWindowsProfileFile) {
  TIniFile ini = TIniFile::FromText(
      "\xEF\xBB\xBF; comment\r\n"
      "[Main]\r\n"
      "  PortableMode = 1 \r\n"
      "useodbc=0x10\r\n"
      "connectionstring=\"DSN=x;UID=y\"\r\n"
      "portablemode=0\r\n"
      "[prefs]\n"
      "Empty=\n"
      "Bad=12z\n");
  EXPECT_EQ(ini.ReadString("MAIN", "portablemode", "d"), "1");  // case-insensitive, first wins
  EXPECT_EQ(ini.ReadInteger("Main", "UseODBC", 0), 16);
  EXPECT_EQ(ini.ReadString("Main", "ConnectionString", ""), "DSN=x;UID=y");  // quotes removed
  EXPECT_EQ(ini.ReadString("Prefs", "Empty", "default"), "");  // an empty value stays empty
  EXPECT_EQ(ini.ReadString("Prefs", "Missing", "default"), "default");
  EXPECT_EQ(ini.ReadInteger("Prefs", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadString("Other", "PortableMode", "none"), "none");
  EXPECT_EQ(ini.Values("main", "PORTABLEMODE"), (std::vector<std::string>{"1", "0"}));  // every line, in order
  EXPECT_TRUE(ini.Values("Main", "Missing").empty());
}

TEST(IniFileTest, MissingFileReadsAsEmpty) {
  TIniFile ini("/nonexistent/custom.ini");
  EXPECT_FALSE(ini.Value("Main", "DataPath").has_value());
}

TEST(IniFileTest, LinesThatCannotBeReadAreListedWithTheirNumbers) {
  struct Case {
    std::string text;
    size_t line;  // 0: no problem
    std::string what;
  } cases[] = {
      {"[Main]\n# note\n;note\n\nDataPath=/x\n", 0, ""},
      {"[Main\nDataPath=/x\n", 1, "the section header \"[Main\" has no closing \"]\""},
      {"[Main]\r\nThreads 4\r\n", 2, "\"Threads 4\" is no [section], key=value or ;comment"},
      {"[Main]\n=4\n", 2, "\"=4\" has no key name before \"=\""},
      {"[Main]\nok=1\nx\x01\x02=\xFF\x00y", 3, "control characters or NUL bytes: not a text file"},
  };
  for (const Case& c : cases) {
    TIniFile ini = TIniFile::FromText(c.text);
    SCOPED_TRACE(c.text);
    if (c.line == 0) {
      EXPECT_TRUE(ini.Problems().empty());
      continue;
    }
    ASSERT_EQ(ini.Problems().size(), 1u);
    EXPECT_EQ(ini.Problems()[0].Line, c.line);
    EXPECT_EQ(ini.Problems()[0].What, c.what);
  }
  // Keys under a broken header belong to no section.
  EXPECT_FALSE(TIniFile::FromText("[Main\nDataPath=/x\n").Value("Main", "DataPath"));
}

TEST(IniFileTest, Utf16FileWithByteOrderMarkIsRead) {
  // Both byte orders Notepad saves ("Unicode", "Unicode big endian"), with
  // a name beyond ASCII.
  for (const bool big_endian : {false, true}) {
    std::string text = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : std::u16string(u"[Main]\r\nDataPath=/d\u00FC\r\n")) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      text += big_endian ? std::string{high, low} : std::string{low, high};
    }
    TIniFile ini = TIniFile::FromText(text);
    EXPECT_TRUE(ini.Problems().empty()) << big_endian;
    EXPECT_EQ(ini.ReadString("Main", "DataPath", ""), "/d\xC3\xBC") << big_endian;
  }
}

// Notepad's "ANSI": on Windows the code page of the system (1252 under Wine's
// and most Western systems' defaults) is read into UTF-8; on Linux the bytes
// stay, since a name there is the bytes the folder has on disk. A UTF-8 file
// is UTF-8 on both.
TEST(IniFileTest, FileNotInUtf8IsReadInTheSystemsCharacterSet) {
  const TIniFile ansi = TIniFile::FromText("[Main]\r\nDataPath=C:\\Daten\\M\xFCller\r\n");
#ifdef _WIN32
  EXPECT_EQ(ansi.ReadString("Main", "DataPath", ""), "C:\\Daten\\M\xC3\xBCller");
#else
  EXPECT_EQ(ansi.ReadString("Main", "DataPath", ""), "C:\\Daten\\M\xFCller");
#endif
  const TIniFile utf8 = TIniFile::FromText("[Main]\r\nDataPath=C:\\Daten\\M\xC3\xBCller\r\n");
  EXPECT_EQ(utf8.ReadString("Main", "DataPath", ""), "C:\\Daten\\M\xC3\xBCller");
}
