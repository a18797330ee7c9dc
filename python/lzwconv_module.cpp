// lzwconv._lzwconv: the C++ half of the Python package lzwconv. It holds
// the library's calls on buffers and files, and the three objects behind
// lzwconv.LZWFile: a random-access reader, a stream reader and a
// compressor. The package's Python half (python/lzwconv/) gives them their
// public names, signatures and docstrings.
//
// The interpreter's lock is released while the library works. A callback
// that calls into Python takes the lock again; the library makes every
// callback on the thread that made the call, and none of the calls here is
// made on a thread that Python does not know, except the stream reader's
// worker, whose callbacks never touch Python.
//
// Failures are raised as lzwconv.Error (lzwconv._error), an OSError with
// the system's reason, with OutOfMemoryError (also a MemoryError) for
// "Out of memory", and ValueError for the library's "Invalid argument".
#include <pybind11/pybind11.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "container/thread_start.h"
#include "lzwconv/lzwconv.h"

namespace py = pybind11;

namespace {

// An argument that must offer the buffer protocol, shown as "Buffer" in
// signatures.
struct BufferArg {
  py::object object;
};

}  // namespace

namespace pybind11::detail {
template <>
struct type_caster<BufferArg> {
  PYBIND11_TYPE_CASTER(BufferArg, const_name("Buffer"));
  bool load(handle source, bool) {
    if (!source || PyObject_CheckBuffer(source.ptr()) == 0) return false;
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
  static handle cast(const BufferArg& buffer, return_value_policy, handle) {
    return buffer.object.inc_ref();
  }
};
}  // namespace pybind11::detail

namespace {

constexpr int kMostThreads = 64;

struct CodeName {
  const char* name;
  lzwconv_code code;
};

constexpr CodeName kCodes[] = {
    {"OK", LZWCONV_OK},
    {"OUT_OF_MEMORY", LZWCONV_E_OUT_OF_MEMORY},
    {"SOURCE_NOT_FOUND", LZWCONV_E_SOURCE_NOT_FOUND},
    {"CREATE_CONTAINER", LZWCONV_E_CREATE_CONTAINER},
    {"WRITE_CONTAINER", LZWCONV_E_WRITE_CONTAINER},
    {"READ_SOURCE", LZWCONV_E_READ_SOURCE},
    {"SOURCE_TOO_LARGE", LZWCONV_E_SOURCE_TOO_LARGE},
    {"CONTAINER_TOO_LARGE", LZWCONV_E_CONTAINER_TOO_LARGE},
    {"CONTAINER_NOT_FOUND", LZWCONV_E_CONTAINER_NOT_FOUND},
    {"READ_CONTAINER", LZWCONV_E_READ_CONTAINER},
    {"WRONG_FORMAT", LZWCONV_E_WRONG_FORMAT},
    {"CREATE_DESTINATION", LZWCONV_E_CREATE_DESTINATION},
    {"WRITE_DESTINATION", LZWCONV_E_WRITE_DESTINATION},
    {"DECOMPRESS", LZWCONV_E_DECOMPRESS},
    {"INVALID_ARGUMENT", LZWCONV_E_INVALID_ARGUMENT},
    {"OTHER", LZWCONV_E_OTHER},
};

const char* KindOf(int code) {
  for (const CodeName& c : kCodes) {
    if (static_cast<int>(c.code) == code) return c.name;
  }
  return "OTHER";
}

// A view of a buffer's bytes, held for as long as the object lives.
class View {
 public:
  View(py::handle object, int flags) {
    if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) throw py::error_already_set();
  }
  ~View() { PyBuffer_Release(&view_); }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  void* data() const { return view_.buf; }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

unsigned Threads(int threads) {
  if (threads < 0 || threads > kMostThreads) {
    throw py::value_error("threads must be from 0 to 64, not " + std::to_string(threads));
  }
  return static_cast<unsigned>(threads);
}

lzwconv_options Options(unsigned threads, lzwconv_error* error) {
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.threads = threads;
  options.error = error;
  return options;
}

py::object TextOf(const char* text) {
  if (text[0] == '\0') return py::none();
  // As the system wrote it, in the locale's encoding (as OSError's strerror).
  PyObject* decoded = PyUnicode_DecodeLocale(text, "surrogateescape");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(decoded);
}

// Raises the exception for `code`: ValueError for an invalid argument,
// lzwconv.OutOfMemoryError for "Out of memory", lzwconv.Error otherwise,
// with the system's reason from `error`, `filename` (None for none) and
// `filename2`, the output's name when the output failed.
[[noreturn]] void Raise(lzwconv_code code, const lzwconv_error& error,
                        py::handle filename = py::none(), py::handle filename2 = py::none()) {
  if (code == LZWCONV_E_INVALID_ARGUMENT) throw py::value_error(lzwconv_message(code));
  const py::module_ errors = py::module_::import("lzwconv._error");
  const py::object type =
      errors.attr(code == LZWCONV_E_OUT_OF_MEMORY ? "OutOfMemoryError" : "Error");
  const py::object number =
      error.system_error != 0 ? py::object(py::int_(error.system_error)) : py::object(py::none());
  const py::object raised =
      type(static_cast<int>(code), number, TextOf(error.system_message), filename, filename2);
  PyErr_SetObject(type.ptr(), raised.ptr());
  throw py::error_already_set();
}

[[noreturn]] void RaiseOutOfMemory(py::handle filename = py::none()) {
  Raise(LZWCONV_E_OUT_OF_MEMORY, lzwconv_error{}, filename);
}

// A Python exception raised in a callback, kept until the library's call
// has returned, then raised in place of the library's own failure.
class PendingError {
 public:
  // Takes the exception being raised; the interpreter's lock is held.
  void Take() {
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    if (!type_) {
      type_ = py::reinterpret_steal<py::object>(type);
      value_ = py::reinterpret_steal<py::object>(value);
      trace_ = py::reinterpret_steal<py::object>(trace);
    } else {
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(trace);
    }
  }
  explicit operator bool() const { return static_cast<bool>(type_); }
  // Raises it, if there is one; the interpreter's lock is held.
  void RaiseIfAny() {
    if (!type_) return;
    PyErr_Restore(type_.release().ptr(), value_.release().ptr(), trace_.release().ptr());
    throw py::error_already_set();
  }

 private:
  py::object type_, value_, trace_;
};

// Runs `run` in a callback with the interpreter's lock held: a Python
// exception (or a C++ one, as TypeError or RuntimeError) becomes `pending`,
// and the callback's failure `failed`.
template <typename Result, typename Run>
Result Guarded(PendingError& pending, Result failed, Run run) {
  if (pending) return failed;
  try {
    return run();
  } catch (py::error_already_set& raised) {
    raised.restore();
  } catch (const py::cast_error& error) {
    PyErr_SetString(PyExc_TypeError, error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  pending.Take();
  return failed;
}

// Takes `mutex` with the interpreter's lock released, since the thread that
// holds `mutex` may need the interpreter's lock for a callback before it
// lets `mutex` go.
std::unique_lock<std::mutex> LockReleasingInterpreter(std::mutex& mutex) {
  const py::gil_scoped_release unlocked;
  return std::unique_lock<std::mutex>(mutex);
}

// A memoryview of `size` bytes at `data`, for a callback into a file
// object, released once the call is over so that nothing keeps it past the
// callback.
class MemoryView {
 public:
  MemoryView(const void* data, std::size_t size, bool writable)
      : view_(py::reinterpret_steal<py::object>(PyMemoryView_FromMemory(
            static_cast<char*>(const_cast<void*>(data)), static_cast<Py_ssize_t>(size),
            writable ? PyBUF_WRITE : PyBUF_READ))) {
    if (!view_) throw py::error_already_set();
  }
  ~MemoryView() {
    // A file object that took a buffer of the view and kept it makes the
    // release fail: nothing can be done about that here but to say so.
    if (PyObject* done = PyObject_CallMethod(view_.ptr(), "release", nullptr)) {
      Py_DECREF(done);
    } else {
      PyErr_WriteUnraisable(view_.ptr());
    }
  }
  MemoryView(const MemoryView&) = delete;
  MemoryView& operator=(const MemoryView&) = delete;
  const py::object& object() const { return view_; }
  py::object slice(std::size_t from) const {
    return view_[py::slice(static_cast<Py_ssize_t>(from), PY_SSIZE_T_MAX, 1)];
  }

 private:
  py::object view_;
};

// Writes all of `data` to a file object's write(), which may take less
// than it is given (a raw file). The interpreter's lock is held.
void WriteAll(const py::object& file, const void* data, std::size_t size) {
  const MemoryView view(data, size, false);
  std::size_t done = 0;
  while (done < size) {
    const py::object wrote = file.attr("write")(done == 0 ? view.object() : view.slice(done));
    if (wrote.is_none()) {
      PyErr_SetString(PyExc_BlockingIOError, "the file object took no bytes (non-blocking)");
      throw py::error_already_set();
    }
    const auto n = wrote.cast<long long>();
    if (n <= 0 || static_cast<unsigned long long>(n) > size - done) {
      PyErr_SetString(PyExc_OSError, "the file object's write() returned a wrong count");
      throw py::error_already_set();
    }
    done += static_cast<std::size_t>(n);
  }
}

// ---- Buffers --------------------------------------------------------------

std::size_t ReadMemory(void* context, std::uint64_t offset, void* data, std::size_t size) {
  std::memcpy(data, static_cast<const unsigned char*>(context) + offset, size);
  return size;
}

lzwconv_input MemoryInput(const View& view) {
  return lzwconv_input{view.data(), &ReadMemory, view.size()};
}

// An output into one bytes object: allocated at the expected size, or grown
// by doubling (with the interpreter's lock taken for it, on the thread that
// made the call) when `growable`. Writes past `limit` (0: none) fail.
class BytesOutput {
 public:
  explicit BytesOutput(std::uint64_t limit) : limit_(limit) {}
  ~BytesOutput() { Py_XDECREF(bytes_); }
  BytesOutput(const BytesOutput&) = delete;
  BytesOutput& operator=(const BytesOutput&) = delete;

  // Allocates `capacity` bytes; false, with no exception left, when that
  // much memory cannot be had. The interpreter's lock is held.
  bool Allocate(std::size_t capacity, bool growable) {
    growable_ = growable;
    if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return false;
    bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity));
    if (bytes_ == nullptr) {
      PyErr_Clear();
      return false;
    }
    capacity_ = capacity;
    return true;
  }

  lzwconv_output Callbacks() { return lzwconv_output{this, &BytesOutput::WriteAt}; }
  bool OutOfMemory() const { return outOfMemory_; }

  // The bytes written, the object cut to their length. The interpreter's
  // lock is held.
  py::bytes Finish() {
    if (size_ != capacity_ &&
        _PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size_)) != 0) {
      throw py::error_already_set();
    }
    capacity_ = size_;
    return py::reinterpret_steal<py::bytes>(std::exchange(bytes_, nullptr));
  }

 private:
  static int WriteAt(void* context, std::uint64_t offset, const void* data, std::size_t size) {
    return static_cast<BytesOutput*>(context)->Write(offset, data, size) ? 1 : 0;
  }

  bool Write(std::uint64_t offset, const void* data, std::size_t size) {
    const std::uint64_t end = offset + size;
    if (end < offset || (limit_ != 0 && end > limit_)) return false;
    if (end > capacity_ && !Grow(end)) return false;
    char* const bytes = PyBytes_AS_STRING(bytes_);
    if (offset > size_) std::memset(bytes + size_, 0, static_cast<std::size_t>(offset) - size_);
    if (size > 0) std::memcpy(bytes + offset, data, size);
    size_ = std::max(size_, static_cast<std::size_t>(end));
    return true;
  }

  bool Grow(std::uint64_t end) {
    if (!growable_ || end > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) return false;
    std::uint64_t capacity = std::max<std::uint64_t>(capacity_, 64 * 1024);
    while (capacity < end) capacity *= 2;
    if (limit_ != 0) capacity = std::min(capacity, limit_);
    capacity = std::min<std::uint64_t>(capacity, static_cast<std::uint64_t>(PY_SSIZE_T_MAX));
    const py::gil_scoped_acquire locked;
    // A large block is moved by the system's realloc (mremap), not copied.
    if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(capacity)) != 0) {
      PyErr_Clear();
      bytes_ = nullptr;
      capacity_ = size_ = 0;
      growable_ = false;
      outOfMemory_ = true;
      return false;
    }
    capacity_ = static_cast<std::size_t>(capacity);
    return true;
  }

  std::uint64_t limit_;
  PyObject* bytes_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  bool growable_ = false;
  bool outOfMemory_ = false;
};

py::bytes Compress(const BufferArg& data, int threads) {
  const View view(data.object.ptr(), PyBUF_SIMPLE);
  const lzwconv_input input = MemoryInput(view);
  lzwconv_error error{};
  const lzwconv_options options = Options(Threads(threads), &error);
  // The container's size is not known ahead; text comes to about half.
  BytesOutput output(0);
  if (!output.Allocate(view.size() / 2 + 64 * 1024, true)) RaiseOutOfMemory();
  const lzwconv_output callbacks = output.Callbacks();
  lzwconv_code code;
  {
    const py::gil_scoped_release unlocked;
    code = lzwconv_compress(&input, &callbacks, &options);
  }
  if (output.OutOfMemory()) RaiseOutOfMemory();
  if (code != LZWCONV_OK) Raise(code, error);
  return output.Finish();
}

py::bytes Restore(const BufferArg& container, int threads, std::uint64_t maxSize) {
  const View view(container.object.ptr(), PyBUF_SIMPLE);
  const lzwconv_input input = MemoryInput(view);
  lzwconv_error error{};
  const lzwconv_options options = Options(Threads(threads), &error);
  // The restored size, from the chunk table, which a reader checks whole.
  std::optional<std::uint64_t> size;
  {
    const py::gil_scoped_release unlocked;
    lzwconv_reader* reader = nullptr;
    if (lzwconv_reader_open(&input, nullptr, &reader) == LZWCONV_OK) {
      size = lzwconv_reader_size(reader);
    }
    lzwconv_reader_close(reader);
  }
  // The output is allocated once, at that size (no more than the limit: a
  // write past it fails as the limit says). Where the size is not known, or
  // that much cannot be had ahead, it grows as the restore writes, so that
  // the call ends as the library ends it.
  BytesOutput output(maxSize);
  bool allocated = false;
  if (size) {
    const std::uint64_t want = maxSize != 0 ? std::min(*size, maxSize) : *size;
    allocated = want <= std::numeric_limits<std::size_t>::max() &&
                output.Allocate(static_cast<std::size_t>(want), false);
  }
  if (!allocated && !output.Allocate(64 * 1024, true)) RaiseOutOfMemory();
  const lzwconv_output callbacks = output.Callbacks();
  lzwconv_code code;
  {
    const py::gil_scoped_release unlocked;
    code = lzwconv_restore(&input, &callbacks, &options);
  }
  if (output.OutOfMemory()) RaiseOutOfMemory();
  if (code != LZWCONV_OK) Raise(code, error);
  return output.Finish();
}

// ---- Files by path ----------------------------------------------------------

using FileCall = lzwconv_code (*)(const char*, const lzwconv_options*);

bool OutputFailed(lzwconv_code code) {
  return code == LZWCONV_E_CREATE_CONTAINER || code == LZWCONV_E_WRITE_CONTAINER ||
         code == LZWCONV_E_CREATE_DESTINATION || code == LZWCONV_E_WRITE_DESTINATION;
}

// A call on the file at `path`, whose failure names `filename` (the path as
// it was given) and, when the output failed, `output` (its name).
void OnFile(FileCall call, const py::bytes& path, int threads, const py::object& filename,
            const py::object& output) {
  const std::string name = path;
  lzwconv_error error{};
  const lzwconv_options options = Options(Threads(threads), &error);
  lzwconv_code code;
  {
    const py::gil_scoped_release unlocked;
    code = call(name.c_str(), &options);
  }
  if (code != LZWCONV_OK) {
    Raise(code, error, filename, OutputFailed(code) ? output : py::none());
  }
}

py::dict ListFile(const py::bytes& path, const py::object& filename) {
  const std::string name = path;
  lzwconv_summary summary{};
  lzwconv_code code;
  {
    const py::gil_scoped_release unlocked;
    code = lzwconv_list_file(name.c_str(), &summary);
  }
  if (code != LZWCONV_OK) {
    // lzwconv_list_file() takes no options: the reason comes from a reader,
    // which opens and checks the container the same way.
    lzwconv_error error{};
    lzwconv_options options = Options(0, &error);
    {
      const py::gil_scoped_release unlocked;
      lzwconv_reader* reader = nullptr;
      if (lzwconv_reader_open_file(name.c_str(), &options, &reader) != code) error = {};
      lzwconv_reader_close(reader);
    }
    Raise(code, error, filename);
  }
  py::dict out;
  out["chunks"] = summary.chunk_count;
  out["source_size"] = summary.source_size;
  out["container_size"] = summary.container_size;
  return out;
}

// ---- Random access ----------------------------------------------------------

// The container of an LZWFile open for reading, read at any offset: through
// a descriptor (pread, without the interpreter's lock) or through a file
// object's seek() and readinto(), from `start` on, `size` bytes.
class Reader {
 public:
  Reader(py::object source, std::uint64_t start, std::uint64_t size, int threads,
         py::object filename)
      : start_(start), filename_(std::move(filename)) {
    if (py::isinstance<py::int_>(source)) {
      fd_ = source.cast<int>();
    } else {
      file_ = std::move(source);
    }
    const lzwconv_input input{this, fd_ >= 0 ? &Reader::ReadFd : &Reader::ReadObject, size};
    lzwconv_error error{};
    const lzwconv_options options = Options(Threads(threads), &error);
    lzwconv_code code;
    {
      const py::gil_scoped_release unlocked;
      code = lzwconv_reader_open(&input, &options, &reader_);
    }
    if (pending_ || code != LZWCONV_OK) {
      lzwconv_reader_close(reader_);
      reader_ = nullptr;
      pending_.RaiseIfAny();
      Raise(code, error, filename_);
    }
  }
  ~Reader() { lzwconv_reader_close(reader_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::uint64_t Size() {
    const auto lock = Hold();
    return lzwconv_reader_size(reader_);
  }

  std::size_t ReadInto(std::uint64_t offset, const BufferArg& buffer) {
    const View view(buffer.object.ptr(), PyBUF_WRITABLE);
    return ReadAt(offset, view.data(), view.size(), true);
  }

  py::bytes Read(std::uint64_t offset, std::size_t size) {
    const std::uint64_t total = Size();
    const std::uint64_t left = offset < total ? total - offset : 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) RaiseOutOfMemory(filename_);
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) throw py::error_already_set();
    auto out = py::reinterpret_steal<py::object>(bytes);
    const std::size_t got = ReadAt(offset, PyBytes_AS_STRING(bytes), size, false);
    if (got != size) {
      bytes = out.release().ptr();
      if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(got)) != 0) throw py::error_already_set();
      out = py::reinterpret_steal<py::object>(bytes);
    }
    return py::reinterpret_steal<py::bytes>(out.release());
  }

  void Close() {
    const py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> lock(mutex_);
    lzwconv_reader_close(reader_);
    reader_ = nullptr;
  }

 private:
  // The reader, held for one call.
  std::unique_lock<std::mutex> Hold() {
    std::unique_lock<std::mutex> lock = LockReleasingInterpreter(mutex_);
    if (reader_ == nullptr) throw py::value_error("I/O operation on closed file");
    return lock;
  }

  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size, bool shortRead) {
    const auto lock = Hold();
    std::size_t got = 0;
    lzwconv_code code;
    {
      const py::gil_scoped_release unlocked;
      code = lzwconv_reader_read_at(reader_, offset, data, size, &got);
    }
    // The bytes before a chunk that failed are given as a short read, when
    // one is taken; the next read, which begins at that chunk, raises.
    if (shortRead && got > 0 && !pending_) return got;
    pending_.RaiseIfAny();
    if (code != LZWCONV_OK) {
      lzwconv_error error{};
      lzwconv_reader_error(reader_, &error);
      Raise(code, error, filename_);
    }
    return got;
  }

  static std::size_t ReadFd(void* context, std::uint64_t offset, void* data, std::size_t size) {
    auto& self = *static_cast<Reader*>(context);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(self.fd_, static_cast<char*>(data) + got, size - got,
                                static_cast<off_t>(self.start_ + offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  static std::size_t ReadObject(void* context, std::uint64_t offset, void* data,
                                std::size_t size) {
    auto& self = *static_cast<Reader*>(context);
    const py::gil_scoped_acquire locked;
    const std::size_t got = Guarded(self.pending_, std::size_t{0}, [&] {
      return self.ReadThroughObject(self.start_ + offset, data, size);
    });
    if (self.pending_) self.position_.reset();
    return got;
  }

  std::size_t ReadThroughObject(std::uint64_t at, void* data, std::size_t size) {
    if (position_ != at) {
      file_.attr("seek")(at);
      position_ = at;
    }
    if (!py::hasattr(file_, "readinto")) {
      std::size_t got = 0;
      while (got < size) {
        const py::object block = file_.attr("read")(size - got);
        if (block.is_none()) break;  // no bytes for now: a short read
        const View bytes(block.ptr(), PyBUF_SIMPLE);
        if (bytes.size() == 0) break;
        const std::size_t n = std::min(bytes.size(), size - got);
        std::memcpy(static_cast<char*>(data) + got, bytes.data(), n);
        got += n;
      }
      position_ = at + got;
      return got;
    }
    const MemoryView view(data, size, true);
    std::size_t got = 0;
    while (got < size) {
      const py::object n = file_.attr("readinto")(got == 0 ? view.object() : view.slice(got));
      if (n.is_none()) break;  // no bytes for now: a short read
      const auto count = n.cast<long long>();
      if (count <= 0) break;
      got += static_cast<std::size_t>(std::min<unsigned long long>(
          static_cast<unsigned long long>(count), size - got));
    }
    position_ = at + got;
    return got;
  }

  std::mutex mutex_;
  lzwconv_reader* reader_ = nullptr;
  int fd_ = -1;
  py::object file_;
  std::uint64_t start_;
  std::optional<std::uint64_t> position_;  // the file object's, where known
  PendingError pending_;
  py::object filename_;
};

// ---- Stream reading ---------------------------------------------------------

// Blocks of bytes on their way from one thread to another, taken from the
// front. The caller holds the lock that guards it.
struct ByteQueue {
  std::deque<std::vector<unsigned char>> blocks;
  std::size_t frontUsed = 0;  // bytes of the front block already taken
  std::size_t bytes = 0;      // bytes not yet taken

  // Adds a copy of `size` bytes at `from` at the back.
  void Put(const void* from, std::size_t size) {
    const auto* begin = static_cast<const unsigned char*>(from);
    blocks.emplace_back(begin, begin + size);
    bytes += size;
  }

  // Moves up to `size` bytes into `to`; returns how many.
  std::size_t Take(unsigned char* to, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !blocks.empty()) {
      const std::vector<unsigned char>& front = blocks.front();
      const std::size_t n = std::min(size - done, front.size() - frontUsed);
      std::memcpy(to + done, front.data() + frontUsed, n);
      done += n;
      frontUsed += n;
      bytes -= n;
      if (frontUsed == front.size()) {
        blocks.pop_front();
        frontUsed = 0;
      }
    }
    return done;
  }
};

// The container of an LZWFile open for reading that cannot seek, restored
// front to back by lzwconv_restore_stream() on a worker thread. The thread
// that reads the restored bytes also reads the container from the file
// object, on its own Python thread, and hands it to the worker; the worker
// hands back what it decodes. Both hand-overs are queues of bounded size,
// and the worker never calls into Python.
class StreamReader {
 public:
  StreamReader(py::object file, int threads, py::object filename)
      : file_(std::move(file)), threads_(Threads(threads)), filename_(std::move(filename)) {
    worker_ = lzw::StartThread([this] { Run(); });
  }
  ~StreamReader() { Stop(); }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Copies restored bytes into `buffer`: at least one, unless the container
  // has ended (0), and no more than are ready.
  std::size_t ReadInto(const BufferArg& buffer) {
    const View view(buffer.object.ptr(), PyBUF_WRITABLE);
    if (view.size() == 0) return 0;
    const auto reading = LockReleasingInterpreter(readers_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopped_) throw py::value_error("I/O operation on closed file");
      if (output_.bytes > 0) {
        const std::size_t done = output_.Take(static_cast<unsigned char*>(view.data()), view.size());
        changed_.notify_all();
        return done;
      }
      if (done_) {
        if (code_ != LZWCONV_OK) {
          const lzwconv_code code = code_;
          const lzwconv_error error = error_;
          lock.unlock();
          Raise(code, error, filename_);
        }
        return 0;
      }
      if (!inEnd_ && input_.bytes < kInputLimit) {
        lock.unlock();
        const py::object block = ReadSource();
        const View bytes(block.ptr(), PyBUF_SIMPLE);
        lock.lock();
        if (bytes.size() == 0) {
          inEnd_ = true;
        } else {
          input_.Put(bytes.data(), bytes.size());
        }
        changed_.notify_all();
        continue;
      }
      // Nothing to do but wait for the worker. The queue's lock is never
      // held while the interpreter's lock is taken.
      lock.unlock();
      {
        const py::gil_scoped_release unlocked;
        std::unique_lock<std::mutex> waiting(mutex_);
        changed_.wait(waiting, [this] {
          return stopped_ || output_.bytes > 0 || done_ || (!inEnd_ && input_.bytes < kInputLimit);
        });
      }
      lock.lock();
    }
  }

  void Close() { Stop(); }

 private:
  static constexpr std::size_t kInputLimit = std::size_t{1} << 20;
  static constexpr std::size_t kOutputLimit = std::size_t{4} << 20;
  static constexpr std::size_t kReadSize = std::size_t{64} << 10;

  // A block of the container from the file object (bytes-like); empty at its
  // end. The interpreter's lock is held.
  py::object ReadSource() {
    py::object got = file_.attr("read")(kReadSize);
    if (got.is_none()) {
      PyErr_SetString(PyExc_BlockingIOError, "the file object has no bytes ready (non-blocking)");
      throw py::error_already_set();
    }
    return got;
  }

  void Run() {
    const lzwconv_source source{this, &StreamReader::SourceRead};
    const lzwconv_output output{this, &StreamReader::OutputWrite};
    lzwconv_error error{};
    const lzwconv_options options = Options(threads_, &error);
    const lzwconv_code code = lzwconv_restore_stream(&source, &output, &options);
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    code_ = code;
    error_ = error;
    changed_.notify_all();
  }

  static std::size_t SourceRead(void* context, void* data, std::size_t size) {
    auto& self = *static_cast<StreamReader*>(context);
    std::unique_lock<std::mutex> lock(self.mutex_);
    self.changed_.wait(lock, [&] {
      return self.stopped_ || !self.input_.blocks.empty() || self.inEnd_;
    });
    const std::size_t done =
        self.stopped_ ? 0 : self.input_.Take(static_cast<unsigned char*>(data), size);
    self.changed_.notify_all();
    return done;
  }

  static int OutputWrite(void* context, std::uint64_t, const void* data, std::size_t size) {
    auto& self = *static_cast<StreamReader*>(context);
    std::unique_lock<std::mutex> lock(self.mutex_);
    self.changed_.wait(lock, [&] { return self.stopped_ || self.output_.bytes < kOutputLimit; });
    if (self.stopped_) return 0;
    try {
      self.output_.Put(data, size);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    self.changed_.notify_all();
    return 1;
  }

  // Ends the worker: its callbacks fail from now on, which ends its call.
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      changed_.notify_all();
    }
    if (worker_.joinable()) {
      const py::gil_scoped_release unlocked;
      worker_.join();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    input_ = ByteQueue();
    output_ = ByteQueue();
  }

  py::object file_;
  unsigned threads_;
  py::object filename_;
  std::thread worker_;
  std::mutex readers_;  // one reading thread at a time
  std::mutex mutex_;    // everything below
  std::condition_variable changed_;
  ByteQueue input_;  // of the container, for the worker
  bool inEnd_ = false;
  ByteQueue output_;  // restored, for the reading thread
  bool done_ = false;
  bool stopped_ = false;
  lzwconv_code code_ = LZWCONV_OK;
  lzwconv_error error_{};
};

// ---- Compression ------------------------------------------------------------

// The compressor of an LZWFile open for writing: into a descriptor (pwrite,
// without the interpreter's lock), into a file object that seeks (the
// container from `start` on), or into one that cannot (a sink: the
// library spools the container in a temporary file until finish()).
class Compressor {
 public:
  Compressor(py::object target, std::uint64_t start, bool seekable, int threads,
             py::object filename)
      : start_(start), filename_(std::move(filename)) {
    if (py::isinstance<py::int_>(target)) {
      fd_ = target.cast<int>();
    } else {
      file_ = std::move(target);
      seekable_ = seekable;
      position_ = start;
    }
    lzwconv_error error{};
    const lzwconv_options options = Options(Threads(threads), &error);
    lzwconv_code code;
    if (fd_ >= 0 || seekable) {
      const lzwconv_output output{this, fd_ >= 0 ? &Compressor::WriteFd : &Compressor::WriteObject};
      const py::gil_scoped_release unlocked;
      code = lzwconv_compressor_new(&output, &options, &compressor_);
    } else {
      const lzwconv_sink sink{this, &Compressor::WriteSink};
      const py::gil_scoped_release unlocked;
      code = lzwconv_compressor_new_sink(&sink, &options, &compressor_);
    }
    if (code != LZWCONV_OK) Raise(code, error, filename_);
  }
  ~Compressor() { lzwconv_compressor_free(compressor_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void Write(const BufferArg& data) {
    const View view(data.object.ptr(), PyBUF_SIMPLE);
    Call([&] { return lzwconv_compressor_write(compressor_, view.data(), view.size()); });
  }

  // Ends the container; a file object is left just past it.
  void Finish() {
    Call([&] { return lzwconv_compressor_finish(compressor_); });
    if (seekable_ && position_ != start_ + end_) {
      file_.attr("seek")(start_ + end_);
      position_ = start_ + end_;
    }
  }

  void Close() {
    const py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> lock(mutex_);
    lzwconv_compressor_free(compressor_);
    compressor_ = nullptr;
  }

 private:
  template <typename Run>
  void Call(Run run) {
    const auto lock = LockReleasingInterpreter(mutex_);
    if (compressor_ == nullptr) throw py::value_error("I/O operation on closed file");
    lzwconv_code code;
    {
      const py::gil_scoped_release unlocked;
      code = run();
    }
    pending_.RaiseIfAny();
    if (code != LZWCONV_OK) {
      lzwconv_error error{};
      lzwconv_compressor_error(compressor_, &error);
      Raise(code, error, filename_);
    }
  }

  static int WriteFd(void* context, std::uint64_t offset, const void* data, std::size_t size) {
    auto& self = *static_cast<Compressor*>(context);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(self.fd_, static_cast<const char*>(data) + done, size - done,
                                 static_cast<off_t>(self.start_ + offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      done += static_cast<std::size_t>(n);
    }
    self.end_ = std::max(self.end_, offset + size);
    return 1;
  }

  static int WriteObject(void* context, std::uint64_t offset, const void* data,
                         std::size_t size) {
    auto& self = *static_cast<Compressor*>(context);
    const py::gil_scoped_acquire locked;
    const int done = Guarded(self.pending_, 0, [&] {
      const std::uint64_t at = self.start_ + offset;
      if (self.position_ != at) {
        self.file_.attr("seek")(at);
        self.position_ = at;
      }
      WriteAll(self.file_, data, size);
      self.position_ = at + size;
      self.end_ = std::max(self.end_, offset + size);
      return 1;
    });
    if (self.pending_) self.position_.reset();
    return done;
  }

  static int WriteSink(void* context, const void* data, std::size_t size) {
    auto& self = *static_cast<Compressor*>(context);
    const py::gil_scoped_acquire locked;
    return Guarded(self.pending_, 0, [&] {
      WriteAll(self.file_, data, size);
      return 1;
    });
  }

  std::mutex mutex_;
  lzwconv_compressor* compressor_ = nullptr;
  int fd_ = -1;
  py::object file_;
  bool seekable_ = false;  // file_, written at offsets
  std::uint64_t start_;
  std::uint64_t end_ = 0;                  // the container's end, so far
  std::optional<std::uint64_t> position_;  // the file object's, where known
  PendingError pending_;
  py::object filename_;
};

}  // namespace

PYBIND11_MODULE(_lzwconv, m) {
  // The C++ runtime came with this module, after the interpreter's thread
  // started: its state for this thread is taken now, while memory is there,
  // and not on the first throw (std::bad_alloc, say), where a failure to
  // take it would end the process.
  lzw::TakeThreadState();
  m.doc() =
      "The library's calls for the package lzwconv, which gives them their\n"
      "public form: use lzwconv, not this module.";
  m.attr("__version__") = lzwconv_version();
  for (const CodeName& c : kCodes) {
    if (c.code != LZWCONV_OK && c.code != LZWCONV_E_INVALID_ARGUMENT) {
      m.attr(c.name) = static_cast<int>(c.code);
    }
  }

  m.def("message", [](int code) { return lzwconv_message(static_cast<lzwconv_code>(code)); },
        py::arg("code"), "The converter's message for a code (\"Wrong file format\", ...).");
  m.def("kind", &KindOf, py::arg("code"),
        "The short name of a code (\"WRONG_FORMAT\", ...), \"OTHER\" for a number that is none.");
  m.def("compress", &Compress, py::arg("data"), py::arg("threads") = 0,
        "The whole container for the bytes of data.");
  m.def("restore", &Restore, py::arg("container"), py::arg("threads") = 0,
        py::arg("max_size") = 0, "The bytes that the container holds.");
  m.def(
      "compress_file",
      [](const py::bytes& path, int threads, const py::object& filename,
         const py::object& output) {
        OnFile(&lzwconv_compress_file, path, threads, filename, output);
      },
      py::arg("path"), py::arg("threads"), py::arg("filename"), py::arg("output"),
      "Compresses the file at path (its bytes) into path + \".LZW\".");
  m.def(
      "restore_file",
      [](const py::bytes& path, int threads, const py::object& filename,
         const py::object& output) {
        OnFile(&lzwconv_restore_file, path, threads, filename, output);
      },
      py::arg("path"), py::arg("threads"), py::arg("filename"), py::arg("output"),
      "Restores the container at path into path up to its last \".\".");
  m.def(
      "test_file",
      [](const py::bytes& path, int threads, const py::object& filename) {
        OnFile(&lzwconv_test_file, path, threads, filename, py::none());
      },
      py::arg("path"), py::arg("threads"), py::arg("filename"),
      "Decodes and checks every chunk of the container at path.");
  m.def("list_file", &ListFile, py::arg("path"), py::arg("filename"),
        "The container's chunk count, the source size its header records, and its size.");

  py::class_<Reader>(m, "Reader",
                     "A container read at any offset, through a descriptor or a file object.")
      .def(py::init<py::object, std::uint64_t, std::uint64_t, int, py::object>(),
           py::arg("source"), py::arg("start"), py::arg("size"), py::arg("threads"),
           py::arg("filename"))
      .def_property_readonly("size", &Reader::Size, "The size of the restored file.")
      .def("readinto", &Reader::ReadInto, py::arg("offset"), py::arg("buffer"),
           "Copies restored bytes from offset on into buffer; returns how many (fewer than\n"
           "it holds at the end, and before a chunk that fails, which the next read raises).")
      .def("read", &Reader::Read, py::arg("offset"), py::arg("size"),
           "Up to size restored bytes from offset on: all of them, fewer only at the end.")
      .def("close", &Reader::Close);

  py::class_<StreamReader>(m, "StreamReader",
                           "A container restored front to back from a file object that cannot seek.")
      .def(py::init<py::object, int, py::object>(), py::arg("file"), py::arg("threads"),
           py::arg("filename"))
      .def("readinto", &StreamReader::ReadInto, py::arg("buffer"),
           "Copies restored bytes into buffer; returns how many, 0 at the end.")
      .def("close", &StreamReader::Close);

  py::class_<Compressor>(m, "Compressor", "A container written as its source's bytes come.")
      .def(py::init<py::object, std::uint64_t, bool, int, py::object>(), py::arg("target"),
           py::arg("start"), py::arg("seekable"), py::arg("threads"), py::arg("filename"))
      .def("write", &Compressor::Write, py::arg("data"))
      .def("finish", &Compressor::Finish)
      .def("close", &Compressor::Close);
}
