/*
 * Checks the Prometheus text by parsing it back. Figures gives a baseline run on "/srv/" from
 * "host", and Samples maps each series (name with labels) to its value, so at() throws on any
 * series that is missing. Figures that must be absent are searched for in the raw text. Further
 * tests cover the path label, the fixed file name per folder, grouping the largest folders with
 * their rest, and category figures built from a scan.
 */
#include "reports/monitoring/prometheus_metrics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>

namespace {

// The trailing separator of "/srv/" makes every expected label read path="/srv"; drive, growth,
// forecast and folder figures keep their defaults, which the first test expects to yield no
// series.
TMonitoringFigures Figures() {
  TMonitoringFigures f;
  f.Path = "/srv/";
  f.Computer = "host";
  f.Bytes = 1500;
  f.SizeOnDisk = 8192;
  f.Files = 3;
  f.Folders = 2;
  f.ScanSeconds = 0.25;
  f.ScanEndedUnix = 1700000000;
  return f;
}

// Sample lines by series (name and labels) -> value.
std::map<std::string, std::string> Samples(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Split at the last space, because a label value may hold spaces while the value never does:
    // `x{folder="a (2)"} 500` maps to "500".
    const size_t space = line.rfind(' ');
    out[line.substr(0, space)] = line.substr(space + 1);
  }
  return out;
}

TEST(PrometheusMetricsTest, UnknownFiguresAreLeftOutNotFaked) {
  const std::string text = PrometheusMetrics(Figures());
  const auto s = Samples(text);
  const std::string labels = "{path=\"/srv\",computer=\"host\"}";
  EXPECT_EQ(s.at("tarvelo_scan_success" + labels), "1");
  EXPECT_EQ(s.at("tarvelo_build_info{path=\"/srv\",computer=\"host\",version=\"" TARVELO_VERSION "\"}"), "1");
  EXPECT_EQ(s.at("tarvelo_scan_size_bytes" + labels), "1500");
  EXPECT_EQ(s.at("tarvelo_scan_duration_seconds" + labels), "0.25");
  EXPECT_EQ(s.at("tarvelo_scan_end_time_seconds" + labels), "1700000000");
  // Searched as prefixes of the raw text, so "tarvelo_growth" rules out that family in every
  // window.
  for (const char* absent : {"tarvelo_drive_size_bytes", "tarvelo_drive_free_bytes", "tarvelo_drive_avail_bytes", "tarvelo_growth",
                             "tarvelo_drive_time_until_full_seconds", "tarvelo_folder_size_bytes"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Every family is introduced once, gauges only.
  EXPECT_NE(text.find("# HELP tarvelo_scan_files Files in the scanned folder.\n"
                      "# TYPE tarvelo_scan_files gauge\n"),
            std::string::npos);
  EXPECT_EQ(text.find("counter"), std::string::npos);
}

TEST(PrometheusMetricsTest, GrowthInBytesPerSecondAndTheForecastInSeconds) {
  TMonitoringFigures f = Figures();
  f.DriveBytes = 1000;
  f.DriveFree = 400;
  // 259200 is expected as 3 bytes per second in the 7d window, i.e. divided by 86400; the 30-day
  // figure is unset and must get no series.
  f.GrowthWeek = 86400.0 * 3;
  f.Full = {TFullForecast::Days, 1.5};
  const auto s = Samples(PrometheusMetrics(f));
  const std::string labels = "path=\"/srv\",computer=\"host\"";
  EXPECT_EQ(s.at("tarvelo_growth_bytes_per_second{" + labels + ",window=\"7d\"}"), "3");
  EXPECT_FALSE(s.contains("tarvelo_growth_bytes_per_second{" + labels + ",window=\"30d\"}"));
  // 1.5 days times 86400 gives 129600 seconds.
  EXPECT_EQ(s.at("tarvelo_drive_time_until_full_seconds{" + labels + "}"), "129600");
  EXPECT_EQ(s.at("tarvelo_drive_free_bytes{" + labels + "}"), "400");
  EXPECT_EQ(s.at("tarvelo_drive_avail_bytes{" + labels + "}"), "400");
  f.Full = {TFullForecast::NotGrowing, 0};
  // A drive that is not filling has no forecast series at all rather than a made-up value.
  EXPECT_EQ(PrometheusMetrics(f).find("until_full"), std::string::npos);
}

TEST(PrometheusMetricsTest, GroupsBeyondTheTopAreSummedAndEveryLabelValueIsUnique) {
  // By bytes the top four are big (900), a real folder named __other__ (500), a\xFF (300) and
  // a\xC3\xBF (200); small and tiny sum to a rest of 11 bytes in 2 files.
  std::vector<TGroupFigure> groups = {{"small", 1, 10},  {"__other__", 2, 500}, {"a\xFF", 1, 300},
                                      {"a\xC3\xBF", 1, 200}, {"big\"\\\n", 5, 900}, {"tiny", 1, 1}};
  TMonitoringFigures f = Figures();
  f.TopFolders = LargestGroups(groups, 4);
  ASSERT_EQ(f.TopFolders.size(), 5u);
  EXPECT_TRUE(f.TopFolders.back().Rest);
  EXPECT_EQ(f.TopFolders.back().Bytes, 11);
  EXPECT_EQ(f.TopFolders.back().Files, 2);
  const auto s = Samples(PrometheusMetrics(f));
  const std::string series = "tarvelo_folder_size_bytes{path=\"/srv\",computer=\"host\",folder=";
  // The quote, backslash and line feed of the name come out escaped.
  EXPECT_EQ(s.at(series + "\"big\\\"\\\\\\n\"}"), "900");
  // The summed rest keeps the plain name, so the real folder of that name gets the suffix " (2)".
  EXPECT_EQ(s.at(series + "\"__other__\"}"), "11");    // the rest
  EXPECT_EQ(s.at(series + "\"__other__ (2)\"}"), "500");  // a folder of that name
  // The invalid byte turns into the same bytes as the next folder's valid name, so that one,
  // smaller, gets " (2)".
  EXPECT_EQ(s.at(series + "\"a\xC3\xBF\"}"), "300");   // the byte 0xFF read as Latin-1
  EXPECT_EQ(s.at(series + "\"a\xC3\xBF (2)\"}"), "200");
  EXPECT_EQ(LargestGroups(groups, 6).size(), 6u) << "nothing left over, no rest";
}

TEST(PrometheusMetricsTest, DriveSeriesCarryTheLabelsOfNodeExporter) {
  TMonitoringFigures f = Figures();
  f.DriveBytes = 1000;
  f.DriveFree = 400;
  f.Full = {TFullForecast::Days, 2};
  const std::string plain = "path=\"/srv\",computer=\"host\"";
  EXPECT_TRUE(Samples(PrometheusMetrics(f)).contains("tarvelo_drive_size_bytes{" + plain + "}"));
  // With drive details only the drive series gain node_exporter's labels; scan series stay plain,
  // and 2 days become 172800 seconds.
  f.Drive = {"/srv", "/dev/sdb1", "ext4"};
  const auto s = Samples(PrometheusMetrics(f));
  const std::string drive = plain + ",mountpoint=\"/srv\",device=\"/dev/sdb1\",fstype=\"ext4\"}";
  EXPECT_EQ(s.at("tarvelo_drive_size_bytes{" + drive), "1000");
  EXPECT_EQ(s.at("tarvelo_drive_free_bytes{" + drive), "400");
  EXPECT_EQ(s.at("tarvelo_drive_time_until_full_seconds{" + drive), "172800");
  EXPECT_TRUE(s.contains("tarvelo_scan_size_bytes{" + plain + "}"));
}

TEST(PrometheusMetricsTest, PathsWithoutTheirTrailingSeparator) {
  // Both separators are stripped in the same build, but a root ("/", "C:\") keeps its own and a
  // path without one is unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/data/", "/srv/data"}, {"/", "/"},     {"C:\\", "C:\\"}, {"C:\\Data\\", "C:\\Data"},
      {"\\\\nas\\share\\", "\\\\nas\\share"}, {"/srv", "/srv"}};
  for (const auto& [path, label] : cases) EXPECT_EQ(PathLabel(path), label) << path;
}

TEST(PrometheusMetricsTest, AFailedRunSaysSoWithTheFiguresItHas) {
  const auto failed = Samples(PrometheusMetrics(Figures(), false));
  EXPECT_EQ(failed.at("tarvelo_scan_success{path=\"/srv\",computer=\"host\"}"), "0");
  EXPECT_EQ(failed.at("tarvelo_scan_files{path=\"/srv\",computer=\"host\"}"), "3");
  // Measured false writes success 0 even though true is passed, keeps build_info, and writes no
  // scan figures.
  TMonitoringFigures none;
  none.Measured = false;
  none.Path = "/gone/";
  none.Computer = "host";
  const std::string text = PrometheusMetrics(none, true);
  EXPECT_NE(text.find("tarvelo_scan_success{path=\"/gone\",computer=\"host\"} 0\n"), std::string::npos);
  EXPECT_NE(text.find("tarvelo_build_info"), std::string::npos);
  EXPECT_EQ(text.find("tarvelo_scan_files"), std::string::npos) << "nothing measured, nothing faked";
}

TEST(PrometheusMetricsTest, OneFixedFileNamePerFolder) {
  // A trailing separator does not change the name, and the prefix shows the separators as
  // underscores.
  const std::string name = MetricsFileNameOf("/srv/data/");
  EXPECT_EQ(name, MetricsFileNameOf("/srv/data"));
  EXPECT_EQ(name.rfind("tarvelo_srv_data_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".prom");
  for (const char* other : {"/srv_data/", "/srv/Data/", "/srv/data/x/", "/"})
    EXPECT_NE(MetricsFileNameOf(other), name) << other;
  // Spaces, quotes, line feeds and a non-ASCII byte must leave only letters, digits, underscores
  // and dots; the cast keeps isalnum defined for bytes above 0x7F.
  for (char c : MetricsFileNameOf("/a b/\"\n\xFF/"))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') << c;
}

TEST(PrometheusMetricsTest, CategoriesByFixedIdentifiersAndCustomOnesOnlyWhenDefined) {
  TScanDetails scan;
  scan.ScanPath = "/srv/";
  scan.ExtensionSpread[3] = {2, 300};  // graphics
  scan.ExtensionSpread[9] = {1, 50};   // files no list names
  scan.ExtensionSpread[12] = {1, 70};  // Custom3: found, though no list defines it
  std::array<bool, kCategoryCount> defined{};
  defined[10] = true;  // Custom1 has a list
  const TMonitoringFigures f = MonitoringFiguresOf(scan, -1, -1, {}, "host", defined, 100, nullptr);
  std::map<std::string, int64_t> bytes;
  for (const TGroupFigure& g : f.Categories) bytes[g.Name] = g.Bytes;
  EXPECT_EQ(bytes.at("graphics"), 300);
  EXPECT_EQ(bytes.at("other"), 50);
  EXPECT_EQ(bytes.at("custom1"), 0);
  EXPECT_EQ(bytes.at("custom3"), 70);
  // custom2 has neither a list nor files, so it is absent, while custom1 is listed with 0 bytes
  // because its list is defined.
  EXPECT_FALSE(bytes.contains("custom2"));
  EXPECT_EQ(bytes.size(), 11u);  // programs to compressed, other, custom1 and custom3
  // Identifiers count from 1 for programs; custom1 to custom10 run from index 10 to 19.
  EXPECT_EQ(CategoryIdentifier(1), "programs");
  EXPECT_EQ(CategoryIdentifier(19), "custom10");
}

}  // namespace
