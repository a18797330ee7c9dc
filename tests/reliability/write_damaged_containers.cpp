// write_damaged_containers DIR: writes each damaged container of the restore
// tests to DIR as NN.LZW, and DIR/cases.tsv with one line per container:
// its file name, the message that restoring it gives, the progress positions
// it sets (-1: it sets no range), and what it is. For the tests of front
// ends that cannot link the test suites (the web page).
#include <cstdio>
#include <string>
#include <vector>

#include "reliability/damaged_containers.h"
#include "support/scratch_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_damaged_containers DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const lzw::testing::damaged::Real& real = lzw::testing::damaged::RealContainer();
  std::string list;
  int n = 0;
  for (const lzw::testing::damaged::Case& c : lzw::testing::damaged::Cases()) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.LZW", ++n);
    lzw::testing::Bytes container = real.container;
    c.damage(container);
    lzw::testing::WriteFile(dir + "/" + name, container);
    list += std::string(name) + "\t" + c.message + "\t" + std::to_string(c.positions) + "\t" +
            c.name + "\n";
  }
  std::FILE* file = std::fopen((dir + "/cases.tsv").c_str(), "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(list.data(), 1, list.size(), file) == list.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
