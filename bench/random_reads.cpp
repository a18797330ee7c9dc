// random_reads FILE COUNT [SIZE] [SEED]: COUNT reads of SIZE bytes (4096 by
// default) at seeded offsets of FILE, each its own pread(2), timed one by
// one; prints the median, 99th percentile and mean in microseconds, and
// the total. For bench/mount, on a file of the mounted view.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: random_reads FILE COUNT [SIZE] [SEED]\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  const std::size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4096;
  const unsigned long seed = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1;
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size <= static_cast<off_t>(size) || count <= 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::mt19937_64 random(seed);
  std::vector<unsigned char> buffer(size);
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(count));
  for (long k = 0; k < count; ++k) {
    const auto offset = static_cast<off_t>(random() % static_cast<std::uint64_t>(info.st_size - size));
    const auto start = std::chrono::steady_clock::now();
    if (::pread(fd, buffer.data(), size, offset) != static_cast<ssize_t>(size)) {
      std::perror("pread");
      return 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  ::close(fd);
  double total = 0;
  for (const double m : micros) total += m;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  std::printf("median %.1f p99 %.1f mean %.1f total_s %.3f\n", at(0.5), at(0.99),
              total / static_cast<double>(micros.size()), total / 1e6);
  return 0;
}
