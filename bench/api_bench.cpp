// The library's stream and random-access calls against its file calls, on
// one thread, on files of a scratch folder (or $LZWCONV_BENCH_DIR):
//   BM_RandomRead       a seek and a 4 KiB read anywhere in the restored
//                       file of a 64 MiB container, through a reader
//   BM_CompressFile     lzwconv_compress_file of the source
//   BM_CompressStream   the same bytes through a compressor, in 64 KiB
//                       writes, into an output file
//   BM_RestoreFile      lzwconv_restore_file of the container
//   BM_RestoreStream    the container through lzwconv_restore_stream, read
//                       in 64 KiB pieces, into an output file
// Bytes processed are source bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lzwconv/lzwconv.h"
#include "support/datagen.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSourceSize = std::size_t{160} << 20;  // about 64 MiB of container

struct Files {
  fs::path folder;
  std::string source;
  std::string container;
  std::uint64_t sourceSize = 0;
};

// Starts from the library's own initializer, so only the thread count differs from its defaults.
lzwconv_options OneThread() {
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.threads = 1;
  return options;
}

// Builds the input files on the first call and returns the same record afterwards, through a
// function-local static. Each benchmark calls it before its timing loop, so generating and
// compressing the source is not timed. The files stay in the folder when the program ends.
const Files& Prepared() {
  static const Files files = [] {
    Files f;
    const char* given = std::getenv("LZWCONV_BENCH_DIR");
    f.folder = given != nullptr ? fs::path(given) : fs::temp_directory_path() / "lzwconv-api-bench";
    fs::create_directories(f.folder);
    f.source = (f.folder / "source.txt").string();
    // Must match the name lzwconv_compress_file gives its output, since the calls below open the
    // container by this path: source.txt becomes source.txt.LZW.
    f.container = f.source + ".LZW";
    const std::vector<std::uint8_t> text =
        lzw::datagen::Generate(lzw::datagen::Kind::Text, kSourceSize, 1);
    std::FILE* out = std::fopen(f.source.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    const lzwconv_options options = OneThread();
    // Without a container the read and restore benchmarks have nothing to work on, so the whole
    // run stops here.
    if (lzwconv_compress_file(f.source.c_str(), &options) != LZWCONV_OK) std::abort();
    f.sourceSize = text.size();
    return f;
  }();
  return files;
}

void BM_RandomRead(benchmark::State& state) {
  const Files& f = Prepared();
  lzwconv_reader* reader = nullptr;
  if (lzwconv_reader_open_file(f.container.c_str(), nullptr, &reader) != LZWCONV_OK) std::abort();
  // A fixed seed gives the same sequence of offsets in each run, so results can be compared.
  std::mt19937_64 random(1);
  std::vector<std::uint8_t> buffer(4096);
  for (auto _ : state) {
    // Keeps the whole read inside the source. With 167,772,160 source bytes and a 4096-byte
    // buffer, the offset is at most 167,768,063, and that read ends one byte before the end of the
    // source. The source must be larger than the buffer, or the unsigned subtraction wraps or the
    // divisor is zero.
    const std::uint64_t offset = random() % (f.sourceSize - buffer.size());
    std::size_t got = 0;
    if (lzwconv_reader_read_at(reader, offset, buffer.data(), buffer.size(), &got) != LZWCONV_OK) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
  state.counters["container_MiB"] =
      static_cast<double>(fs::file_size(f.container)) / (1 << 20);
  lzwconv_reader_close(reader);
}

void BM_CompressFile(benchmark::State& state) {
  const Files& f = Prepared();
  const lzwconv_options options = OneThread();
  // Works on a copy, so that the output does not land on the container the other benchmarks read.
  // Each iteration compresses the same path again and so counts on the call accepting an output
  // left by the iteration before.
  const std::string copy = (f.folder / "copy.txt").string();
  fs::copy_file(f.source, copy, fs::copy_options::overwrite_existing);
  for (auto _ : state) {
    if (lzwconv_compress_file(copy.c_str(), &options) != LZWCONV_OK) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.sourceSize));
}

// Output callback for both stream benchmarks; `context` is the FILE* to write to. Seeks to the
// given offset before each write, so pieces need not come in order. Gives 1 on success and 0 when
// the seek fails or fewer than `size` bytes are taken.
int WriteFileAt(void* context, std::uint64_t offset, const void* data, std::size_t size) {
  auto* file = static_cast<std::FILE*>(context);
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fwrite(data, 1, size, file) == size;
}

void BM_CompressStream(benchmark::State& state) {
  const Files& f = Prepared();
  const lzwconv_options options = OneThread();
  std::vector<std::uint8_t> piece(64 << 10);
  const std::string output = (f.folder / "stream.LZW").string();
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.source.c_str(), "rb");
    // Truncates the output in each iteration, so that no bytes of the previous one remain.
    std::FILE* out = std::fopen(output.c_str(), "w+b");
    const lzwconv_output into{out, &WriteFileAt};
    lzwconv_compressor* compressor = nullptr;
    lzwconv_compressor_new(&into, &options, &compressor);
    // Ends when fread gives 0. The source divides evenly into 2560 pieces of 64 KiB.
    for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), in)) > 0;) {
      lzwconv_compressor_write(compressor, piece.data(), got);
    }
    if (lzwconv_compressor_finish(compressor) != LZWCONV_OK) state.SkipWithError("failed");
    // The compressor holds `out` as its callback's context, so it is finished and freed before the
    // file is closed.
    lzwconv_compressor_free(compressor);
    std::fclose(out);
    std::fclose(in);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.sourceSize));
}

void BM_RestoreFile(benchmark::State& state) {
  const Files& f = Prepared();
  const lzwconv_options options = OneThread();
  // Restores a copy for the same reason as in BM_CompressFile: the output then goes beside the
  // copy and leaves source.txt alone.
  const std::string copy = (f.folder / "copy.txt.LZW").string();
  fs::copy_file(f.container, copy, fs::copy_options::overwrite_existing);
  for (auto _ : state) {
    if (lzwconv_restore_file(copy.c_str(), &options) != LZWCONV_OK) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.sourceSize));
}

// Input callback that gives at most 65,536 bytes a call, however many are asked for: a request for
// 1 MiB gets 64 KiB. A short count therefore does not mean the end of the input; 0 does, or a read
// error.
std::size_t ReadPiece(void* context, void* data, std::size_t size) {
  return std::fread(data, 1, size < (64u << 10) ? size : (64u << 10), static_cast<std::FILE*>(context));
}

void BM_RestoreStream(benchmark::State& state) {
  const Files& f = Prepared();
  const lzwconv_options options = OneThread();
  const std::string output = (f.folder / "stream.txt").string();
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.container.c_str(), "rb");
    std::FILE* out = std::fopen(output.c_str(), "wb");
    const lzwconv_source from{in, &ReadPiece};
    const lzwconv_output into{out, &WriteFileAt};
    if (lzwconv_restore_stream(&from, &into, &options) != LZWCONV_OK) state.SkipWithError("failed");
    std::fclose(out);
    std::fclose(in);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.sourceSize));
}

// Keeps the default unit of nanoseconds, as one iteration is a single small read; the others
// handle the whole source and report milliseconds.
BENCHMARK(BM_RandomRead);
BENCHMARK(BM_CompressFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
