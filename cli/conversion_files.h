// The files of one conversion as the command line sets it up. Whatever
// names the file operation forms, it reads the one input and writes the one
// output given here: a file, standard input or output, or nothing at all (a
// test). An output file is written under a temporary name and takes its own
// name only in Finish, after the operation's "Done!".
#ifndef LZWCONV_CLI_CONVERSION_FILES_H
#define LZWCONV_CLI_CONVERSION_FILES_H

#include <cstdint>
#include <memory>
#include <string>

#include "container/file_system.h"
#include "container/native_file_system.h"

namespace lzw::cli {

struct Endpoint {
  enum class Kind { File, Standard, Nothing };
  Kind kind = Kind::File;
  std::string path;  // for Kind::File

  static Endpoint FileAt(std::string path) { return {Kind::File, std::move(path)}; }
  static Endpoint StandardStream() { return {Kind::Standard, {}}; }
  static Endpoint None() { return {Kind::Nothing, {}}; }
};

class ConversionFiles final : public FileSystem {
 public:
  // `restore`: the input is a container. `replace`: an existing output file
  // may be replaced (a link at its name is replaced, never written through).
  ConversionFiles(Endpoint input, Endpoint output, bool restore, bool replace);
  ~ConversionFiles() override;

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;
  bool SameFile(const std::string& a, const std::string& b) override;

  // Makes the output final once the operation said "Done!": renames the
  // file over its name, or copies a container to standard output. Returns
  // the failure's message, or "" when the output is in place.
  std::string Finish();

  // For -v: the input's size, and the output's once finished.
  std::uint64_t InputSize() const { return inputSize_; }
  std::uint64_t OutputSize() const { return outputSize_; }

 private:
  Endpoint input_;
  Endpoint output_;
  bool restore_;
  AtomicOutputFileSystem files_;
  std::unique_ptr<File> scratch_;  // a container on its way to standard output
  std::uint64_t inputSize_ = 0;
  std::uint64_t outputSize_ = 0;
};

// The message for "an output exists and -f was not given".
std::string ExistsMessage(const std::string& output);

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_CONVERSION_FILES_H
