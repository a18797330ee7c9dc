// The library's C interface (liblzwconv.so): that its buffer and callback
// forms give exactly what the file operations give on real files (the same
// container bytes, the same restored bytes, the same message for every
// damaged container of the restore corpus), that every message of the file
// operations has a code, and that bad arguments and failing callbacks end
// with the right code and leave nothing to release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "container/outcome.h"
#include "ui/file_operations.h"
#include "lzwconv/lzwconv.h"
#include "reliability/damaged_containers.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::RecordingServices;
using testing::ScratchDir;
using testing::WriteFile;

// What a buffer call gave: its code and, on success, its output.
struct Result {
  // Starts as a failure, so a Result that no call has filled in cannot pass for a success.
  lzwconv_code code = LZWCONV_E_OTHER;
  Bytes bytes;
};

// Takes either direction, since the compress and restore functions share one signature. It copies
// the library's output into a vector and frees the original before returning, so no test holds
// memory of the library's.
template <typename Call>
Result ViaBuffer(Call call, const Bytes& input, const lzwconv_options* options = nullptr) {
  // Both outputs start as junk: a failing call that left them alone would trip the null and zero
  // checks in the else branch.
  void* out = reinterpret_cast<void*>(1);  // must be overwritten
  std::size_t size = 12345;
  Result result;
  // An empty vector's data() may or may not be null; passing null outright pins down the case of a
  // null pointer with size zero.
  result.code = call(input.empty() ? nullptr : input.data(), input.size(), &out, &size, options);
  if (result.code == LZWCONV_OK) {
    // An empty result is left as the default empty vector, so no arithmetic is done on a pointer
    // that may be null.
    if (size > 0) result.bytes.assign(static_cast<std::uint8_t*>(out), static_cast<std::uint8_t*>(out) + size);
  } else {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
  }
  // Reached after a success and after a failure alike; after a failure the pointer is expected to
  // be null, so this also frees null.
  lzwconv_free(out);
  return result;
}

Result CompressBuffer(const Bytes& input, const lzwconv_options* options = nullptr) {
  return ViaBuffer(lzwconv_compress_buffer, input, options);
}
Result RestoreBuffer(const Bytes& input, const lzwconv_options* options = nullptr) {
  return ViaBuffer(lzwconv_restore_buffer, input, options);
}

// Shared by the comparison with the disk and by the test with calls at once. The names serve only
// to label a failure.
std::vector<std::pair<std::string, Bytes>> Sources() {
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"last byte fills the dictionary", datagen::DistinctPairs(768)},
      {"text, many chunks", datagen::Generate(datagen::Kind::Text, 300000, 3)},
      {"random", datagen::Generate(datagen::Kind::Random, 50000, 4)},
      {"one byte repeated", datagen::Generate(datagen::Kind::Run, 100000, 5)},
  };
}

TEST(ApiTest, BuffersMatchTheFileOperationsOnDisk) {
  for (const auto& [name, source] : Sources()) {
    SCOPED_TRACE(name);
    // A new folder for each source, so a container left by the previous one cannot be taken for
    // this one's.
    ScratchDir dir;
    WriteFile(dir / "s", source);
    RecordingServices services(dir / "s");
    CompressFile(services);
    // An ASSERT, because without a container on disk the value() on the next line would throw
    // instead of naming the message that came.
    ASSERT_EQ(services.Messages(), std::vector<std::string>{"Done!"});
    const Bytes onDisk = ReadFile(dir / "s.LZW").value();

    const Result compressed = CompressBuffer(source);
    ASSERT_EQ(compressed.code, LZWCONV_OK);
    EXPECT_TRUE(compressed.bytes == onDisk);
    const Result restored = RestoreBuffer(compressed.bytes);
    ASSERT_EQ(restored.code, LZWCONV_OK);
    EXPECT_TRUE(restored.bytes == source);
  }
}

// Compression appends .LZW to the whole name, extension included (report.txt becomes
// report.txt.LZW); restoring drops the ending, in lower case too (archive.lzw becomes archive).
TEST(ApiTest, FilesAreNamedAsTheProgramNamesThem) {
  ScratchDir dir;
  const Bytes source = datagen::Generate(datagen::Kind::Text, 5000, 6);
  WriteFile(dir / "report.txt", source);
  ASSERT_EQ(lzwconv_compress_file((dir / "report.txt").c_str(), nullptr), LZWCONV_OK);
  EXPECT_TRUE(ReadFile(dir / "report.txt.LZW").value() == CompressBuffer(source).bytes);

  // The new name differs in stem and in the case of its ending, so the restored file's name must
  // come from the container's present name and not from the source's. The source, report.txt,
  // stays beside it untouched.
  std::filesystem::rename(dir / "report.txt.LZW", dir / "archive.lzw");
  ASSERT_EQ(lzwconv_restore_file((dir / "archive.lzw").c_str(), nullptr), LZWCONV_OK);
  EXPECT_TRUE(ReadFile(dir / "archive").value() == source);

  lzwconv_summary summary{};
  ASSERT_EQ(lzwconv_list_file((dir / "archive.lzw").c_str(), &summary), LZWCONV_OK);
  EXPECT_EQ(summary.source_size, 5000u);
  EXPECT_EQ(summary.container_size, ReadFile(dir / "archive.lzw")->size());
  // Only a lower bound: 5000 bytes of source need at least one chunk, and the exact number is not
  // fixed here.
  EXPECT_GE(summary.chunk_count, 1u);

  // A check writes nothing.
  std::filesystem::remove(dir / "archive");
  // The restored file was removed first, so a check that wrote its result would bring it back and
  // show up in the listing below.
  EXPECT_EQ(lzwconv_test_file((dir / "archive.lzw").c_str(), nullptr), LZWCONV_OK);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"archive.lzw", "report.txt"}));
}

// Every failure kind of the core has a code of its own whose text is the
// kind's message, and no two codes share a text; the one code beyond them is
// the call's own fault.
TEST(ApiTest, EveryFailureHasACode) {
  // Keyed by text rather than by code, so that two codes with the same text collide.
  std::map<std::string, int> codes;
  for (int code = 0; code < 100; ++code) {
    const std::string message = lzwconv_message(static_cast<lzwconv_code>(code));
    // This text marks a number that is no code. Numbers from 0 to 99 are tried, so a code of 100
    // or more would escape the scan and the bound would have to grow with it.
    if (message != "Unknown error") {
      // emplace does not replace an entry: its second member is false when an earlier code already
      // has this text.
      EXPECT_TRUE(codes.emplace(message, code).second) << message;
    }
  }
  std::set<std::string> messages;
  // Walks the kinds by number up to and including kLastFailure, which therefore has to stay the
  // last one, with no gaps before it.
  for (int kind = 0; kind <= static_cast<int>(kLastFailure); ++kind) {
    const std::string message = MessageOf(static_cast<Failure>(kind));
    messages.insert(message);
    EXPECT_EQ(codes.count(message), 1u) << message;
  }
  // The loop above found the text of every kind among the codes; with sizes that differ by one,
  // exactly one code is left that belongs to no kind. The set counts kinds with equal text once.
  EXPECT_EQ(codes.size(), messages.size() + 1);
  // Indexing a map adds a missing key, so this has to come after the sizes are compared.
  EXPECT_EQ(codes["Invalid argument"], LZWCONV_E_INVALID_ARGUMENT);
  EXPECT_STREQ(lzwconv_message(LZWCONV_OK), "Done!");
  // 98 lies inside the range scanned above, which shows that an unassigned number there does get
  // the text the scan skips.
  EXPECT_STREQ(lzwconv_message(static_cast<lzwconv_code>(98)), "Unknown error");
}

// Compares the string the library returns at run time with the macro of the header this test was
// built with, then that macro with its three numbers joined by dots, so neither can be changed
// alone.
TEST(ApiTest, VersionIsTheBuildsVersion) {
  EXPECT_STREQ(lzwconv_version(), LZWCONV_VERSION_STRING);
  EXPECT_EQ(std::to_string(LZWCONV_VERSION_MAJOR) + "." + std::to_string(LZWCONV_VERSION_MINOR) +
                "." + std::to_string(LZWCONV_VERSION_PATCH),
            LZWCONV_VERSION_STRING);
}

// Every container of the restore fuzzer's corpus (damaged ones, most of
// them): restored from memory, it ends with the message that RestoreFile
// shows for it on disk, and with the same bytes when it succeeds.
TEST(ApiTest, CorpusRestoresAsOnDisk) {
  // Counts the containers tried, while the map below counts how often each message came; both are
  // checked after the loop.
  int files = 0;
  std::map<std::string, int> seen;
  for (const auto& entry : std::filesystem::directory_iterator(LZWCONV_RESTORE_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The stream iterators copy raw bytes without skipping white space. The extra parentheses
    // round the first argument keep the line from being read as a function declaration.
    const Bytes container((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    ScratchDir dir;
    // Written under a fixed name, so the restored file is always c, whatever the corpus entry is
    // called.
    WriteFile(dir / "c.lzw", container);
    RecordingServices services(dir / "c.lzw");
    RestoreFile(services);
    // Exactly one message is required before the first one is taken as the expected text.
    ASSERT_EQ(services.Messages().size(), 1u);
    const std::string expected = services.Messages()[0];

    const Result restored = RestoreBuffer(container);
    EXPECT_EQ(lzwconv_message(restored.code), expected);
    // The file c is read only after a success; value() would throw if a failed restore had left
    // none.
    if (restored.code == LZWCONV_OK) {
      EXPECT_TRUE(restored.bytes == ReadFile(dir / "c").value());
    }
    // The check that writes nothing must come to the same code as the restore, for good and
    // damaged containers alike.
    EXPECT_EQ(lzwconv_test_file((dir / "c.lzw").c_str(), nullptr), restored.code);
    ++seen[expected];
    ++files;
  }
  // With an empty corpus folder the loop would check nothing and the test would pass, so a minimum
  // number of files is demanded.
  EXPECT_GT(files, 10);
  EXPECT_GE(seen.size(), 4u);  // the corpus reaches several failures, not only one
}

// The damaged containers of the restore tests end with the same message from
// memory as from disk.
TEST(ApiTest, DamagedContainers) {
  const testing::damaged::Real& real = testing::damaged::RealContainer();
  for (const testing::damaged::Case& c : testing::damaged::Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, because the damage is done in place and must not add up from one
    // case to the next.
    Bytes container = real.container;
    c.damage(container);
    const Result restored = RestoreBuffer(container);
    EXPECT_STREQ(lzwconv_message(restored.code), c.message);
    lzwconv_summary summary{};
    // The callback does no range check of its own: it relies on reads staying within the size
    // given as the third field.
    const lzwconv_input input = {&container, [](void* b, std::uint64_t o, void* d, std::size_t n) {
                                   std::memcpy(d, static_cast<Bytes*>(b)->data() + o, n);
                                   return n;
                                 }, container.size()};
    EXPECT_EQ(lzwconv_test(&input, nullptr), restored.code);
    // Listing may succeed where restoring fails, so its code is not compared with the restore's;
    // only a successful listing has its size checked.
    const lzwconv_code listed = lzwconv_list(&input, &summary);
    if (listed == LZWCONV_OK) {
      EXPECT_EQ(summary.container_size, container.size());
    }
  }
}

// Goes through the entry points with arguments missing or out of range. The codes tell which side
// was at fault: a missing input counts as not found, a missing place for the result as a failure
// to create it, and a misuse of the call itself as an invalid argument.
TEST(ApiTest, BadArguments) {
  // A valid container of three bytes, so that in the checks using it the argument under test is
  // the only thing wrong.
  const Bytes good = CompressBuffer({1, 2, 3}).bytes;
  void* out = nullptr;
  std::size_t size = 0;
  // A null or empty path names no file.
  EXPECT_EQ(lzwconv_compress_file(nullptr, nullptr), LZWCONV_E_SOURCE_NOT_FOUND);
  EXPECT_EQ(lzwconv_compress_file("", nullptr), LZWCONV_E_SOURCE_NOT_FOUND);
  EXPECT_EQ(lzwconv_restore_file(nullptr, nullptr), LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(lzwconv_restore_file("", nullptr), LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(lzwconv_test_file(nullptr, nullptr), LZWCONV_E_CONTAINER_NOT_FOUND);
  lzwconv_summary summary{};
  EXPECT_EQ(lzwconv_list_file(nullptr, &summary), LZWCONV_E_CONTAINER_NOT_FOUND);
  // No bytes behind a size; nowhere to put the result.
  EXPECT_EQ(lzwconv_compress_buffer(nullptr, 5, &out, &size, nullptr), LZWCONV_E_SOURCE_NOT_FOUND);
  EXPECT_EQ(lzwconv_restore_buffer(nullptr, 5, &out, &size, nullptr), LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(lzwconv_compress_buffer("abc", 3, nullptr, &size, nullptr), LZWCONV_E_CREATE_CONTAINER);
  EXPECT_EQ(lzwconv_restore_buffer(good.data(), good.size(), &out, nullptr, nullptr),
            LZWCONV_E_CREATE_DESTINATION);
  // None of the refused calls above may leave a buffer behind, so there is nothing to free here.
  EXPECT_EQ(out, nullptr);
  // With everything null, the missing input is what gets reported, not the missing output.
  EXPECT_EQ(lzwconv_compress(nullptr, nullptr, nullptr), LZWCONV_E_SOURCE_NOT_FOUND);
  EXPECT_EQ(lzwconv_restore(nullptr, nullptr, nullptr), LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(lzwconv_test(nullptr, nullptr), LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(lzwconv_list(nullptr, &summary), LZWCONV_E_CONTAINER_NOT_FOUND);
  // Nowhere to put a summary; options of no known size; threads past the
  // limit: the call's own fault, whatever the file.
  const lzwconv_input input = {const_cast<std::uint8_t*>(good.data()),
                               [](void* c, std::uint64_t o, void* d, std::size_t n) {
                                 std::memcpy(d, static_cast<std::uint8_t*>(c) + o, n);
                                 return n;
                               },
                               good.size()};
  EXPECT_EQ(lzwconv_list(&input, nullptr), LZWCONV_E_INVALID_ARGUMENT);
  // No such file needs to exist: the null summary is reported ahead of anything about the path.
  EXPECT_EQ(lzwconv_list_file("anything", nullptr), LZWCONV_E_INVALID_ARGUMENT);
  lzwconv_options unsized = LZWCONV_OPTIONS_INIT;
  // The size field tells the library how much of the structure the caller has. Zero stands for a
  // structure that was never initialised.
  unsized.size = 0;
  EXPECT_EQ(lzwconv_test(&input, &unsized), LZWCONV_E_INVALID_ARGUMENT);
  // One byte short of the structure is refused just as zero is; there is no partial reading of the
  // known fields.
  unsized.size = sizeof(lzwconv_options) - 1;
  EXPECT_EQ(lzwconv_test(&input, &unsized), LZWCONV_E_INVALID_ARGUMENT);
  lzwconv_options larger = LZWCONV_OPTIONS_INIT;
  larger.size = sizeof(lzwconv_options) + 16;  // a later version's: the known fields count
  EXPECT_EQ(lzwconv_test(&input, &larger), LZWCONV_OK);
  // Tries both sides of the limit: 64 is the last number accepted and 65 the first refused, while
  // 0 is accepted too.
  for (const unsigned threads : {0u, 1u, 64u, 65u, 1000u}) {
    lzwconv_options many = LZWCONV_OPTIONS_INIT;
    many.threads = threads;
    EXPECT_EQ(lzwconv_test(&input, &many), threads <= 64 ? LZWCONV_OK : LZWCONV_E_INVALID_ARGUMENT)
        << threads;
  }
  // The empty buffer is a source like any other, and no container.
  EXPECT_EQ(CompressBuffer({}).code, LZWCONV_OK);
  // Zero bytes end as a failed read, whereas the container below, of full length but with other
  // first bytes, ends as a wrong format.
  EXPECT_EQ(RestoreBuffer({}).code, LZWCONV_E_READ_CONTAINER);
  // Only the first two bytes are changed and the rest stays valid, so those two alone must lead to
  // the refusal.
  Bytes wrong = good;
  wrong[0] = 'S';
  wrong[1] = 'R';
  EXPECT_EQ(RestoreBuffer(wrong).code, LZWCONV_E_WRONG_FORMAT);
}

// Wherever the cut falls, the result must be a failed read, not a wrong format or a damaged chunk.
TEST(ApiTest, TruncatedContainers) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 20000, 7);
  const Bytes container = CompressBuffer(source).bytes;
  // Makes sure every length below is a real cut: the largest fixed one is 30, and a container of
  // 41 bytes would be cut to 20 and to 40 by the last two.
  ASSERT_GT(container.size(), 40u);
  // The chunks begin at offset 14, so 13 cuts one byte before that point and 14 leaves no byte of
  // the first chunk.
  for (const std::size_t keep : {std::size_t{1}, std::size_t{13}, std::size_t{14},
                                 std::size_t{30}, container.size() / 2, container.size() - 1}) {
    SCOPED_TRACE(keep);
    EXPECT_EQ(RestoreBuffer(Bytes(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(keep))).code,
              LZWCONV_E_READ_CONTAINER);
  }
}

// Callbacks that fail from the k-th call on (input), or at the k-th call
// (output).
struct FailingInput {
  // Borrowed, not owned: the vector must outlive every call that uses this object as its context.
  const Bytes* bytes;
  int failAt;  // this call and every later one read nothing
  int calls = 0;
  static std::size_t Read(void* context, std::uint64_t offset, void* data, std::size_t size) {
    auto* self = static_cast<FailingInput*>(context);
    // The count is compared before it is raised. With failAt 2 the calls numbered 0 and 1 succeed,
    // and the third and all later ones return 0.
    if (self->calls++ >= self->failAt) return 0;
    std::memcpy(data, self->bytes->data() + offset, size);
    return size;
  }
};
// Stands in for an output that refuses one write and then recovers; the offset and the data are
// ignored.
struct FailingOutput {
  int failAt;
  int calls = 0;
  std::uint64_t written = 0;
  static int Write(void* context, std::uint64_t, const void*, std::size_t size) {
    auto* self = static_cast<FailingOutput*>(context);
    // Equality, unlike the input's comparison: only one call fails and later ones would succeed
    // again, so the library has to remember the failure for the call to end with it.
    if (self->calls++ == self->failAt) return 0;
    self->written += size;
    return 1;
  }
};

// Each round runs four conversions with a failure at call k: compressing with a bad input,
// compressing with a bad output, checking with a bad input and restoring with a bad output. Each
// must report the side that failed.
TEST(ApiTest, CallbacksThatFail) {
  // Large enough that the file operations read and write in several blocks.
  const Bytes source = datagen::Generate(datagen::Kind::Random, 1 << 20, 8);
  const Bytes container = CompressBuffer(source).bytes;
  // k goes up to 3, so each conversion has to make at least four calls of the failing kind; with
  // fewer, the failure would never happen and the call would succeed.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    FailingInput in{&source, k};
    // The full size is announced, so a read that returns 0 is a failure and cannot be taken for
    // the end of the source.
    const lzwconv_input input{&in, &FailingInput::Read, source.size()};
    // Has no write function, and the call must still end with the failure of the read, not with
    // one about the output.
    const lzwconv_output discard{nullptr, nullptr};
    EXPECT_EQ(lzwconv_compress(&input, &discard, nullptr), LZWCONV_E_READ_SOURCE);

    FailingOutput out{k};
    // The context is the vector itself, so this read function serves any Bytes. The const_cast is
    // needed because the context is a plain void pointer; the callback only reads through it.
    const lzwconv_input whole = {const_cast<Bytes*>(&source), [](void* c, std::uint64_t o, void* d, std::size_t n) {
                                   std::memcpy(d, static_cast<Bytes*>(c)->data() + o, n);
                                   return n;
                                 }, source.size()};
    const lzwconv_output output{&out, &FailingOutput::Write};
    EXPECT_EQ(lzwconv_compress(&whole, &output, nullptr), LZWCONV_E_WRITE_CONTAINER);

    FailingInput cin{&container, k};
    const lzwconv_input containerInput{&cin, &FailingInput::Read, container.size()};
    EXPECT_EQ(lzwconv_test(&containerInput, nullptr), LZWCONV_E_READ_CONTAINER);

    FailingOutput rout{k};
    // Borrows the read function from above; with the container as context it now reads the
    // container and not the source.
    const lzwconv_input restoreInput{const_cast<Bytes*>(&container), whole.read, container.size()};
    const lzwconv_output restoreOutput{&rout, &FailingOutput::Write};
    EXPECT_EQ(lzwconv_restore(&restoreInput, &restoreOutput, nullptr), LZWCONV_E_WRITE_DESTINATION);
  }
}

// The limit is inclusive: for the source of 1,048,576 bytes a limit of 1,048,575 fails and
// 1,048,576 passes. Going over it is reported as a failed write of whichever output the call
// makes.
TEST(ApiTest, OutputLimit) {
  const Bytes source = datagen::Generate(datagen::Kind::Run, 1 << 20, 9);
  const Bytes container = CompressBuffer(source).bytes;
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.max_output_size = source.size() - 1;
  EXPECT_EQ(RestoreBuffer(container, &options).code, LZWCONV_E_WRITE_DESTINATION);
  options.max_output_size = source.size();
  EXPECT_TRUE(RestoreBuffer(container, &options).bytes == source);
  // When compressing, the same option bounds the container, so the limit is now taken from the
  // container's size.
  options.max_output_size = container.size() - 1;
  EXPECT_EQ(CompressBuffer(source, &options).code, LZWCONV_E_WRITE_CONTAINER);
}

// Keeps the calls in the order they came, as pairs of position and total, so that two runs can be
// compared as a whole. Record is static to fit a C function pointer and finds its log through the
// context.
struct ProgressLog {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  static void Record(void* context, std::uint64_t position, std::uint64_t total) {
    static_cast<ProgressLog*>(context)->calls.emplace_back(position, total);
  }
};

// Progress is the file operations' own, and a compression or a restore on
// several threads gives what one thread gives.
TEST(ApiTest, ProgressAndThreads) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 3 << 20, 10);
  ProgressLog compressLog;
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.progress = &ProgressLog::Record;
  options.progress_context = &compressLog;
  // One thread gives the container and the log that the run on four threads is measured against.
  options.threads = 1;
  const Bytes container = CompressBuffer(source, &options).bytes;
  // Asks for at least one report between the first and the last, which are checked below.
  ASSERT_GE(compressLog.calls.size(), 3u);
  ProgressLog threadedLog;
  options.threads = 4;
  // The options are reused, so the log has to be changed before each call; otherwise the second
  // run would add to the first one's entries.
  options.progress_context = &threadedLog;
  EXPECT_TRUE(CompressBuffer(source, &options).bytes == container);
  EXPECT_EQ(threadedLog.calls, compressLog.calls);
  // Compression counts in bytes of the source: it starts at 0 of 3,145,728 and ends at 3,145,728
  // of 3,145,728.
  EXPECT_EQ(compressLog.calls.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{source.size()}));
  EXPECT_EQ(compressLog.calls.back(), std::make_pair(std::uint64_t{source.size()}, std::uint64_t{source.size()}));

  // Sized before the loop, so no log moves while the options hold its address.
  std::vector<ProgressLog> logs(2);
  std::vector<Result> results;
  for (unsigned threads : {1u, 4u}) {
    ProgressLog& log = logs[threads == 1 ? 0 : 1];
    options.threads = threads;
    options.progress_context = &log;
    results.push_back(RestoreBuffer(container, &options));
  }
  EXPECT_TRUE(results[0].bytes == source);
  EXPECT_TRUE(results[1].bytes == source);
  EXPECT_EQ(logs[0].calls, logs[1].calls);
  // A restore counts in chunks and not in bytes, so the total is taken from the log's own first
  // entry.
  const std::uint64_t chunks = logs[0].calls.front().second;
  // One call at the start and one for each chunk: a total of 5 needs six calls, the last of them
  // (5, 5).
  EXPECT_EQ(logs[0].calls.size(), chunks + 1);
  EXPECT_EQ(logs[0].calls.back(), std::make_pair(chunks, chunks));
}

// A restore on several threads makes its callbacks on the calling thread
// only: the reads of the container, the writes of the output, the progress.
TEST(ApiTest, CallbacksComeOnTheCallingThread) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 3 << 20, 11);
  const Bytes container = CompressBuffer(source).bytes;
  // One object is the context of all three kinds of callback, so every thread that makes any of
  // them lands in the same set.
  struct Seen {
    const Bytes& container;
    Bytes output;
    // If a callback did come from another thread, the set and the output would be touched by
    // several at once; the lock lets the test report that cleanly instead of racing.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    void Note() {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
  } seen{container, {}, {}, {}};
  const lzwconv_input input{
      &seen,
      [](void* context, std::uint64_t offset, void* data, std::size_t size) -> std::size_t {
        auto& self = *static_cast<Seen*>(context);
        self.Note();
        // A read at or past the end gives 0, and one that crosses the end is cut to what is left.
        if (offset >= self.container.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, self.container.size() - offset);
        std::memcpy(data, self.container.data() + offset, n);
        return n;
      },
      container.size()};
  const lzwconv_output output{
      &seen, [](void* context, std::uint64_t offset, const void* data, std::size_t size) {
        auto& self = *static_cast<Seen*>(context);
        self.Note();
        // Taken only after Note has released it: the mutex is not recursive, so calling Note with
        // the lock held would deadlock.
        std::lock_guard lock(self.mutex);
        // Grows to fit whatever offset is written, and never shrinks: a write of 50 bytes at
        // offset 100 needs 150 bytes.
        if (self.output.size() < offset + size) self.output.resize(offset + size);
        std::memcpy(self.output.data() + offset, data, size);
        return 1;
      }};
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.threads = 4;
  options.progress = [](void* context, std::uint64_t, std::uint64_t) {
    static_cast<Seen*>(context)->Note();
  };
  options.progress_context = &seen;
  ASSERT_EQ(lzwconv_restore(&input, &output, &options), LZWCONV_OK);
  EXPECT_TRUE(seen.output == source);
  // Equality with a set of one also demands that at least one callback was made.
  EXPECT_EQ(seen.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Calls on different threads at once do not disturb one another.
TEST(ApiTest, ThreadsAtOnce) {
  const std::vector<std::pair<std::string, Bytes>> sources = Sources();
  // Both vectors have their full size before any thread starts. Each thread writes only the
  // element of its own index, so nothing is reallocated and no lock is needed.
  std::vector<Result> compressed(sources.size());
  std::vector<Result> restored(sources.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the vectors are
    // captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, i] {
      compressed[i] = CompressBuffer(sources[i].second);
      restored[i] = RestoreBuffer(compressed[i].bytes);
    });
  }
  // All threads must have ended before their results are read.
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].first);
    // The reference is compressed now, with no other call running, so a disturbance among the
    // simultaneous calls would show as a difference.
    EXPECT_TRUE(compressed[i].bytes == CompressBuffer(sources[i].second).bytes);
    EXPECT_TRUE(restored[i].bytes == sources[i].second);
  }
}

}  // namespace
}  // namespace lzw
