// A file of the system's by its descriptor, which reads at offsets on any
// thread (pread): the open files of the mounted view.
#ifndef LZWCONV_MOUNT_FUSE_DESCRIPTOR_FILE_H
#define LZWCONV_MOUNT_FUSE_DESCRIPTOR_FILE_H

#include <cstddef>
#include <cstdint>
#include <system_error>

#include "container/file_system.h"

namespace lzw::mount {

class DescriptorFile final : public File {
 public:
  // Takes `fd` over; it is closed with the file.
  explicit DescriptorFile(int fd) : fd_(fd) {}
  ~DescriptorFile() override { Close(); }
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  std::size_t Read(void* data, std::size_t size) override;
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t offset, SeekFrom from) override;
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code& error) override;
  bool ReadsAtOffsetsConcurrently() const override { return true; }
  std::int64_t Tell() override;
  bool Close() override;
  std::error_code LastError() const override { return error_; }

  int Descriptor() const { return fd_; }

 private:
  int fd_;
  std::error_code error_;
};

}  // namespace lzw::mount

#endif  // LZWCONV_MOUNT_FUSE_DESCRIPTOR_FILE_H
