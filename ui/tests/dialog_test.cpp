// The converter dialog on the stand-in backend: its states, what Select asks
// of the Open-file dialog, which operation Convert picks by name, the
// progress range's rules and scaling, and conversions of real files in both
// directions through the dialog services.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/datagen.h"
#include "ui/tests/fixture.h"

using namespace converter;

namespace ui::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory for one test, removed afterwards.
class Scratch {
 public:
  // Needs a running test: current_test_info() is null outside one. The directory's name comes from
  // the suite and test names, so a run that broke off can leave it behind; it is emptied here
  // first, and no test starts with old files in it.
  Scratch() {
    const auto* const info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "lzwconv-ui-" + std::string(info->test_suite_name()) + "-" + info->name();
    // Left in, a slash would split the name into nested directories, of which the destructor would
    // remove only the innermost. "Names/ConvertRoutes" with "ByTheNamesEnding/0" becomes
    // "Names_ConvertRoutes-ByTheNamesEnding_0".
    for (char& c : name) c = c == '/' ? '_' : c;  // parameterised tests: "Suite/Name/0"
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Scratch() {
    // The overload with an error code reports a failed removal through it instead of throwing,
    // which in a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Only joins the names; the file need not exist, which the routing tests rely on.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as empty, not as an error, so a comparison with non-empty
// content also proves that the file is there. The stream-buffer iterators take every byte, white
// space included.
Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ConverterDialog, ReadyAfterSetUp) {
  TProgram program;
  TConverterDlgClient& dialog = program.Dialog();
  EXPECT_EQ(program.Control(kIdPathBox).Text, "");
  EXPECT_EQ(program.Control(kIdPathBox).TextLimit, 254);
  EXPECT_FALSE(program.Control(kIdConvert).Enabled);
  // The button is asked both ways: as the backend's window above, and through the dialog's own
  // object here.
  EXPECT_FALSE(dialog.ConvertButton().IsWindowEnabled());
  std::int32_t low = -1, high = -1;
  dialog.Gauge().GetRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100);
  EXPECT_EQ(dialog.Gauge().GetValue(), 0);
  EXPECT_EQ(program.Control(kIdGauge).GaugeHigh, 100);
  EXPECT_EQ(program.Control(kIdGauge).GaugeValue, 0);
  EXPECT_EQ(dialog.GetSelectedPath(), "");
  // The transfer record is all zero and was copied in, never back.
  for (const char c : TConverterDlgClient::TransferRecord().PathText) EXPECT_EQ(c, '\0');
}

TEST(ConverterDialog, SelectAsksForAnExistingWritableFile) {
  TProgram program;
  program.Backend().OpenFileAnswers.push_back("/home/user/report.txt");
  // A range and position unlike those after set-up (0 to 100, at 0), so that the return to 0 and
  // the kept limit of 50 can both be seen below.
  program.Dialog().SetProgressRange(0, 50);
  program.Dialog().SetProgressPosition(20);
  // Drops the calls of set-up and of the two progress setters; the exact comparison of the log
  // below then covers CmSelect alone.
  program.Backend().ClearLog();
  program.Dialog().CmSelect();
  ASSERT_EQ(program.Backend().OpenRequests().size(), 1u);
  const TOpenFileRequest& request = program.Backend().OpenRequests()[0];
  EXPECT_EQ(request.Owner, program.Dialog().GetHandle());
  ASSERT_EQ(request.Filters.size(), 2u);
  EXPECT_EQ(request.Filters[0].Name, "All files");
  EXPECT_EQ(request.Filters[0].Pattern, "*.*");
  EXPECT_EQ(request.Filters[1].Name, "LZW files");
  EXPECT_EQ(request.Filters[1].Pattern, "*.lzw");
  EXPECT_EQ(request.FilterIndex, 1);
  EXPECT_EQ(request.BufferSize, 254u);
  EXPECT_EQ(request.Flags, kOfnFileMustExist | kOfnHideReadOnly | kOfnNoReadOnlyReturn);
  // Cleared before the Open-file dialog showed, filled after it.
  EXPECT_EQ(program.Backend().Log(),
            (std::vector<std::string>{"SetText 101 ", "EnableWindow 1 off", "SetGaugeValue 104 0",
                                      "RunOpenFileDialog", "SetText 101 /home/user/report.txt",
                                      "EnableWindow 1 on"}));
  EXPECT_EQ(program.Dialog().GetSelectedPath(), "/home/user/report.txt");
  // Position 0 within the limits the last operation left.
  EXPECT_EQ(program.Control(kIdGauge).GaugeHigh, 50);
}

TEST(ConverterDialog, SelectCancelledLeavesItCleared) {
  TProgram program;
  // One answer for each CmSelect below. The last is 3 + 251 = 254 characters, which with a
  // terminating null makes 255, one more than the request's BufferSize of 254.
  program.Backend().OpenFileAnswers = {"/x/first.txt", std::nullopt,
                                       "/x/" + std::string(251, 'n')};  // 254 characters
  program.Dialog().CmSelect();
  EXPECT_EQ(program.Dialog().GetSelectedPath(), "/x/first.txt");
  // The first pass must clear the path that the selection above stored. The second starts from an
  // empty box and shows that the overlong path is neither stored nor cut to fit.
  for (int i = 0; i < 2; ++i) {  // cancelled, then a path that does not fit
    program.Dialog().CmSelect();
    EXPECT_EQ(program.Dialog().GetSelectedPath(), "");
    EXPECT_FALSE(program.Control(kIdConvert).Enabled);
    EXPECT_EQ(program.Control(kIdGauge).GaugeValue, 0);
  }
  // Neither a cancelled selection nor an overlong path is reported to the user.
  EXPECT_TRUE(program.Backend().Boxes().empty());
}

struct RouteCase {
  const char* path;
  const char* message;  // the file does not exist: the message says which way
};
std::ostream& operator<<(std::ostream& out, const RouteCase& c) { return out << c.path; }

class ConvertRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ConvertRoutes, ByTheNamesEnding) {
  // A new, empty directory guarantees that the named file is missing, so either operation stops at
  // once with its own message and no conversion takes place.
  Scratch scratch;
  TProgram program;
  const std::string path = scratch / GetParam().path;
  program.SetPath(path);
  program.Dialog().CmConvert();
  ASSERT_EQ(program.Backend().Boxes().size(), 1u);
  EXPECT_EQ(program.Backend().Boxes()[0].Text, GetParam().message);
  EXPECT_EQ(program.Backend().Boxes()[0].Caption, kApplicationName);
  EXPECT_EQ(program.Backend().Boxes()[0].Type, kMbOk);
  EXPECT_EQ(program.Backend().Boxes()[0].Owner, program.Dialog().GetHandle());
  // Convert closes nothing: the dialog, its path and Convert remain.
  EXPECT_NE(program.Dialog().GetHandle(), nullptr);
  EXPECT_EQ(program.Dialog().GetSelectedPath(), path);
  EXPECT_TRUE(program.Control(kIdConvert).Enabled);
}

constexpr const char* kRestore = "LZW file not found";
constexpr const char* kCompress = "Source file not found";
// The ending counts in any mix of cases, but only at the very end and with its dot: "a.lzw.txt"
// and "alzw" are compressed. Since the scratch directory precedes each name, even ".lzw" is tested
// as the end of a longer path.
INSTANTIATE_TEST_SUITE_P(Names, ConvertRoutes,
                         ::testing::Values(RouteCase{"a.LZW", kRestore}, RouteCase{"a.Lzw", kRestore},
                                           RouteCase{"a.lzw", kRestore}, RouteCase{".lzw", kRestore},
                                           RouteCase{"a.lzw.txt", kCompress},
                                           RouteCase{"a.zlw", kCompress},
                                           RouteCase{"alzw", kCompress}));

TEST(ConverterDialog, ShortTextsAreCompressed) {
  // Each text is shorter than the four characters of ".lzw", so there is no full ending to
  // compare. The names are relative: the test expects no file "lzw" or "a" in the working
  // directory. A new program for each text keeps the count of boxes at one.
  for (const char* text : {"lzw", "a", ""}) {
    TProgram program;
    program.SetPath(text);
    program.Dialog().CmConvert();
    ASSERT_EQ(program.Backend().Boxes().size(), 1u) << text;
    EXPECT_EQ(program.Backend().Boxes()[0].Text, kCompress) << text;
  }
}

// The dialog takes 64-bit limits and positions, while the gauge holds 32-bit ones; the last three
// fields are what the gauge must end up with.
struct RangeCase {
  const char* name;
  std::int64_t low, high, position;
  std::int32_t gaugeLow, gaugeHigh, gaugeValue;
};
std::ostream& operator<<(std::ostream& out, const RangeCase& c) { return out << c.name; }

class ProgressRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ProgressRange, ClampsAndScales) {
  const RangeCase& c = GetParam();
  TProgram program;
  // The range goes first, because the position is clamped to the limits in force when it is set.
  program.Dialog().SetProgressRange(c.low, c.high);
  program.Dialog().SetProgressPosition(c.position);
  std::int32_t low = 0, high = 0;
  program.Dialog().Gauge().GetRange(low, high);
  EXPECT_EQ(low, c.gaugeLow);
  EXPECT_EQ(high, c.gaugeHigh);
  EXPECT_EQ(program.Dialog().Gauge().GetValue(), c.gaugeValue);
  EXPECT_EQ(program.Control(kIdGauge).GaugeLow, c.gaugeLow);
  EXPECT_EQ(program.Control(kIdGauge).GaugeHigh, c.gaugeHigh);
}

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMax4G = 4294967295LL;
// A high not above low becomes low + 1: 5, 3 gives 5, 6. Ranges too large for the gauge are
// measured from 0 and halved: 4294967295 becomes 2147483647, and position 2147483648 becomes
// 1073741824, which is 1 << 30. In the last case the span is 4294967295 - 2147483647 = 2147483648,
// one more than 32 bits with sign can hold, so the gauge runs from 0 to 1073741824 and the low
// position shows as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressRange,
    ::testing::Values(
        RangeCase{"empty file: 0, 0 gives 0, 1", 0, 0, 1, 0, 1, 1},
        RangeCase{"low above high", 5, 3, 6, 5, 6, 6},
        RangeCase{"within", 0, 1000, 250, 0, 1000, 250},
        RangeCase{"above high stores high", 0, 1000, 5000, 0, 1000, 1000},
        RangeCase{"below low stores low", 10, 1000, -7, 10, 1000, 10},
        RangeCase{"largest 32-bit range", 0, kMax32, kMax32, 0, kMax32, kMax32},
        RangeCase{"4 GiB - 1 scaled by 2, full", 0, kMax4G, kMax4G, 0, kMax4G >> 1, kMax4G >> 1},
        RangeCase{"4 GiB - 1 scaled by 2, half", 0, kMax4G, 2147483648LL, 0, kMax4G >> 1, 1 << 30},
        RangeCase{"4 GiB - 1 scaled, above high", 0, kMax4G, kMax4G + 10, 0, kMax4G >> 1, kMax4G >> 1},
        RangeCase{"range past 2^31 from a high low", kMax32, kMax4G, kMax32, 0,
                  (kMax4G - kMax32) >> 1, 0}));

TEST(ConverterDialog, ConvertsBothWaysAndAgain) {
  Scratch scratch;
  const std::string file = scratch / "report.txt";
  Bytes original = lzw::datagen::Generate(lzw::datagen::Kind::Text, 300000, 5);
  Write(file, original);
  TProgram program;
  // The second answer names a file that does not exist yet; the first conversion writes it.
  program.Backend().OpenFileAnswers = {file, file + ".LZW"};
  program.Dialog().CmSelect();
  program.Dialog().CmConvert();
  ASSERT_EQ(program.Backend().Boxes().size(), 1u);
  EXPECT_EQ(program.Backend().Boxes()[0].Text, "Done!");
  const Bytes container = Read(file + ".LZW");
  // Stops the test here if the container is missing or short, before its first byte is read.
  ASSERT_GT(container.size(), 14u);
  EXPECT_EQ(container[0], 'R');
  // When compressing, the gauge counts the source's bytes, so it ends at the file's size.
  EXPECT_EQ(program.Dialog().Gauge().GetValue(), 300000);
  EXPECT_EQ(program.Control(kIdGauge).GaugeValue, 300000);  // full is drawn
  EXPECT_TRUE(program.Control(kIdConvert).Enabled);
  EXPECT_EQ(program.Dialog().GetSelectedPath(), file);

  // With the source gone, the bytes compared further down can only be those that the restoring
  // wrote.
  std::filesystem::remove(file);
  program.Dialog().CmSelect();
  program.Dialog().CmConvert();
  ASSERT_EQ(program.Backend().Boxes().size(), 2u);
  EXPECT_EQ(program.Backend().Boxes()[1].Text, "Done!");
  EXPECT_EQ(Read(file), original);
  std::int32_t low = 0, high = 0;
  program.Dialog().Gauge().GetRange(low, high);
  EXPECT_EQ(program.Dialog().Gauge().GetValue(), high);  // one step per chunk, all done

  // The same plain file again, now much shorter: the container is written
  // anew, with nothing of the first left.
  original.resize(1000);
  Write(file, original);
  // Both prepared answers are used up, so the path is set directly instead of through CmSelect.
  program.SetPath(file);
  program.Dialog().CmConvert();
  ASSERT_EQ(program.Backend().Boxes().size(), 3u);
  EXPECT_EQ(program.Backend().Boxes()[2].Text, "Done!");
  // A container overwritten in place without being cut would be at least as long as the first one.
  EXPECT_LT(Read(file + ".LZW").size(), container.size());
}

}  // namespace
}  // namespace ui::testing
