// Every call that the file operations make to the file system is made to
// fail in turn, once and for good (a disk that dies), for compression and for
// restoration of several inputs. Whatever fails: exactly one message, and the
// one that belongs to the failed call; "Done!" only where the failure cannot
// have lost anything (closing the file that was only read, or a read that
// found nothing left), and then a correct output; the source unchanged;
// nothing created or changed but the named output; every file closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/file_operations.h"
#include "container/format/names.h"
#include "reliability/file_checks.h"
#include "support/faulty_file_system.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::FaultyFileSystem;
using testing::FsCall;
using testing::FsCallRecord;
using testing::RecordingServices;
using testing::ScratchDir;

struct Input {
  const char* name;
  Bytes bytes;
};

// Sizes chosen so that the source is read, and the container written, in
// several blocks of the streams' 256 KiB buffers.
std::vector<Input> Inputs() {
  return {
      {"empty", {}},
      {"abc", testing::ToBytes("abc")},
      {"text", datagen::Generate(datagen::Kind::Text, 700 * 1024, 11)},
      {"random", datagen::Generate(datagen::Kind::Random, 300 * 1024, 11)},
  };
}

constexpr const char* kBystander = "other.txt";
const Bytes kBystanderBytes = testing::ToBytes("not to be touched");

// A source that restores from `container` to exactly `expected`.
void ExpectRestoresTo(const std::string& container, const Bytes& expected) {
  ScratchDir dir;
  const std::string copy = dir / "check.LZW";
  testing::WriteFile(copy, testing::ReadFile(container).value());
  RecordingServices services(copy);
  RestoreFile(services);
  ASSERT_EQ(services.Messages(), std::vector<std::string>{message::kDone});
  EXPECT_TRUE(testing::ReadFile(dir / "check").value() == expected);
}

// The message a compression ends with when `failure` is its first failed call.
std::string CompressMessageFor(const FsCallRecord& failure, const std::string& source) {
  const bool onSource = failure.path == source;
  switch (failure.call) {
    case FsCall::Open: return onSource ? message::kSourceNotFound : message::kCreateContainer;
    case FsCall::Read:
      // A read that found nothing left to read loses nothing.
      return failure.unread == 0 ? message::kDone : message::kReadSource;
    case FsCall::Seek:
    case FsCall::Tell: return onSource ? message::kReadSource : message::kWriteContainer;
    case FsCall::Write: return message::kWriteContainer;
    case FsCall::Close: return onSource ? message::kDone : message::kWriteContainer;
  }
  return "?";
}

std::string RestoreMessageFor(const FsCallRecord& failure, const std::string& container) {
  const bool onContainer = failure.path == container;
  switch (failure.call) {
    case FsCall::Open: return onContainer ? message::kContainerNotFound : message::kCreateDestination;
    case FsCall::Read: return message::kReadContainer;  // every byte read is needed
    case FsCall::Seek:
    case FsCall::Tell: return onContainer ? message::kReadContainer : message::kWriteDestination;
    case FsCall::Write: return message::kWriteDestination;
    case FsCall::Close: return onContainer ? message::kDone : message::kWriteDestination;
  }
  return "?";
}

// With failures from one call on, the first failure that matters decides.
template <typename MessageFor>
std::string ExpectedMessage(const FaultyFileSystem& files, MessageFor messageFor,
                            const std::string& path) {
  for (const FsCallRecord& call : files.Log()) {
    if (!call.failed) continue;
    const std::string text = messageFor(call, path);
    if (text != message::kDone) return text;
  }
  return message::kDone;
}

// A reader may seek and read again after one failed read or seek of the
// container and get every byte after all; "Done!" is honest then, and the
// test checks that the output is whole and right. Once every call fails, it
// cannot.
bool RecoverableRead(const FaultyFileSystem& files, bool persistent, const std::string& container) {
  const std::optional<FsCallRecord> failure = files.FirstFailure();
  return !persistent && failure && failure->path == container &&
         (failure->call == FsCall::Read || failure->call == FsCall::Seek);
}

class InjectedFaultTest : public ::testing::TestWithParam<bool> {};

TEST_P(InjectedFaultTest, CompressionFailsHonestlyAtEveryCall) {
  const bool persistent = GetParam();
  int cases = 0;
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    // A normal run, to count its calls.
    int calls = 0;
    {
      ScratchDir dir;
      testing::WriteFile(dir / "data.bin", input.bytes);
      FaultyFileSystem counting(NativeFileSystem());
      RecordingServices services(dir / "data.bin");
      CompressFile(services, counting);
      ASSERT_EQ(services.Messages(), std::vector<std::string>{message::kDone});
      calls = counting.Calls();
      ASSERT_GE(calls, 6);
    }
    for (int k = 1; k <= calls; ++k, ++cases) {
      SCOPED_TRACE("call " + std::to_string(k));
      ScratchDir dir;
      const std::string source = dir / "data.bin";
      const std::string container = ContainerPathFor(source);
      testing::WriteFile(source, input.bytes);
      testing::WriteFile(dir / kBystander, kBystanderBytes);
      const auto before = testing::Snapshot(dir);

      FaultyFileSystem files(NativeFileSystem(), k, persistent);
      RecordingServices services(source);
      CompressFile(services, files);

      const std::optional<FsCallRecord> failure = files.FirstFailure();
      ASSERT_TRUE(failure.has_value());
      SCOPED_TRACE(::testing::Message() << "failed: " << *failure);
      ASSERT_EQ(services.Messages().size(), 1u);
      EXPECT_EQ(services.Messages()[0], ExpectedMessage(files, CompressMessageFor, source));
      EXPECT_EQ(files.OpenHandles(), 0);
      EXPECT_TRUE(testing::OnlyChanged(before, testing::Snapshot(dir), "data.bin.LZW"));
      EXPECT_TRUE(testing::ReadFile(source).value() == input.bytes);
      // The source is opened and measured (its only seeks and tells) before
      // the container is created; failing there must leave no container.
      const bool failedBeforeContainer =
          failure->path == source && (failure->call == FsCall::Open || failure->call == FsCall::Seek ||
                                      failure->call == FsCall::Tell);
      if (failedBeforeContainer) {
        EXPECT_FALSE(testing::ReadFile(container).has_value());
      }
      if (services.Messages()[0] == message::kDone) ExpectRestoresTo(container, input.bytes);
    }
  }
  std::printf("compression: %d injected-fault cases\n", cases);
}

// Restores each input's container with every call failing in turn, on
// `threads` threads. On several, the workers' reads of the container
// interleave with the calling thread's calls, so which call is the k-th
// differs from run to run; and with failures from one call on, the message
// is that of the failed call met first in chunk order, not in time: any of
// the failed calls' messages.
void RestoreFailingAtEveryCall(bool persistent, unsigned threads) {
  RestoreOptions options;
  options.Threads = threads;
  int cases = 0;
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    Bytes containerBytes;
    {
      ScratchDir dir;
      testing::WriteFile(dir / "data.bin", input.bytes);
      RecordingServices services(dir / "data.bin");
      CompressFile(services);
      containerBytes = testing::ReadFile(dir / "data.bin.LZW").value();
    }
    int calls = 0;
    {
      ScratchDir dir;
      testing::WriteFile(dir / "data.bin.LZW", containerBytes);
      FaultyFileSystem counting(NativeFileSystem());
      RecordingServices services(dir / "data.bin.LZW");
      RestoreFile(services, counting, options);
      ASSERT_EQ(services.Messages(), std::vector<std::string>{message::kDone});
      calls = counting.Calls();
      ASSERT_GE(calls, 6);
    }
    for (int k = 1; k <= calls; ++k, ++cases) {
      SCOPED_TRACE("call " + std::to_string(k));
      ScratchDir dir;
      const std::string container = dir / "data.bin.LZW";
      const std::string destination = dir / "data.bin";
      testing::WriteFile(container, containerBytes);
      testing::WriteFile(dir / kBystander, kBystanderBytes);
      const auto before = testing::Snapshot(dir);

      FaultyFileSystem files(NativeFileSystem(), k, persistent);
      RecordingServices services(container);
      RestoreFile(services, files, options);

      const std::optional<FsCallRecord> failure = files.FirstFailure();
      ASSERT_TRUE(failure.has_value());
      SCOPED_TRACE(::testing::Message() << "failed: " << *failure);
      ASSERT_EQ(services.Messages().size(), 1u);
      std::string expected = ExpectedMessage(files, RestoreMessageFor, container);
      if (threads > 1 && persistent) {
        for (const FsCallRecord& call : files.Log()) {
          if (call.failed && RestoreMessageFor(call, container) == services.Messages()[0]) {
            expected = services.Messages()[0];
          }
        }
      }
      if (services.Messages()[0] != expected) {
        EXPECT_TRUE(RecoverableRead(files, persistent, container) &&
                    services.Messages()[0] == message::kDone)
            << services.Messages()[0] << " instead of " << expected;
      }
      EXPECT_EQ(files.OpenHandles(), 0);
      EXPECT_TRUE(testing::OnlyChanged(before, testing::Snapshot(dir), "data.bin"));
      const std::optional<Bytes> restored = testing::ReadFile(destination);
      if (services.Messages()[0] == message::kDone) {
        ASSERT_TRUE(restored.has_value());
        EXPECT_TRUE(*restored == input.bytes);
      } else if (restored.has_value()) {
        // Whatever was written is what the source holds there: nothing invented.
        EXPECT_TRUE(testing::IsPrefix(*restored, input.bytes));
      }
      bool destinationOpened = false;
      for (const FsCallRecord& call : files.Log()) {
        if (call.call == FsCall::Open && call.path == destination && !call.failed) destinationOpened = true;
      }
      if (!destinationOpened) {
        EXPECT_FALSE(restored.has_value());
      }
    }
  }
  std::printf("restoration on %u threads: %d injected-fault cases\n", threads, cases);
}

TEST_P(InjectedFaultTest, RestorationFailsHonestlyAtEveryCall) {
  RestoreFailingAtEveryCall(GetParam(), 1);
}

TEST_P(InjectedFaultTest, ThreadedRestorationFailsHonestlyAtEveryCall) {
  // The text and random inputs' containers make tasks enough for the
  // workers to read the container themselves.
  RestoreFailingAtEveryCall(GetParam(), 4);
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedFaultTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("FromThatCallOn")
                                             : std::string("OneCall");
                         });

}  // namespace
}  // namespace lzw
