// The application and its main frame on the stand-in backend: what the
// frame is made as, the show-state rule, the ways a run ends (all with 0),
// a close request during a conversion, the ignored command line, and an
// exception that escapes the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/datagen.h"
#include "ui/tests/fixture.h"

using namespace converter;

namespace ui::testing {
namespace {

// TProgram has already run the instance initialisation in its constructor, so the frame and its
// dialog exist here although the loop never runs.
TEST(Application, FrameHoldsTheDialog) {
  TProgram program;
  const TFakeWindow& frame = *program.Backend().Frame();
  EXPECT_EQ(frame.Text, kApplicationName);
  EXPECT_EQ(frame.Style, 0x12CA0000u);
  EXPECT_NE(frame.ExStyle & kWsExAppWindow, 0u);
  // The group id is expected twice, so a frame that received only one of its two icons fails here.
  EXPECT_EQ(frame.Icons, (std::vector<int>{kIconGroupId, kIconGroupId}));
  // The frame's client area is the dialog's size.
  const TFakeWindow& dialog = *TRecordingBackend::Window(program.Dialog().GetHandle());
  EXPECT_EQ(dialog.Parent, &frame);
  EXPECT_EQ(frame.Size, (TSize{dialog.Size.Width + TRecordingBackend::kFrameBorder.Width,
                               dialog.Size.Height + TRecordingBackend::kFrameBorder.Height}));
  // The client's size changes: the frame follows.
  TRecordingBackend::Window(program.Dialog().GetHandle())->Size = TSize{400, 300};
  static_cast<TWindowEvents&>(*dialog.Events).OnResized();
  EXPECT_EQ(frame.Size.Width, 400 + TRecordingBackend::kFrameBorder.Width);
}

// The application and frame are built by hand because TProgram would set up the converter's own
// frame. The backend and the start-up values are set first, as TProgram does, and the inner block
// destroys frame and app before the backend is taken away.
TEST(Application, MissingIconIsNoError) {
  TRecordingBackend backend(ProgramResources());
  SetBackend(&backend);
  SetStartUpValues(TStartUpValues{});
  {
    TApplication app("no icon");
    TFrameWindow frame(nullptr, "no icon", new TConverterDlgClient(nullptr), true);
    // Both icon calls use an id that is expected to have no icon, and both come before Create. The
    // frame must still be created and shown, just with no icon recorded.
    frame.SetIcon(&app, 4711);
    frame.SetIconSm(&app, 4711);
    frame.Create();
    frame.ShowWindow(kSwShowNormal);
    EXPECT_TRUE(backend.Frame()->Icons.empty());
    EXPECT_EQ(backend.Frame()->ShowState, kSwShowNormal);
  }
  SetBackend(nullptr);
}

// The pair is the show state requested at start-up, then the one the program must use.
class ShowState : public ::testing::TestWithParam<std::pair<int, int>> {};

// The value is checked in the application and again in the frame's window, so the rule must be
// applied and also passed on. A request of 3 must arrive as 1, while 7 stays 7.
TEST_P(ShowState, ZeroAndSevenStayEverythingElseIsNormal) {
  const auto [requested, used] = GetParam();
  TProgram program(requested);
  EXPECT_EQ(program.App().nCmdShow, used);
  EXPECT_EQ(program.Backend().Frame()->ShowState, used);
}

INSTANTIATE_TEST_SUITE_P(Rule, ShowState,
                         ::testing::Values(std::pair{0, 0}, std::pair{7, 7}, std::pair{1, 1},
                                           std::pair{2, 1}, std::pair{3, 1}, std::pair{6, 1},
                                           std::pair{10, 1}));

// Ways to end a run, from each state of the dialog.
enum class Ending { Exit, Escape, CloseRequest };
// With `converted` set, Convert is pressed before the ending, so the run ends from a dialog that
// has already finished an operation.
struct EndCase {
  Ending how;
  bool converted;
};
// Lets the test framework name a failing case in words: Exit after a conversion prints as "0
// converted".
std::ostream& operator<<(std::ostream& out, const EndCase& c) {
  return out << static_cast<int>(c.how) << (c.converted ? " converted" : " ready");
}

class RunEnds : public ::testing::TestWithParam<EndCase> {};

void End(TRecordingBackend& backend, Ending how) {
  switch (how) {
    case Ending::Exit: backend.Click(kIdExit); break;
    case Ending::Escape: backend.PressEscape(); break;
    case Ending::CloseRequest: backend.RequestClose(); break;
  }
}

TEST_P(RunEnds, WithZero) {
  TProgram program;
  TRecordingBackend& backend = program.Backend();
  if (GetParam().converted) {
    program.SetPath("/nonexistent/a.txt");
    backend.Click(kIdConvert);
    // Given once the conversion has shown its box: input given before,
    // during the conversion, is dropped.
    backend.WhileBoxShows = [&](const TShownBox&) { End(backend, GetParam().how); };
  } else {
    End(backend, GetParam().how);
  }
  EXPECT_EQ(program.App().Run(), 0);
  EXPECT_EQ(program.Frame().GetHandle(), nullptr);
  EXPECT_EQ(program.Frame().GetClientWindow()->GetHandle(), nullptr);
  EXPECT_EQ(program.Backend().LogOf("PostQuit"), (std::vector<std::string>{"PostQuit 0"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, RunEnds,
                         ::testing::Values(EndCase{Ending::Exit, false}, EndCase{Ending::Escape, false},
                                           EndCase{Ending::CloseRequest, false},
                                           EndCase{Ending::Exit, true}, EndCase{Ending::Escape, true},
                                           EndCase{Ending::CloseRequest, true}));

// Writes 400000 random bytes made from `seed` to `path`: a source whose
// conversion takes a while.
void WriteRandomFile(const std::filesystem::path& path, std::uint64_t seed) {
  const auto bytes = lzw::datagen::Generate(lzw::datagen::Kind::Random, 400000, seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Exit follows the ignored click so that the run can end. The empty list of boxes is the proof:
// had Convert run, even an empty path would have brought up a message.
TEST(Application, DisabledConvertCannotBePressed) {
  TProgram program;
  program.Backend().Click(kIdConvert);  // disabled at the start: nothing
  program.Backend().Click(kIdExit);
  EXPECT_EQ(program.App().Run(), 0);
  EXPECT_TRUE(program.Backend().Boxes().empty());
}

// A close request while a conversion runs is acted on once the conversion
// and its message box have finished; input meanwhile is dropped.
TEST(Application, CloseDuringAConversionWaitsForItsEnd) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "lzwconv-ui-close.dat";
  WriteRandomFile(file, 3);
  TProgram program;
  TRecordingBackend& backend = program.Backend();
  program.SetPath(file.string());
  bool asked = false;
  std::int32_t gaugeWhenAsked = -1;
  backend.OnPump = [&] {
    if (asked) return;
    asked = true;
    gaugeWhenAsked = program.Dialog().Gauge().GetValue();
    backend.RequestClose();  // the window system's close request, mid-conversion
    backend.Click(kIdSelect);  // and a click, which a busy window drops
  };
  bool frameUpWithTheBox = false;
  backend.WhileBoxShows = [&](const TShownBox&) {
    frameUpWithTheBox = program.Frame().GetHandle() != nullptr;
  };
  backend.Click(kIdConvert);
  EXPECT_EQ(program.App().Run(), 0);
  ASSERT_TRUE(asked);
  EXPECT_GT(gaugeWhenAsked, 0);
  EXPECT_LT(gaugeWhenAsked, 400000);
  ASSERT_EQ(backend.Boxes().size(), 1u);
  EXPECT_EQ(backend.Boxes()[0].Text, "Done!");
  EXPECT_TRUE(frameUpWithTheBox);
  // The frame closed after the box; the click given during the conversion
  // was dropped, not run afterwards.
  const std::vector<std::string>& log = backend.Log();
  const auto box = std::find(log.begin(), log.end(), "MessageBoxClosed");
  const auto destroyed = std::find(log.begin(), log.end(), "DestroyWindow frame");
  ASSERT_NE(destroyed, log.end());
  EXPECT_LT(box, destroyed);
  EXPECT_EQ(std::count(log.begin(), log.end(), "InputDropped"), 1);
  EXPECT_TRUE(backend.OpenRequests().empty());
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".LZW");
}

// A close request given after the conversion's last pump (here the only
// one, at its first step) is taken as the box comes, not met by the box:
// the program still ends once the box is closed. (Qt on X drops a close
// request for a window that a modal box blocks.)
TEST(Application, CloseAfterTheLastPumpIsKeptForTheEnd) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "lzwconv-ui-late-close.dat";
  WriteRandomFile(file, 4);
  TProgram program;
  TRecordingBackend& backend = program.Backend();
  backend.FrozenClock = true;
  program.SetPath(file.string());
  int pumpsBefore = -1;
  backend.OnPump = [&] {
    if (pumpsBefore >= 0) return;
    pumpsBefore = backend.Pumps();
    backend.RequestClose();
  };
  int pumpsWithTheBox = -1;
  backend.WhileBoxShows = [&](const TShownBox&) { pumpsWithTheBox = backend.Pumps(); };
  backend.Click(kIdConvert);
  EXPECT_EQ(program.App().Run(), 0);
  ASSERT_EQ(backend.Boxes().size(), 1u);
  EXPECT_EQ(backend.Boxes()[0].Text, "Done!");
  EXPECT_EQ(pumpsWithTheBox, pumpsBefore + 1);  // the one pump as the box came
  const std::vector<std::string>& log = backend.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "CloseDroppedByTheBox"), 0);
  const auto box = std::find(log.begin(), log.end(), "MessageBoxClosed");
  const auto destroyed = std::find(log.begin(), log.end(), "DestroyWindow frame");
  ASSERT_NE(destroyed, log.end());
  EXPECT_LT(box, destroyed);
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".LZW");
}

// The text holds both a path and options, yet the path box must stay empty and Convert disabled.
TEST(Application, CommandLineIsIgnored) {
  TProgram program(kSwShowDefault, "/home/user/given.txt -style windows");
  EXPECT_EQ(program.Dialog().GetSelectedPath(), "");
  EXPECT_FALSE(program.Control(kIdConvert).Enabled);
}

// These three entries cover a standard exception with a message, a thrown value that is no
// std::exception, and a normal return.
int ThrowingEntry(int, char**) { throw std::runtime_error("The frame could not be built"); }
int ThrowingSomethingElse(int, char**) { throw 42; }
int ReturningEntry(int, char**) { return 7; }

// The first two cases must give -1 and one stop box, with the exception's own text where it has
// one. The third shows that an ordinary result, here 7, passes through unchanged and without a
// box.
TEST(Application, UnhandledException) {
  const struct {
    TEntryFunction entry;
    const char* text;
    int result;
  } cases[] = {{&ThrowingEntry, "The frame could not be built", -1},
               {&ThrowingSomethingElse, "Unknown Exception", -1},
               {&ReturningEntry, nullptr, 7}};
  for (const auto& c : cases) {
    TRecordingBackend backend(ProgramResources());
    char name[] = "lzwconv-gui";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunStartUp(backend, nullptr, {}, kSwShowDefault, 1, argv, c.entry), c.result);
    if (c.text == nullptr) {
      EXPECT_TRUE(backend.Boxes().empty());
    } else {
      ASSERT_EQ(backend.Boxes().size(), 1u);
      EXPECT_EQ(backend.Boxes()[0].Caption, "Unhandled Exception");
      EXPECT_EQ(backend.Boxes()[0].Text, c.text);
      EXPECT_EQ(backend.Boxes()[0].Type, kMbOk | kMbIconStop | kMbTaskModal);
    }
    // The backend ends with this iteration, so no pointer to it may remain set for the next one.
    SetBackend(nullptr);
  }
}

// A dialog whose Select throws: the exception leaves the loop and reaches
// the start-up's handler.
class TThrowingDialog : public TDialog {
 public:
  TThrowingDialog() : TDialog(nullptr, kConverterDialogId) {}
  void CmSelect() { throw std::runtime_error("Select failed"); }

 protected:
  // The class's own table is searched first and TDialog answers the rest, so only Select behaves
  // differently from a plain dialog.
  bool Find(const TEventInfo& event) override {
    return SearchResponseTable(*this, Table, event) || TDialog::Find(event);
  }

 private:
  static const TResponseEntry<TThrowingDialog> Table[1];
};
const TResponseEntry<TThrowingDialog> TThrowingDialog::Table[1] = {
    {TEventKind::Command, kIdSelect, &TThrowingDialog::CmSelect}};

class TThrowingApp : public TApplication {
 public:
  TThrowingApp() : TApplication("throwing") {}

 protected:
  void InitMainWindow() override {
    SetMainWindow(new TFrameWindow(nullptr, "throwing", new TThrowingDialog, true));
  }
};

TEST(Application, ExceptionInACommandEndsTheRun) {
  TRecordingBackend backend(ProgramResources());
  // The click is queued before the application exists and waits until the loop runs, so the
  // exception is thrown from inside Run.
  backend.Click(kIdSelect);
  char name[] = "lzwconv-gui";
  char* argv[] = {name, nullptr};
  // The lambda captures nothing, which lets it convert to the plain function pointer RunStartUp
  // takes. The exception passes through it and destroys `app` on the way to the handler.
  const int result = RunStartUp(backend, nullptr, {}, kSwShowDefault, 1, argv, [](int, char**) {
    TThrowingApp app;
    return app.Run();
  });
  SetBackend(nullptr);
  EXPECT_EQ(result, -1);
  ASSERT_EQ(backend.Boxes().size(), 1u);
  EXPECT_EQ(backend.Boxes()[0].Caption, "Unhandled Exception");
  EXPECT_EQ(backend.Boxes()[0].Text, "Select failed");
}

}  // namespace
}  // namespace ui::testing
