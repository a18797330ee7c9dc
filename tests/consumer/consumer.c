/* A C program that uses the installed library: a round trip through
 * buffers and through files, one failure, and the version. Prints "ok" and
 * exits 0 when all of them hold. */
#include <lzwconv/lzwconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A fixed text goes through compression and restoring, first in memory and then as a file in the
   directory named by the argument. A failed check is counted and the program goes on, so later
   checks still run; the count decides between exit status 0 and 1, while 2 means wrong usage. */
static int failures = 0;

static void check(int holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  /* The terminating zero is part of the data, since the calls below pass sizeof text. */
  static const char text[] = "the chunk table of the container, the chunk table of the chunk";
  void* container = NULL;
  size_t container_size = 0;
  void* restored = NULL;
  size_t restored_size = 0;
  char path[4096];
  char restored_path[4096];
  FILE* file;

  if (argc != 2) {
    fprintf(stderr, "usage: consumer DIRECTORY\n");
    return 2;
  }
  check(strcmp(lzwconv_version(), LZWCONV_VERSION_STRING) == 0, "version");

  check(lzwconv_compress_buffer(text, sizeof text, &container, &container_size, NULL) == LZWCONV_OK,
        "compress_buffer");
  /* The size is tested first, so memcmp runs only when there are bytes to compare. */
  check(container_size > 14 && memcmp(container, "RS", 2) == 0, "container starts with RS");
  check(lzwconv_restore_buffer(container, container_size, &restored, &restored_size, NULL) ==
            LZWCONV_OK,
        "restore_buffer");
  check(restored_size == sizeof text && memcmp(restored, text, sizeof text) == 0, "round trip");
  lzwconv_free(restored);

  /* 13 bytes are one short of the 14-byte header. */
  check(lzwconv_restore_buffer(container, 13, &restored, &restored_size, NULL) ==
            LZWCONV_E_READ_CONTAINER,
        "short container");
  check(strcmp(lzwconv_message(LZWCONV_E_READ_CONTAINER), "LZW file read error") == 0, "message");

  snprintf(path, sizeof path, "%s/consumer.txt", argv[1]);
  file = fopen(path, "wb");
  check(file != NULL && fwrite(text, 1, sizeof text, file) == sizeof text && fclose(file) == 0,
        "writing the source");
  check(lzwconv_compress_file(path, NULL) == LZWCONV_OK, "compress_file");
  /* With the source gone, the file read back below must come from the restore. */
  remove(path);
  snprintf(restored_path, sizeof restored_path, "%s/consumer.txt.LZW", argv[1]);
  check(lzwconv_restore_file(restored_path, NULL) == LZWCONV_OK, "restore_file");
  file = fopen(path, "rb");
  if (file != NULL) {
    /* The spare byte makes a restored file that is too long give a different count. */
    char back[sizeof text + 1];
    const size_t got = fread(back, 1, sizeof back, file);
    fclose(file);
    check(got == sizeof text && memcmp(back, text, sizeof text) == 0, "restored file");
  } else {
    check(0, "restored file missing");
  }
  lzwconv_free(container);

  if (failures == 0) printf("ok\n");
  return failures == 0 ? 0 : 1;
}
