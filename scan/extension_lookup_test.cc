#include "scan/extension_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/global_objects.h"

namespace {


// The lookup against the plain one on a second copy of the table, name by
// name: cached and uncached extensions, case, no dot, a trailing dot, one
// longer than a cache key, one in more categories than a slot holds, new
// extensions (added as Other, found afterwards) and enough distinct ones that
// cache slots are shared and replaced.
TEST(ExtensionLookupTest, AgreesWithThePlainLookupNameByName) {
  const test_support::ScopedTempDir dir("tarvelo-extlookup-");
  const std::string folder = (dir.path() / "").string();
  auto list = [&](const std::string& base, const std::string& content) {
    std::ofstream(folder + base + ".txt", std::ios::binary) << content;
  };
  list("Temp", "*.tmp\nmp3\n");
  list("Audio", "mp3\nogg\nmp3\nwide\n");
  list("Movie", "ogg\nwide\n");
  list("Custom1", "mp3\nwide\nabcdefghijklmnopq\n");
  list("Custom2", "wide\n");
  list("Custom3", "wide\n");
  list("Custom4", "wide\n");

  std::vector<std::string> names = {
      "a.mp3", "B.MP3", "c.Mp3", "song.ogg", "noext", "dot.", ".mp3", "x.tmp", "x.TMP", "a.b.ogg",
      "many.wide", "many.WIDE", "long.abcdefghijklmnopq", "long.ABCDEFGHIJKLMNOPQ", "longer.abcdefghijklmnopqr",
      "sixteen.abcdefghijklmnop", "new.zz", "again.ZZ", "new.zz", "a.mp3", "noext2", "odd.\xff\xfe", "nul.a"};
  names.back().push_back('\0');
  for (int i = 0; i < 600; ++i) names.push_back("n" + std::to_string(i) + ".e" + std::to_string(i % 300));
  for (const std::string& n : std::vector<std::string>(names)) names.push_back(n);  // everything again, cached

  for (int mode : {0, 2}) {
    TFileExtensionsObject cached, plain;
    ASSERT_TRUE(cached.LoadFileExtensionsFrom(folder));
    ASSERT_TRUE(plain.LoadFileExtensionsFrom(folder));
    TExtensionLookup lookup(cached, mode);
    for (const std::string& name : names) {
      TExtensionExistsIn want = plain.GetExtensionCategoryID(ExtensionOf(name), mode);
      if (want.NotFound) {
        plain.AddExtension({ExtensionOf(name), kCategoryOther, 0, 0});
        want = plain.GetExtensionCategoryID(ExtensionOf(name), mode);
      }
      std::vector<std::pair<int, int32_t>> expected, got;
      for (int c = 1; c < kCategoryCount; ++c)
        if (want.CategoryLocation[c] != -1) expected.emplace_back(c, want.CategoryLocation[c]);
      for (const TExtensionHit& hit : lookup.Find(name)) got.emplace_back(hit.Category, hit.At);
      ASSERT_EQ(got, expected) << "mode " << mode << " name " << name;
    }
    ASSERT_EQ(cached.CategoryExtensions.size(), plain.CategoryExtensions.size());
    for (size_t i = 0; i < plain.CategoryExtensions.size(); ++i)
      EXPECT_EQ(cached.CategoryExtensions[i].Name, plain.CategoryExtensions[i].Name);
  }
}

}  // namespace
