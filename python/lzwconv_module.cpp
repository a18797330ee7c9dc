// The Python module lzwconv: the library's buffer and file calls, with the
// interpreter's lock released while they work, and failures raised as
// lzwconv.Error carrying the program's message and its code.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "lzwconv/lzwconv.h"

namespace py = pybind11;

namespace {

struct ErrorTag {};

py::exception<ErrorTag>& DefineError(py::module_& m) {
  static py::exception<ErrorTag> type(m, "Error");
  return type;
}

// Raises lzwconv.Error(message) with .code and .message set.
[[noreturn]] void Raise(py::handle type, lzwconv_code code) {
  const char* message = lzwconv_message(code);
  py::object error = type(message);
  error.attr("code") = static_cast<int>(code);
  error.attr("message") = message;
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// A bytes-like object's bytes, held for the length of a call.
class Bytes {
 public:
  explicit Bytes(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~Bytes() { PyBuffer_Release(&view_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  const void* data() const { return view_.buf; }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

std::string FsPath(py::handle path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

lzwconv_options Options(unsigned threads, std::uint64_t maxSize) {
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.threads = threads;
  options.max_output_size = maxSize;
  return options;
}

using BufferCall = lzwconv_code (*)(const void*, size_t, void**, size_t*, const lzwconv_options*);

py::bytes RunBuffer(py::handle error, BufferCall call, py::handle data,
                    const lzwconv_options& options) {
  const Bytes input(data);
  void* output = nullptr;
  std::size_t size = 0;
  lzwconv_code code;
  {
    py::gil_scoped_release unlocked;
    code = call(input.data(), input.size(), &output, &size, &options);
  }
  if (code != LZWCONV_OK) Raise(error, code);
  struct Freed {
    void* p;
    ~Freed() { lzwconv_free(p); }
  } freed{output};
  return py::bytes(static_cast<const char*>(output), size);
}

template <typename Call>
void RunFile(py::handle error, Call call) {
  lzwconv_code code;
  {
    py::gil_scoped_release unlocked;
    code = call();
  }
  if (code != LZWCONV_OK) Raise(error, code);
}

using FileCall = lzwconv_code (*)(const char*, const lzwconv_options*);

// A call on a file by path, with a thread count.
void DefineFileCall(py::module_& m, py::handle error, const char* name, FileCall call,
                    const char* doc) {
  m.def(
      name,
      [error, call](py::handle path, unsigned threads) {
        const std::string file = FsPath(path);
        const lzwconv_options options = Options(threads, 0);
        RunFile(error, [&] { return call(file.c_str(), &options); });
      },
      py::arg("path"), py::kw_only(), py::arg("threads") = 0u, doc);
}

}  // namespace

PYBIND11_MODULE(lzwconv, m) {
  m.doc() =
      "Read and write chunked LZW containers (.LZW files that begin with \"RS\").\n\n"
      "Every failure raises lzwconv.Error, whose message is the converter's own\n"
      "(\"Wrong file format\", \"LZW decompress error\", ...) and whose .code is the\n"
      "library's number for it (lzwconv.WRONG_FORMAT, ...).";
  m.attr("__version__") = lzwconv_version();
  py::options settings;
  settings.disable_function_signatures();  // each docstring gives its own
  py::exception<ErrorTag>& errorType = DefineError(m);
  const py::handle error = errorType.ptr();
  errorType.doc() = "A conversion failed: .message is the converter's message, .code its number.";

  const struct {
    const char* name;
    lzwconv_code code;
  } codes[] = {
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
      {"OTHER", LZWCONV_E_OTHER},
  };
  for (const auto& c : codes) m.attr(c.name) = static_cast<int>(c.code);

  m.def(
      "compress",
      [error](py::handle data, unsigned threads) {
        return RunBuffer(error, &lzwconv_compress_buffer, data, Options(threads, 0));
      },
      py::arg("data"), py::kw_only(), py::arg("threads") = 0u,
      "compress(data: bytes, *, threads=0) -> bytes\n\n"
      "The whole container for the bytes-like `data`, byte for byte what the\n"
      "command line writes for a file holding them. threads: encoding threads\n"
      "(0: one per usable processor, as needed); any count gives the same bytes.");
  m.def(
      "restore",
      [error](py::handle container, unsigned threads, std::uint64_t maxSize) {
        return RunBuffer(error, &lzwconv_restore_buffer, container, Options(threads, maxSize));
      },
      py::arg("container"), py::kw_only(), py::arg("threads") = 0u, py::arg("max_size") = 0u,
      "restore(container: bytes, *, threads=0, max_size=0) -> bytes\n\n"
      "The bytes the container holds. threads: decoding threads (0: one per\n"
      "usable processor, as needed). max_size: the most bytes to restore (0: no\n"
      "limit); past it, Error(\"Error writing destination file\").");
  DefineFileCall(m, error, "compress_file", &lzwconv_compress_file,
                 "compress_file(path, *, threads=0) -> None\n\n"
                 "Compresses the file into path + \".LZW\", overwriting a file of that name.");
  DefineFileCall(m, error, "restore_file", &lzwconv_restore_file,
                 "restore_file(path, *, threads=0) -> None\n\n"
                 "Restores the container into path up to its last \".\" (report.txt.LZW\n"
                 "gives report.txt), overwriting a file of that name.");
  DefineFileCall(m, error, "test_file", &lzwconv_test_file,
                 "test_file(path, *, threads=0) -> None\n\n"
                 "Decodes and checks every chunk of the container, writing nothing.");
  m.def(
      "list_file",
      [error](py::handle path) {
        const std::string name = FsPath(path);
        lzwconv_summary summary{};
        RunFile(error, [&] { return lzwconv_list_file(name.c_str(), &summary); });
        py::dict out;
        out["chunks"] = summary.chunk_count;
        out["source_size"] = summary.source_size;
        out["container_size"] = summary.container_size;
        return out;
      },
      py::arg("path"),
      "list_file(path) -> dict\n\n"
      "The container's chunk count, the source size its header records, and\n"
      "its own size: {'chunks': ..., 'source_size': ..., 'container_size': ...}.");
}
