// Files through the C library's streams, opened with the modes "rb", "wb"
// and "w+b". The streams are unbuffered: the file operations buffer for
// themselves, in large blocks, and so see every failed write when it happens.
#include "container/native_file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <sys/utime.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace lzw {
namespace {

#ifdef _WIN32
int Duplicate(int fd) { return _dup(fd); }
std::FILE* Stream(int fd, const char* mode) { return _fdopen(fd, mode); }
void CloseDescriptor(int fd) { _close(fd); }
#else
int Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
std::FILE* Stream(int fd, const char* mode) { return ::fdopen(fd, mode); }
void CloseDescriptor(int fd) { ::close(fd); }
#endif

class NativeFile final : public File {
 public:
  explicit NativeFile(std::FILE* stream) : stream_(stream) {
    std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~NativeFile() override { Close(); }

  std::size_t Read(void* data, std::size_t size) override {
    if (!stream_) return 0;
    const std::size_t got = std::fread(data, 1, size, stream_);
    if (got < size && std::ferror(stream_)) {
      NoteFailure(errno);
      std::clearerr(stream_);
    }
    return got;
  }
  bool Write(const void* data, std::size_t size) override {
    if (!stream_) return false;
    if (std::fwrite(data, 1, size, stream_) == size) return true;
    NoteFailure(errno);
    return false;
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    if (!stream_) return false;
    const int origin = from == SeekFrom::Start ? SEEK_SET : SEEK_END;
#ifdef _WIN32
    const bool ok = _fseeki64(stream_, offset, origin) == 0;
#else
    const bool ok = fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
#endif
    if (!ok) NoteFailure(errno);
    return ok;
  }
#ifndef _WIN32
  // pread leaves the descriptor's offset alone, which the stream's own
  // reads and seeks go by (the stream is unbuffered: it holds no bytes of
  // its own that could go stale).
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset) override {
    if (!stream_ || offset < 0) return 0;
    const int fd = ::fileno(stream_);
    auto* to = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) NoteFailure(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }
  bool ReadsAtOffsetsConcurrently() const override { return stream_ != nullptr; }
#endif
  bool WritesOnAnyThread() const override { return true; }
  std::int64_t Tell() override {
    if (!stream_) return -1;
#ifdef _WIN32
    const std::int64_t at = _ftelli64(stream_);
#else
    const std::int64_t at = static_cast<std::int64_t>(ftello(stream_));
#endif
    if (at < 0) NoteFailure(errno);
    return at;
  }
  bool Close() override {
    if (!stream_) return true;
    const bool ok = std::fclose(stream_) == 0;
    if (!ok) NoteFailure(errno);
    stream_ = nullptr;
    return ok;
  }
  int Descriptor() const {
#ifdef _WIN32
    return stream_ ? _fileno(stream_) : -1;
#else
    return stream_ ? ::fileno(stream_) : -1;
#endif
  }

 private:
  std::FILE* stream_;
};

// A stream over a descriptor that it owns; null (the descriptor closed) if
// none can be had.
std::unique_ptr<NativeFile> FileOver(int fd, const char* mode) {
  if (fd < 0) {
    NoteFailure(errno);
    return nullptr;
  }
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#endif
  std::FILE* stream = Stream(fd, mode);
  if (!stream) {
    NoteFailure(errno);
    CloseDescriptor(fd);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
}

// Opens an existing regular file for reading. Opening without blocking and
// checking the kind before any read keeps a FIFO from hanging the call.
std::unique_ptr<NativeFile> OpenRegularForReading(const std::string& path) {
#ifdef _WIN32
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) {
    NoteFailure(errno);
    return nullptr;
  }
  struct _stat64 info {};
  if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    NoteFailure((info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : kNotRegularFile);
    std::fclose(stream);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    NoteFailure(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    NoteFailure(S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile);
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileOver(fd, "rb");
#endif
}

// Creates a new file exclusively, for reading and writing: fails on an
// existing name, a link included, rather than open it.
int CreateExclusively(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
}

// Creates or truncates a file for writing ("wb") or for reading and writing
// ("w+b"). Opening without blocking keeps a FIFO with no reader from hanging
// the call (it fails instead); a FIFO or socket is refused for "w+b", which
// the container needs to seek in, since writing to one that nobody reads
// would wait for ever.
std::unique_ptr<NativeFile> OpenForWriting(const std::string& path, bool update) {
#ifdef _WIN32
  // A file that is not there yet is created exclusively, which truncates
  // nothing. "wb" asks the system to truncate even a file it has just
  // created, and under Wine on ext4 that is a real truncation to zero, after
  // which closing the file waits while the whole of it is sent to the disk
  // (0.25 s for 256 MiB). Any other outcome goes the way of "wb", which is
  // what a file already there gets.
  const int created = CreateExclusively(path);
  if (created >= 0) return FileOver(created, update ? "w+b" : "wb");
  std::FILE* stream = std::fopen(path.c_str(), update ? "w+b" : "wb");
  if (!stream) {
    NoteFailure(errno);
    return nullptr;
  }
  // The same goes for the file truncated here, when it is closed after
  // everything was written to it. Closed now, with nothing written, it costs
  // nothing, and the empty file is opened again as it is. Should that fail,
  // or the file no longer be empty, it is truncated again and kept open.
  if (std::fclose(stream) == 0) {
    if (std::FILE* again = std::fopen(path.c_str(), "r+b")) {
      if (std::fseek(again, 0, SEEK_END) == 0 && std::ftell(again) == 0) {
        return std::make_unique<NativeFile>(again);
      }
      std::fclose(again);
    }
  }
  stream = std::fopen(path.c_str(), update ? "w+b" : "wb");
  if (!stream) {
    NoteFailure(errno);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
#else
  const int fd = ::open(path.c_str(),
                        (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    NoteFailure(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      (update && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
    NoteFailure(kNotRegularFile);
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileOver(fd, update ? "w+b" : "wb");
#endif
}

class StdioFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    switch (mode) {
      case OpenMode::Read: return OpenRegularForReading(path);
      case OpenMode::Write: return OpenForWriting(path, false);
      case OpenMode::Update: return OpenForWriting(path, true);
    }
    return nullptr;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
#ifdef _WIN32
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
#else
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
  }
};

// ---------------------------------------------------------------------------
// Temporary outputs, and their removal from a signal handler.

constexpr std::size_t kTemporarySlots = 8;
std::array<std::atomic<char*>, kTemporarySlots> gTemporaries{};

// Keeps the signals that remove temporaries from arriving while one is
// created and registered, or renamed and forgotten.
class SignalBlock {
 public:
  SignalBlock() {
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
#endif
  }
  ~SignalBlock() {
#ifndef _WIN32
    ::sigprocmask(SIG_SETMASK, &old_, nullptr);
#endif
  }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
#ifndef _WIN32
  sigset_t old_;
#endif
};

// Registers `path` for removal on a signal; the slot, or -1 when all are
// taken (the temporary is then only removed by Discard).
int Register(const std::string& path) {
  char* copy = new char[path.size() + 1];
  path.copy(copy, path.size());
  copy[path.size()] = '\0';
  for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
    char* expected = nullptr;
    if (gTemporaries[slot].compare_exchange_strong(expected, copy)) return static_cast<int>(slot);
  }
  delete[] copy;
  return -1;
}

void Forget(int slot) {
  if (slot < 0) return;
  delete[] gTemporaries[static_cast<std::size_t>(slot)].exchange(nullptr);
}

int RemovePath(const char* path) {
#ifdef _WIN32
  return std::remove(path);
#else
  return ::unlink(path);
#endif
}

// The folder part of `path` with its separator ("" for a bare name), and the
// name after it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
#ifdef _WIN32
  const std::size_t cut = path.find_last_of("/\\:");
#else
  const std::size_t cut = path.rfind('/');
#endif
  folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  name = cut == std::string::npos ? path : path.substr(cut + 1);
}

// Six characters that make a name unlikely to be taken; each try differs.
std::string RandomSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                    reinterpret_cast<std::uintptr_t>(&x);
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    suffix += kLetters[x % (sizeof kLetters - 1)];
  }
  return suffix;
}

}  // namespace

FileSystem& NativeFileSystem() {
  static StdioFileSystem fileSystem;
  return fileSystem;
}

void RemoveTemporaryFiles() noexcept {
  for (std::atomic<char*>& slot : gTemporaries) {
    if (const char* path = slot.load()) RemovePath(path);
  }
}

// ---------------------------------------------------------------------------

struct AtomicOutputFileSystem::Pending {
  std::string finalPath;
  std::string temporaryPath;
  int slot = -1;
  int fd = -1;  // a second descriptor of the temporary, for the metadata
};

struct AtomicOutputFileSystem::SourceMetadata {
#ifdef _WIN32
  struct _stat64 info {};
#else
  struct stat info {};
#endif
};

AtomicOutputFileSystem::AtomicOutputFileSystem(bool replace, bool copyMetadata)
    : replace_(replace), copyMetadata_(copyMetadata) {}

AtomicOutputFileSystem::~AtomicOutputFileSystem() { Discard(); }

std::unique_ptr<File> AtomicOutputFileSystem::Open(const std::string& path, OpenMode mode) {
  if (mode == OpenMode::Read) {
    std::unique_ptr<NativeFile> file = OpenRegularForReading(path);
    if (file && copyMetadata_) {
      auto metadata = std::make_unique<SourceMetadata>();
#ifdef _WIN32
      const bool known = _fstat64(file->Descriptor(), &metadata->info) == 0;
#else
      const bool known = ::fstat(file->Descriptor(), &metadata->info) == 0;
#endif
      source_ = known ? std::move(metadata) : nullptr;
    }
    return file;
  }
  Discard();

  // What is at the final name now: a folder, a device or a FIFO is never
  // replaced, and without `replace_` nothing is.
#ifdef _WIN32
  struct _stat64 existing {};
  const bool exists = _stat64(path.c_str(), &existing) == 0;
  const bool replaceable = exists && (existing.st_mode & _S_IFMT) == _S_IFREG;
  const bool folder = exists && (existing.st_mode & _S_IFMT) == _S_IFDIR;
#else
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  const bool replaceable = exists && (S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode));
  const bool folder = exists && S_ISDIR(existing.st_mode);
#endif
  if (!exists && errno != ENOENT) {
    NoteFailure(errno);
    return nullptr;
  }
  if (exists && (folder || !replaceable || !replace_)) {
    NoteFailure(folder ? EISDIR : !replaceable ? kNotRegularFile : EEXIST);
    return nullptr;
  }

  std::string folderPart;
  std::string name;
  SplitPath(path, folderPart, name);
  // Short enough to fit beside a final name of the longest length.
  const std::string stem = folderPart + "." + name.substr(0, 100) + ".";
  auto pending = std::make_unique<Pending>();
  pending->finalPath = path;
  int fd = -1;
  int error = 0;
  {
    const SignalBlock block;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      pending->temporaryPath = stem + RandomSuffix();
      fd = CreateExclusively(pending->temporaryPath);
      error = fd < 0 ? errno : 0;
      if (error != EEXIST) break;
    }
    if (fd >= 0) pending->slot = Register(pending->temporaryPath);
  }
  if (fd < 0) {
    NoteFailure(error);
    return nullptr;
  }
  pending->fd = Duplicate(fd);
  std::unique_ptr<NativeFile> file = FileOver(fd, "w+b");
  pending_ = std::move(pending);
  if (!file || pending_->fd < 0) {
    if (pending_->fd < 0) NoteFailure(errno);
    Discard();
    return nullptr;
  }
  return file;
}

bool AtomicOutputFileSystem::SameFile(const std::string& source, const std::string& output) {
#ifdef _WIN32
  return NativeFileSystem().SameFile(source, output);
#else
  struct stat first {};
  struct stat second {};
  return ::stat(source.c_str(), &first) == 0 && ::lstat(output.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

void AtomicOutputFileSystem::Discard() {
  if (!pending_) return;
  if (pending_->fd >= 0) CloseDescriptor(pending_->fd);
  {
    const SignalBlock block;
    RemovePath(pending_->temporaryPath.c_str());
    Forget(pending_->slot);
  }
  pending_.reset();
}

AtomicOutputFileSystem::CommitResult AtomicOutputFileSystem::Commit() {
  if (!pending_) {
    NoteFailure(ENOENT);
    return CommitResult::Failed;
  }
  Pending& out = *pending_;
  // The metadata, as gzip gives it: owner and group first (changing them
  // clears set-id bits, which are not copied anyway), then the permission
  // bits, then the times, last, after every write. What the process may not
  // set is left as it is.
#ifdef _WIN32
  if (source_) {
    struct __utimbuf64 times {};
    times.actime = source_->info.st_atime;
    times.modtime = source_->info.st_mtime;
    _futime64(out.fd, &times);
  }
#else
  if (source_) {
    const struct stat& info = source_->info;
    mode_t mode = info.st_mode & 0777;
    if (::fchown(out.fd, info.st_uid, info.st_gid) != 0 &&
        ::fchown(out.fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
      // Another group than the source's: its members get no more than
      // everyone else.
      mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(out.fd, mode);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.fd, times);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out.fd, 0666 & ~mask);
  }
#endif
  bool closed = true;
#ifdef _WIN32
  closed = _close(out.fd) == 0;
#else
  closed = ::close(out.fd) == 0;
#endif
  out.fd = -1;
  if (!closed) {
    NoteFailure(errno);
    Discard();
    return CommitResult::Failed;
  }

  CommitResult result = CommitResult::Done;
  {
    const SignalBlock block;
    const char* from = out.temporaryPath.c_str();
    const char* to = out.finalPath.c_str();
#ifdef _WIN32
    // rename never replaces on Windows.
    if (replace_) std::remove(to);
    if (std::rename(from, to) != 0) {
      struct _stat64 existing {};
      result = !replace_ && _stat64(to, &existing) == 0 ? CommitResult::Exists
                                                        : CommitResult::Failed;
      NoteFailure(errno);
    }
#else
    int renamed = replace_ ? ::rename(from, to)
                           : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (renamed != 0 && !replace_ && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that rename: a new link fails on a taken name
      // just as well.
      renamed = ::link(from, to);
      if (renamed == 0) ::unlink(from);
    }
    if (renamed != 0) {
      result = errno == EEXIST && !replace_ ? CommitResult::Exists : CommitResult::Failed;
      NoteFailure(errno);
    }
#endif
    if (result == CommitResult::Done) {
      Forget(out.slot);
      pending_.reset();
    }
  }
  if (result != CommitResult::Done) Discard();
  return result;
}

// ---------------------------------------------------------------------------
// The standard streams.

namespace {

// A file read from where it stood when opened, as if that were its start.
class OffsetFile final : public File {
 public:
  OffsetFile(std::unique_ptr<NativeFile> file, std::int64_t base)
      : file_(std::move(file)), base_(base) {}
  std::size_t Read(void* data, std::size_t size) override { return file_->Read(data, size); }
  bool Write(const void* data, std::size_t size) override { return file_->Write(data, size); }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    return from == SeekFrom::Start ? file_->Seek(base_ + offset, from) : file_->Seek(offset, from);
  }
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset) override {
    return file_->ReadAt(data, size, base_ + offset);
  }
  bool ReadsAtOffsetsConcurrently() const override { return file_->ReadsAtOffsetsConcurrently(); }
  bool WritesOnAnyThread() const override { return file_->WritesOnAnyThread(); }
  std::int64_t Tell() override {
    const std::int64_t at = file_->Tell();
    return at < 0 ? at : at - base_;
  }
  bool Close() override { return file_->Close(); }

 private:
  std::unique_ptr<NativeFile> file_;
  std::int64_t base_;
};

bool IsRegularDescriptor(int fd) {
#ifdef _WIN32
  struct _stat64 info {};
  return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
#endif
}

}  // namespace

std::unique_ptr<File> CreateScratchFile() {
#ifdef _WIN32
  std::FILE* stream = std::tmpfile();
  if (!stream) {
    NoteFailure(errno);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
#else
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  path += "/lzwconv-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    NoteFailure(errno);
    return nullptr;
  }
  ::unlink(name.data());  // from now on only this descriptor reaches it
  return FileOver(fd, "w+b");
#endif
}

std::unique_ptr<File> OpenStandardInput(std::uint64_t limit, std::size_t headerSize,
                                        HeaderLimit limitForHeader) {
  ClearFailureReason();
  std::unique_ptr<NativeFile> input = FileOver(Duplicate(0), "rb");
  if (!input) return nullptr;
  if (IsRegularDescriptor(input->Descriptor())) {
    const std::int64_t base = input->Tell();
    if (base < 0) return nullptr;
    return std::make_unique<OffsetFile>(std::move(input), base);
  }
  std::unique_ptr<File> copy = CreateScratchFile();
  if (!copy) return nullptr;
  std::vector<std::uint8_t> buffer(1u << 16);
  // Reads up to `size` bytes, as many as come before the end; false on a
  // failed read.
  const auto readSome = [&input](std::uint8_t* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
      const std::size_t more = input->Read(data + got, size - got);
      if (more == 0) return LastFailureReason().empty();
      got += more;
    }
    return true;
  };
  std::uint64_t copied = 0;
  std::size_t got = 0;
  if (limitForHeader != nullptr && headerSize > 0 && headerSize <= buffer.size() &&
      headerSize <= limit) {
    if (!readSome(buffer.data(), headerSize, got) || !copy->Write(buffer.data(), got)) {
      return nullptr;
    }
    copied = got;
    limit = got == headerSize ? std::min(limit, limitForHeader(buffer.data())) : copied;
  }
  while (copied < limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - copied));
    if (!readSome(buffer.data(), want, got) || !copy->Write(buffer.data(), got)) return nullptr;
    copied += got;
    if (got < want) break;
  }
  if (!copy->Seek(0, SeekFrom::Start)) return nullptr;
  return copy;
}

std::unique_ptr<File> OpenStandardOutput() { return FileOver(Duplicate(1), "wb"); }

bool IsTerminal(StandardStream stream) {
#ifdef _WIN32
  return _isatty(static_cast<int>(stream)) != 0;
#else
  return ::isatty(static_cast<int>(stream)) != 0;
#endif
}

}  // namespace lzw
