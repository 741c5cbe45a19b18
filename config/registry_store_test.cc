/*
 * Tests of TRegistryStore against real files: each test writes bytes to registry.reg in a fresh
 * temporary folder, loads a store from it, and checks the typed reads, the errors raised and the
 * exact bytes that Save writes back. The fixture's helpers write raw bytes or UTF-16LE text with a
 * byte-order mark, and decode a saved UTF-16LE file back to UTF-8 so it can be compared line by
 * line with what was written.
 */
#include "config/registry_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/global_objects.h"
#include "util/errors.h"
#include "util/text.h"

namespace {
class RegistryStoreTest : public ::testing::Test {
 protected:
  // A new folder for every test, so path_ never holds a file left by an earlier test;
  // MissingFileIsEmptyAndNotCreated depends on that.
  void SetUp() override {
    temp_dir_.emplace("tarvelo-reg-");
    dir_ = temp_dir_->path();
    path_ = (dir_ / "registry.reg").string();
  }
  void TearDown() override { temp_dir_.reset(); }
  // Binary mode keeps "\r\n" exactly as given, with no newline translation.
  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  // UTF-16LE with a byte-order mark, as the Windows registry editor exports;
  // "\x01" in the text stands for a lone high surrogate.
  void WriteUtf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : ToUtf16(text)) {
      // ToUtf16 cannot yield a lone surrogate from valid UTF-8, so the marker unit 1 is swapped
      // for one here.
      if (unit == 1) unit = 0xD800;
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    Write(bytes);
  }
  std::string ReadUtf16() {
    const std::string bytes = test_support::ReadWholeFile(path_);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string units;
    // Byte pairs combine low byte first, for example 0x41,0x00 gives 'A'; an odd trailing byte is
    // ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return FromUtf16(units);
  }
  std::optional<test_support::ScopedTempDir> temp_dir_;
  std::filesystem::path dir_;
  std::string path_;
};
}  // namespace

TEST_F(RegistryStoreTest, ReadsTypedValuesIgnoringCase) {
  Write(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Kestrovia\\Quorvane8]\r\n"
      "\"Language\"=dword:0000000a\r\n"
      "\"Prefs_XMLOutput\"=\"C:\\\\Tools\\\\ed \\\"x\\\".exe\"\r\n");
  TRegistryStore reg(path_);
  // dword:0000000a is hexadecimal, so it reads as 10; the key path and the value name match
  // despite their different case.
  EXPECT_EQ(reg.ReadInteger("software\\kestrovia\\quorvane8", "LANGUAGE"), 10u);
  EXPECT_EQ(reg.ReadString("Software\\kestrovia\\Quorvane8", "prefs_xmloutput"), "C:\\Tools\\ed \"x\".exe");
  EXPECT_FALSE(reg.Read("Software\\kestrovia\\Quorvane8", "Missing").has_value());
  // A value of the other type raises an error; it is never converted.
  EXPECT_THROW(reg.ReadString("Software\\kestrovia\\Quorvane8", "Language"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Software\\kestrovia\\Quorvane8", "Prefs_XMLOutput"), ERegistryException);
}

TEST_F(RegistryStoreTest, ReadsUtf16ExportOfTheWindowsEditor) {
  std::string text = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\k]\r\n\"N\"=\"\xC3\xA9\"\r\n";
  std::string utf16 = "\xFF\xFE";
  // The text is ASCII except for é, whose two UTF-8 bytes become the single unit E9 00; every
  // other byte gets a zero high byte.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xC3') {  // é as one UTF-16 unit
      utf16 += '\xE9';
      utf16 += '\0';
      ++i;
      continue;
    }
    utf16 += text[i];
    utf16 += '\0';
  }
  Write(utf16);
  TRegistryStore reg(path_);
  EXPECT_EQ(reg.ReadString("Software\\k", "n"), "\xC3\xA9");
}

TEST_F(RegistryStoreTest, EditorExportKeepsEveryLineItDoesNotRead) {
  const std::string kKey = "Software\\kestrovia\\Quorvane8";
  // The indexes of these lines are used below: 13 is "Odd", 16 is "PathX0", and 17 is "Other",
  // followed by the blank line at 18.
  const std::vector<std::string> lines = {
      "Windows Registry Editor Version 5.00",
      "",
      "[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8]",
      "\"Language\"=dword:00000003",
      "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\",
      "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\",
      "  2f,30",
      "\"Multi\"=hex(7):61,00,00,00,00,00",
      "\"Big\"=hex(b):01,00,00,00,00,00,00,00",
      "\"Expand\"=hex(2):25,00,55,00,53,00,45,00,52,00,25,00,5c,00,e9,00,00,00",
      "\"Unreadable\"=hex(2):zz",
      "\"Gone\"=-",
      "; a comment",
      "\"Odd\"=\"a\x01" "b\"",
      "",
      "[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8\\SinglePaths]",
      "\"PathX0\"=\"C:\\\\old\\\\\"",
      "\"Other\"=hex:ff",
      "",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteUtf16(text);

  TRegistryStore reg(path_);
  EXPECT_EQ(reg.ReadInteger(kKey, "Language"), 3u);
  // The hex(2) bytes decode as UTF-16LE, and the text ends at the 00,00 unit.
  EXPECT_EQ(reg.ReadString(kKey, "Expand"), "%USER%\\\xC3\xA9");
  // The lone high surrogate is decoded as U+FFFD, bytes EF BF BD.
  EXPECT_EQ(reg.ReadString(kKey, "Odd"), "a\xEF\xBF\xBD" "b");
  // "Gone"=- is a deletion line with no value, so reading it finds nothing and raises no error.
  EXPECT_FALSE(reg.Read(kKey, "Gone").has_value());
  // These values are kept without data, so both typed reads throw, and the message names the file
  // because TypeError passes FFileName.
  for (const char* name : {"Blob", "Multi", "Big", "Unreadable"}) {
    try {
      reg.ReadString(kKey, name);
      ADD_FAILURE() << name << " read as text";
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
    }
    EXPECT_THROW(reg.ReadInteger(kKey, name), ERegistryException) << name;
  }

  // PathX0 already exists and is changed in place; PathX1 is new and goes after the key's last
  // value line ("Other"), before the blank line.
  reg.Write(kKey + "\\SinglePaths", "PathX0", std::string("/new/"));
  reg.Write(kKey + "\\SinglePaths", "PathX1", std::string("C:\\old\\"));
  reg.Save();
  std::vector<std::string> expected = lines;
  // Even an unchanged line is written back from its decoded text, so the surrogate returns as
  // U+FFFD.
  expected[13] = "\"Odd\"=\"a\xEF\xBF\xBD" "b\"";  // the lone surrogate, as read
  expected[16] = "\"PathX0\"=\"/new/\"";
  expected.insert(expected.begin() + 18, "\"PathX1\"=\"C:\\\\old\\\\\"");
  std::string again;
  for (const std::string& line : expected) again += line + "\r\n";
  // The store was read with a UTF-16 byte-order mark, so it is saved in UTF-16LE again.
  EXPECT_EQ(ReadUtf16(), again);
}

TEST_F(RegistryStoreTest, SaveKeepsOtherKeysAndRoundTrips) {
  Write(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Keep\"=\"me\"\r\n");
  {
    TRegistryStore reg(path_);
    // Quote must escape the embedded quotes and the trailing backslash for this value to read back
    // whole.
    reg.Write("Software\\kestrovia\\Quorvane8", "Path0", std::string("/data/a \"b\"\\"));
    reg.Write("Software\\kestrovia\\Quorvane8", "Count", 42u);
    reg.Save();
  }
  TRegistryStore again(path_);
  EXPECT_EQ(again.ReadString("Software\\Other", "Keep"), "me");
  EXPECT_EQ(again.ReadString("Software\\kestrovia\\Quorvane8", "Path0"), "/data/a \"b\"\\");
  EXPECT_EQ(again.ReadInteger("Software\\kestrovia\\Quorvane8", "count"), 42u);
  // No temporary file may be left beside the store after an atomic save.
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

TEST_F(RegistryStoreTest, ValueAddedAfterAWrappedValueCutOffAtTheEndReadsBack) {
  const std::string key = "Software\\kestrovia\\Quorvane8";
  // The file ends either right after the wrapping backslash or after one more line break; in both
  // cases Write must insert a blank line before the new value.
  for (const char* end : {"", "\r\n"}) {
    Write("[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8]\r\n\"Bin\"=hex:01,02,\\" + std::string(end));
    {
      TRegistryStore reg(path_);
      reg.Write(key, "Added", std::string("x"));
      reg.Save();
    }
    // A second load and save must not add further lines or lose the value.
    for (int round = 0; round < 2; ++round) {  // stable over a second save
      TRegistryStore again(path_);
      EXPECT_EQ(again.ReadString(key, "Added"), "x") << "end " << end << ", round " << round;
      again.Save();
    }
  }
}

// Found by fuzzing: an unquoted last value ending in two backslashes took
// every value added after it in as its continuation.
TEST_F(RegistryStoreTest, OddLastLineStaysAsItIsAndSwallowsNothing) {
  const std::string key = "Software\\kestrovia\\Quorvane8";
  Write(test_support::ReadWholeFile(std::string(TARVELO_SOURCE_DIR) +
                                    "/fuzz/seeds/registry_file_fuzz/odd_last_line.reg"));
  for (int run = 0; run < 3; ++run) {
    TRegistryStore reg(path_);
    reg.Write(key, "Added" + std::to_string(run), std::string("x"));
    reg.Save();
  }
  TRegistryStore again(path_);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(again.ReadString(key, "Added" + std::to_string(run)), "x");
  const std::string text = test_support::ReadWholeFile(path_);
  // The line ends in a backslash, so it looks wrapped, yet it must come back exactly as read, and
  // the values added after it must stay separate values.
  EXPECT_NE(text.find("\r\n\"Dir\"=C:\\\\\r\n"), std::string::npos) << text;
  // A key line must not be repeated: find and rfind agree only when it occurs once.
  EXPECT_EQ(text.find("[HKEY_CURRENT_USER"), text.rfind("[HKEY_CURRENT_USER")) << text;
}

TEST_F(RegistryStoreTest, MalformedFileNamesFileAndLine) {
  Write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\k]\r\nName=\"x\"\r\n");
  try {
    TRegistryStore reg(path_);
    FAIL() << "no error";
  } catch (const EConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read \"" + path_ + "\", line 4"), std::string::npos) << e.what();
  }
}

TEST_F(RegistryStoreTest, MissingFileIsEmptyAndNotCreated) {
  TRegistryStore reg(path_);
  EXPECT_FALSE(reg.Read("Software\\k", "x").has_value());
  // The constructor returns early when the file cannot be opened and writes nothing.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(RegistryStoreTest, TextWithALineBreakIsRefusedAndTheStoreKept) {
  Write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\k]\r\n\"A\"=\"1\"\r\n");
  TRegistryStore reg(path_);
  reg.Write("Software\\k", "Path0", std::string("/a\nb"));
  // Save throws before it writes the file, so the file on disk still holds "1".
  EXPECT_THROW(reg.Save(), EConfigError);
  EXPECT_EQ(TRegistryStore(path_).ReadString("Software\\k", "A"), "1");
}
